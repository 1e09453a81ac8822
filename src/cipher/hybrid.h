// The body of a public-key cipher file: a first-level header file (random
// bytes, " fnam: " and the plaintext's name, blanks, " X:") and the plaintext,
// enciphered together and appended to a cipher file that holds a text header.
#pragma once
#include <cstdint>
#include <string>

#include <wx/string.h>

// Appends the body under the name; the cipher file is replaced by its
// extended form only when the body is complete.
[[nodiscard]] bool encipher_hybrid(const std::string& cipher_path, const std::string& header_path,
                                   const std::string& plain_path, const unsigned char* key, std::int32_t keylen,
                                   std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                                   const wxString& name, bool show_progress);
// The stream family's body on the calling thread, and with key-stream blocks
// on workers (the same bytes).
[[nodiscard]] bool encipher_with_header(const std::string& cipher_path, const std::string& header_path,
                                        const std::string& plain_path, const unsigned char* key,
                                        std::int32_t keylen, std::int32_t v, std::int32_t M, std::int32_t iv_mode,
                                        const wxString& name, bool show_progress);
[[nodiscard]] bool encipher_cnt_pair(const std::string& cipher_path, const std::string& header_path,
                                     const std::string& plain_path, const unsigned char* key, std::int32_t keylen,
                                     std::int32_t v, std::int32_t M, std::int32_t iv_mode, const wxString& name,
                                     bool show_progress);

// Deciphers a stream-family body from `offset`, splits off the first-level
// header and stores the plaintext under `out_name`, or, when that is empty,
// under the stored name in the cipher file's folder (an existing file there
// is kept as "_old"); `out_name` then receives the full path.
[[nodiscard]] bool decipher_cnt_with_header(std::int64_t offset, const std::string& cipher_path,
                                            std::string& out_name, const unsigned char* key, std::int32_t keylen,
                                            std::int32_t rounds, std::int32_t M, std::int32_t iv_mode,
                                            const wxString& name, bool show_progress);
[[nodiscard]] bool decipher_with_header(std::int64_t offset, const std::string& cipher_path, std::string& out_name,
                                        const unsigned char* key, std::int32_t keylen, std::int32_t rounds,
                                        std::int32_t M, std::int32_t iv_mode, const wxString& name,
                                        bool show_progress);

// The body by name. The block family deciphers into `out_name`, or, when it
// is empty, into a file in the program's private temporary folder whose path
// `out_name` then receives; that file holds the first-level header and the
// plaintext unsplit.
[[nodiscard]] bool decipher_hybrid(std::int64_t offset, const std::string& cipher_path, std::string& out_name,
                                   const unsigned char* key, std::int32_t keylen, std::int32_t w, std::int32_t v,
                                   std::int32_t M, std::int32_t chaining, const wxString& name, bool show_progress);

namespace qv_cipher {
// The stored name of a first-level header: after 30 random bytes, " fnam: "
// and up to 400 characters to the next blank. "" when it does not scan or is
// no plain file name (empty, ".", "..", a separator or a control character).
std::string stored_file_name(const std::string& header);
}  // namespace qv_cipher
