/*
 * Turns GnuPG's machine-readable output into values the program can judge. Status lines are split
 * into keyword and arguments by parse_status_line; status_lines gathers them, and the passphrase
 * and signature checks work on that list rather than on translated messages. Key listings take
 * another path: colon_fields cuts a record into fields, from which fingerprints and user ids are
 * read. Text for display passes through gpg_line_text, which accepts bytes in any encoding.
 */
#include "gpg_status.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace {
const std::string status_mark = "[GNUPG:] ";
const std::string empty_field;

constexpr unsigned long bad_passphrase_code = 11;  // the error code GnuPG gives a wrong passphrase

bool error_code_is_bad_passphrase(const std::string& code) {
    char* end = nullptr;
    unsigned long v = std::strtoul(code.c_str(), &end, 10);
    // The whole field must be a number, and only its low 16 bits are the code; the higher ones
    // tell the error's source. So 16777227 (0x100000B) counts as 11.
    return end != code.c_str() && *end == '\0' && (v & 0xffff) == bad_passphrase_code;
}
}  // namespace

wxString gpg_line_text(const char* bytes, std::size_t n) {
    // FromUTF8 gives an empty string for invalid bytes, which is why an empty result leads to the
    // Latin-1 reading below.
    wxString line = wxString::FromUTF8(bytes, n);
    // The toolkit's decoder takes four-byte forms above U+10FFFF, which its
    // encoder then refuses with an assertion: such bytes are no UTF-8 either.
    bool utf8 = !line.empty();
    for (const wxUniChar c : line)
        if (c.GetValue() > 0x10FFFF) utf8 = false;
    return utf8 ? line : wxString(bytes, wxConvISO8859_1, n);
}

wxArrayString gpg_output_lines(const std::string& bytes) {
    wxArrayString lines;
    std::size_t p = 0;
    while (p < bytes.size()) {
        std::size_t q = bytes.find_first_of("\r\n", p);
        if (q == std::string::npos) q = bytes.size();
        // The empty piece between CR and LF, like any blank line, is dropped here.
        if (q > p) lines.Add(gpg_line_text(bytes.data() + p, q - p));
        p = q + 1;
    }
    return lines;
}

bool parse_status_line(const std::string& line, GpgStatus& status) {
    if (line.compare(0, status_mark.size(), status_mark) != 0) return false;
    // "[GNUPG:] FAILURE sign 11" gives keyword "FAILURE", rest "sign 11" and args {"sign", "11"}.
    // A line without the mark leaves `status` untouched.
    status = GpgStatus();
    std::size_t pos = status_mark.size();
    std::size_t end = line.find(' ', pos);
    status.keyword = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (status.keyword.empty()) return false;
    if (end == std::string::npos) return true;
    status.rest = line.substr(end + 1);
    std::size_t p = end + 1;
    while (p < line.size()) {
        std::size_t q = line.find(' ', p);
        if (q == std::string::npos) q = line.size();
        // Repeated blanks make no empty arguments, though `rest` keeps them as they are.
        if (q > p) status.args.push_back(line.substr(p, q - p));
        p = q + 1;
    }
    return true;
}

std::vector<GpgStatus> status_lines(const wxArrayString& lines) {
    std::vector<GpgStatus> result;
    GpgStatus s;
    for (const wxString& line : lines)
        if (parse_status_line(std::string(line.utf8_str()), s)) result.push_back(s);
    return result;
}

bool has_status(const std::vector<GpgStatus>& status, const char* keyword) {
    for (const GpgStatus& s : status)
        if (s.keyword == keyword) return true;
    return false;
}

bool bad_passphrase(const std::vector<GpgStatus>& status) {
    for (const GpgStatus& s : status) {
        if (s.keyword == "BAD_PASSPHRASE") return true;
        // These two carry a location first and the error code as second argument.
        if ((s.keyword == "FAILURE" || s.keyword == "ERROR") && s.args.size() >= 2 &&
            error_code_is_bad_passphrase(s.args[1]))
            return true;
    }
    return false;
}

