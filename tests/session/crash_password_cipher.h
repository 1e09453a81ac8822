#pragma once
#include <string>

namespace crashtest {

// The password cipher's two halves for the kill table, in a file of their
// own: its header cannot be included beside the private keys' one.
// Enciphers `plain` into plain + "_ciph" under a quick stretch; false on failure.
bool password_encipher(const std::string& plain, const char* password);
// Deciphers `cipher` beside itself.
void password_decipher(const std::string& cipher, const char* password);

}  // namespace crashtest
