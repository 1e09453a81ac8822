// The file cipher engines: whole files enciphered and deciphered under a
// symmetric algorithm name, with the name's marker in the cipher file's name.
//
// Every engine writes its output to a temporary file beside the target and
// renames it into place only when the output is complete; it returns true
// only then. A failure leaves no output and no temporary file behind, and the
// input is never changed. Callers that remove a plaintext after enciphering
// (or a cipher after deciphering) do so only after a true result.
//
// Paths are UTF-8. The engines that draw random bytes (IVs, padding) take
// them from the source installed with qv_cipher::set_random_source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

// Sees the bytes of a cipher file as they are written, in order, on the
// enciphering thread; returning false stops the enciphering, which then
// fails and leaves no output.
using cipher_tap = std::function<bool(const unsigned char* data, std::size_t n)>;

// Enciphers `path` into `path` + the name's marker. w, v, M as the caller's
// table gives them; chaining 1 chains the blocks of the block family.
[[nodiscard]] bool encipher_file(const std::string& path, const unsigned char* key, std::int32_t keylen,
                                 std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                                 const wxString& name, bool show_progress);

// Whether `name` is of the stream family, whose cipher files are the
// protected IV (M bytes) followed by exactly the plaintext's length.
bool is_stream_cipher(const wxString& name);
// encipher_file for a name of the stream family, every byte of the cipher
// file shown to `tap` as it is written; false for any other name.
[[nodiscard]] bool encipher_stream_tapped(const std::string& path, const unsigned char* key, std::int32_t keylen,
                                          std::int32_t v, std::int32_t M, const wxString& name,
                                          bool show_progress, const cipher_tap& tap);

// Deciphers the cipher body that starts at `offset` in `cipher_path` into
// `out_path`, whatever the name's engine.
[[nodiscard]] bool decipher_file(std::int64_t offset, const std::string& cipher_path,
                                 const std::string& out_path, const unsigned char* key, std::int32_t keylen,
                                 std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                                 const wxString& name, bool show_progress);

// Deciphers a marker-locked file into its path less the marker.
[[nodiscard]] bool legacy_decipher_file(const std::string& cipher_path, const unsigned char* key,
                                        std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                                        std::int32_t chaining, const wxString& name, bool show_progress);

// The stream family on the calling thread. Enciphering hands "threefish" and
// "chimera" to their engines; deciphering names the output by the marker.
[[nodiscard]] bool encipher_stream_file(const std::string& path, const unsigned char* key, std::int32_t keylen,
                                        std::int32_t rounds, std::int32_t M, std::int32_t iv_mode,
                                        const wxString& name, bool show_progress,
                                        const cipher_tap* tap = nullptr);
[[nodiscard]] bool decipher_stream_file(std::int64_t offset, const std::string& cipher_path,
                                        const unsigned char* key, std::int32_t keylen, std::int32_t rounds,
                                        std::int32_t M, std::int32_t iv_mode, const wxString& name,
                                        bool show_progress);

// Counter mode with key-stream blocks made on worker threads (the same files).
[[nodiscard]] bool encipher_cnt_file(const std::string& path, const unsigned char* key, std::int32_t keylen,
                                     std::int32_t rounds, std::int32_t M, std::int32_t iv_mode,
                                     const wxString& name, bool show_progress, const cipher_tap* tap = nullptr);
[[nodiscard]] bool decipher_cnt_file(std::int64_t offset, const std::string& cipher_path,
                                     const std::string& out_path, const unsigned char* key,
                                     std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                                     std::int32_t iv_mode, const wxString& name, bool show_progress);

// Threefish-1024 in counter mode, and "chimera".
[[nodiscard]] bool encipher_threefish_file(const std::string& path, const unsigned char* key,
                                           std::int32_t keylen, std::int32_t v, std::int32_t M,
                                           std::int32_t iv_mode, const wxString& name, bool show_progress,
                                           const cipher_tap* tap = nullptr);
[[nodiscard]] bool decipher_threefish_file(std::int64_t offset, const std::string& cipher_path,
                                           const unsigned char* key, std::int32_t keylen, std::int32_t v,
                                           std::int32_t M, std::int32_t iv_mode, const wxString& name,
                                           bool show_progress);
[[nodiscard]] bool encipher_chimera_file(const std::string& path, const unsigned char* key, std::int32_t keylen,
                                         std::int32_t v, std::int32_t M, std::int32_t iv_mode,
                                         const wxString& name, bool show_progress, const cipher_tap* tap = nullptr);
[[nodiscard]] bool decipher_verovorofish(std::int64_t offset, const std::string& cipher_path,
                                         const unsigned char* key, std::int32_t keylen, std::int32_t v,
                                         std::int32_t M, std::int32_t iv_mode, const wxString& name,
                                         bool show_progress);

// Chooses the single-thread or the worker engine by name and use_MC.
[[nodiscard]] bool decipher_by_extension(std::int64_t offset, const std::string& cipher_path,
                                         const unsigned char* key, std::int32_t keylen, std::int32_t v,
                                         std::int32_t M, std::int32_t iv_mode, const wxString& name,
                                         bool show_progress);

// Copies `source` from `offset` on into `target` (replaced only when the copy
// is complete).
[[nodiscard]] bool read_truncate(const std::string& source, const std::string& target, std::uint32_t offset);
// Drops the first `offset` bytes of `path`; on any failure the file is as it was.
[[nodiscard]] bool truncate_file(const std::string& path, std::uint32_t offset);
