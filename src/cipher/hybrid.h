// The body of a public-key cipher file: a first-level header file (random
// bytes, " fnam: " and the plaintext's name, blanks, " X:") and the plaintext,
// enciphered together and appended to a cipher file that holds a text header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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

// A block-family body deciphered straight to the plaintext's place, with no
// intermediate file. `find` looks at the first bytes of the deciphered
// stream (the first-level header, then the plaintext) and, once they tell,
// gives the plaintext's path and where it begins in the stream; it runs on a
// writer thread and shows nothing. The plaintext is written complete or not
// at all; an earlier file under its path is kept under a free "_old" name.
struct stream_place {
    std::string target;
    std::int64_t content = 0;
};
using place_finder = std::function<bool(const char* head, std::size_t n, stream_place& place)>;
enum class placed_body {
    placed,         // `target` holds the plaintext; `kept_old` an earlier file's new name, or ""
    undecided,      // the stream's head did not tell, or something other than a plain file
                    // stands under the target: nothing written, the caller goes the long way
    body_failed,    // the body did not decipher (the reason shown)
    write_failed,   // the plaintext could not be written: nothing there
};
[[nodiscard]] placed_body decipher_hybrid_placed(std::int64_t offset, const std::string& cipher_path,
                                                 const unsigned char* key, std::int32_t keylen, std::int32_t w,
                                                 std::int32_t v, std::int32_t M, std::int32_t chaining,
                                                 const wxString& name, bool show_progress, const place_finder& find,
                                                 std::string& target, std::string& kept_old);

namespace qv_cipher {
// The stored name of a first-level header: after 30 random bytes, " fnam: "
// and up to 400 characters to the next blank. "" when it does not scan or is
// no plain file name (empty, ".", "..", a separator or a control character).
std::string stored_file_name(const std::string& header);
}  // namespace qv_cipher
