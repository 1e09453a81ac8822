// The authenticated container: a short text header naming the algorithm, the
// MAC of the cipher with its hash name, and the nonce of the MAC key; then the
// terminator "end_header_info::" and the cipher bytes.
//
//   algo: <name> \n
//   MAC: <hash name>  <MAC, hex> \n
//   nonce: <nonce, hex> \n
//   end_header_info::<cipher>
//
// The MAC covers the cipher bytes only; the algorithm line is not covered
// (other installations read this format, so it stays). Readers that know the
// name they locked with pass it as `expected_name` and refuse any other.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

// What a caller says about a deciphered plaintext before it is put in place:
// false refuses it (the plaintext is then discarded).
using plaintext_check = std::function<bool(const std::string& plain_path)>;

// Both leave errno, on a failure, holding the error of the file call that
// failed, or 0 when the content was at fault; their messages name the cause.
//
// 0 written; -1 failure (nothing written under `container`, the plaintext
// untouched). The container is built beside `container`, its MAC checked
// again, and only then renamed over it.
[[nodiscard]] std::int32_t write_cph_container(const wxString& plain, const wxString& container,
                                               const unsigned char* key, std::int32_t keylen,
                                               const wxString& name, unsigned char show);

// 0 deciphered into `out`; -1 container missing or unusable (also: another
// name than `expected_name` when that is given, or a plaintext the check
// refuses); -2 MAC mismatch not accepted; -3 deciphering failed. On every
// failure nothing is written under `out`. An existing `out` is kept under
// its first free "_old" name, and the user is told.
[[nodiscard]] std::int32_t read_cph_container(const wxString& container, const wxString& out,
                                              const unsigned char* key, std::int32_t keylen, unsigned char show,
                                              unsigned char strict, const wxString& expected_name = wxString(),
                                              const plaintext_check& check = plaintext_check());

// The header fields, as the reader takes them from the bytes before the
// terminator.
struct cph_header {
    wxString algorithm;
    wxString label;
    wxString hash_name;
    std::string mac_hex;
    std::string nonce_hex;
};
enum class header_status { ok, no_algo, broken, no_mac_label, no_hash, no_mac, no_nonce };
[[nodiscard]] header_status parse_cph_header(const std::string& text, cph_header& out);

// The hash name the writer uses with a container algorithm; nullptr for a name
// the writer refuses.
const char* cph_mac_hash_name(const wxString& algorithm);
// Whether a header's hash name is one the writer ever uses.
bool cph_hash_name_allowed(const wxString& hash_name);

// "end_header_info::", which ends every container header.
extern const char* const cph_terminator;
