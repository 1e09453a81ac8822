// Hiding a file's name: the file is renamed to the hexadecimal text of its
// name enciphered under a key, and renamed back with the same key.
//
// Both routines return 1 when the file was renamed and 0 when it was not,
// after telling the user why. They never replace an existing file. A
// deciphered name is used only when it is a plain file name: one that names
// no folder ("/", "\\"), is not "." or "..", holds no control character, is
// not empty and is valid UTF-8, and only when the deciphered block has the
// form the encipher gives it. Anything else (a text that is not hexadecimal,
// a wrong key, a damaged or forged name) is refused and the file keeps its
// enciphered name.
#pragma once
#include <string>

#include <wx/string.h>

class longnumber;

// Renames the file at `path` to the enciphered form of its name, in the same
// folder. When `new_path` is given it receives the new full path (also when
// the renaming fails, so the caller can name it).
int encipher_file_name(const wxString& path, const longnumber& key, wxString* new_path);

// Renames a file whose name encipher_file_name made back to its own name
// (shown to the user), in the same folder. An extension on `path` is ignored.
// When `restored_path` is given it receives the restored full path on success.
int decipher_file_name(const wxString& path, const longnumber& key, wxString* restored_path = nullptr);

// The name that `stem` (the hexadecimal text of an enciphered name, without
// an extension) deciphers to under `key`; "" when it cannot have come from
// encipher_file_name under that key (see the checks at its definition).
// Renames nothing.
std::string deciphered_file_name(const std::string& stem, const longnumber& key);

// Enciphers and deciphers the name of "DiesIstMeinFilenameTest.txt" in the
// secrets folder: 1 when the file has its name back, 0 otherwise (after a
// message).
int file_name_cipher_selftest();