SignatureCheck judge_signatures(const std::vector<GpgStatus>& status, const std::string& expected_fpr) {
    SignatureCheck check;
    // `results` counts signatures with any outcome, `good` those reported as good; the verdict
    // below needs the two to agree.
    int results = 0, good = 0;
    bool bad = false, unchecked = false, not_valid = false;
    std::vector<std::string> valid_signers;
    bool malformed = false;  // a VALIDSIG line without its primary fingerprint
    for (const GpgStatus& s : status) {
        const std::string& k = s.keyword;
        if (k == "GOODSIG" || k == "BADSIG" || k == "ERRSIG" || k == "EXPSIG" || k == "EXPKEYSIG" ||
            k == "REVKEYSIG")
            ++results;
        if (k == "GOODSIG") {
            ++good;
            // Skips a 16-digit key id and the blank after it, 17 characters; the first good
            // signature supplies the name.
            if (check.signer_uid.empty() && s.rest.size() > 17) check.signer_uid = s.rest.substr(17);
        } else if (k == "BADSIG") {
            bad = true;
        } else if (k == "ERRSIG") {
            unchecked = true;
        } else if (k == "EXPSIG" || k == "EXPKEYSIG" || k == "REVKEYSIG") {
            not_valid = true;
        } else if (k == "VALIDSIG") {
            // The primary key's fingerprint is the tenth argument. Without it
            // the signer is unknown, and the signature is not taken.
            if (s.args.size() >= 10 && is_fingerprint(s.args[9]))
                valid_signers.push_back(s.args[9]);
            else
                malformed = true;
        }
    }
    // Set whatever the verdict turns out to be, so a signer's fingerprint alone does not mean the
    // signature was accepted.
    if (!valid_signers.empty()) check.signer_fpr = valid_signers.front();
    if (results == 0) return check;
    // The worst outcome wins: one good signature beside one that could not be checked gives
    // `unchecked`, and a bad one outweighs everything.
    if (bad) {
        check.verdict = SignatureVerdict::bad;
    } else if (unchecked) {
        check.verdict = SignatureVerdict::unchecked;
    } else if (not_valid || malformed || good != results ||
               static_cast<int>(valid_signers.size()) != good) {
        // Each good signature needs its own VALIDSIG with a usable fingerprint: two GOODSIG lines
        // with one VALIDSIG end here.
        check.verdict = SignatureVerdict::not_valid;
    } else {
        check.verdict = SignatureVerdict::good;
        // Without an expected fingerprint any valid signer is accepted; with one, every signer
        // must match it, in either letter case.
        if (!expected_fpr.empty())
            for (const std::string& fpr : valid_signers)
                if (strcasecmp(fpr.c_str(), expected_fpr.c_str()) != 0) {
                    // Name the key that is not the expected one.
                    if (check.verdict == SignatureVerdict::good) check.signer_fpr = fpr;
                    check.verdict = SignatureVerdict::wrong_signer;
                }
    }
    return check;
}

std::vector<std::string> colon_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t p = 0;
    for (;;) {
        std::size_t q = line.find(':', p);
        if (q == std::string::npos) {
            // The rest after the last colon is a field even when empty: "a::" gives "a", "", "",
            // and an empty line gives one empty field.
            fields.push_back(line.substr(p));
            return fields;
        }
        fields.push_back(line.substr(p, q - p));
        p = q + 1;
    }
}

const std::string& colon_field(const std::vector<std::string>& fields, std::size_t i) {
    // The result refers into `fields` or to the shared empty string, so it must not outlive the
    // vector.
    return i < fields.size() ? fields[i] : empty_field;
}

bool is_hex_id(const std::string& id) {
    if (id.empty()) return false;
    // The cast is needed because isxdigit is undefined for negative values, which bytes above 0x7f
    // can be.
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool is_fingerprint(const std::string& fpr) {
    return (fpr.size() == 40 || fpr.size() == 64) && is_hex_id(fpr);
}

wxString colon_user_id(const std::string& field) {
    std::string bytes;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Decodes escapes of the form \x3a, so "a\x3ab" becomes "a:b"; an incomplete escape is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(field[i + 3]))) {
            const unsigned char c =
                static_cast<unsigned char>(std::stoul(field.substr(i + 2, 2), nullptr, 16));
            // Control characters stay in their escaped form: \x0a remains four visible characters
            // and cannot break the line.
            if (c >= 0x20 && c != 0x7f) {
                bytes += static_cast<char>(c);
                i += 3;
                continue;
            }
        }
        bytes += field[i];
    }
    // Converted only after all escapes are resolved, so that a UTF-8 character written as several
    // escapes comes out whole.
    return gpg_line_text(bytes.data(), bytes.size());
}

std::vector<std::string> primary_fingerprints(const wxArrayString& lines) {
    std::vector<std::string> result;
    bool want = false;  // the next "fpr" record belongs to a primary key
    for (const wxString& line : lines) {
        std::vector<std::string> f = colon_fields(std::string(line.utf8_str()));
        // Safe to index, since colon_fields returns at least one field.
        const std::string& kind = f[0];
        if (kind == "pub" || kind == "sec") {
            want = true;
        } else if (kind == "sub" || kind == "ssb") {
            want = false;
        } else if (kind == "fpr" && want) {
            // The fingerprint is the tenth field. One that is malformed is left out, and no later
            // "fpr" record takes its place until the next primary key.
            if (is_fingerprint(colon_field(f, 9))) result.push_back(colon_field(f, 9));
            want = false;
        }
    }
    return result;
}
