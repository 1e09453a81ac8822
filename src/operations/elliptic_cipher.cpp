// Enciphering for a public key, and signing and enciphering in one step.
#include "elliptic_cipher.h"

#include "secret_text.h"

#include "algorithms.h"
#include "cp1252.h"
#include "ecc_state.h"
#include "files.h"
#include "hybrid.h"
#include "jacobian.h"
#include "keyed.h"
#include "messages.h"
#include "ops_text.h"
#include "point_encipher.h"
#include "random_scalar.h"
#include "reze_cap.h"
#include "secret_text.h"
#include "secure_buffer.h"
#include "sign.h"
#include "sign_files.h"
#include "signature_file.h"
#include "splice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/filename.h>

namespace {

// ---- random bytes ----------------------------------------------------------

// n bytes from the program's random pool (through makerand, the pool's one
// way out for numbers and bytes alike).
std::string random_bytes(uint32_t n) {
    // A number serves as the byte buffer: makerand fills its digits, which are then copied out as
    // raw bytes. The copy stops at r.capacity, so it never reads beyond the number's storage, and
    // a count of zero skips it.
    longnumber r;
    r.makerand(static_cast<int32_t>(n));
    std::string out(n, '\0');
    const uint32_t have = r.capacity < n ? r.capacity : n;
    if (have) std::memcpy(&out[0], r.digits, have);
    return out;
}

unsigned char random_byte() { return static_cast<unsigned char>(random_bytes(1)[0]); }


// The 30 bytes that open a first-level header. No "X:" may stand anywhere in
// them: the block family's readers cut the stream at the first one, and a
// redraw can make a new pair with the byte before it, so they are checked
// again until none is left.
std::string first_level_random() {
    // The search starts again from the first byte after each redraw. If byte p-1 is "X" and the
    // new byte p comes out as ":", the fresh pair lies before p, and a search going on from p
    // would miss it. A final "X" does no harm, because both callers append " fnam: ", which begins
    // with a blank.
    std::string b = random_bytes(30);
    for (;;) {
        const std::size_t p = b.find("X:");
        if (p == std::string::npos) return b;
        b[p] = static_cast<char>(random_byte());
        b[p + 1] = static_cast<char>(random_byte());
    }
}

// Padding blanks: floor(sqrt(R * L / divisor)) + b.
std::size_t padding_count(std::int64_t length, double divisor) {
    // The three draws stand in statements of their own, which fixes their order: high byte of R,
    // low byte of R, then the byte added at the end. With r1 = 128 and r2 = 0, R is 32768; a
    // length of 1000000 and divisor 16009 give a root of about 1430.7, so the result is 1430 plus
    // 0 to 255.
    const unsigned r1 = random_byte();
    const unsigned r2 = random_byte();
    const double R = 256.0 * r1 + r2;
    // A length below 1 counts as zero, which keeps a negative value out of the square root and
    // leaves just the third byte as padding.
    const double L = length < 1 ? 0.0 : static_cast<double>(length);
    const auto s = static_cast<std::size_t>(std::sqrt(R * L / divisor));
    return s + random_byte();
}

// ---- names -----------------------------------------------------------------

bool is_space_char(wxUniChar c) {
    // Covers Unicode blanks as well as the ASCII ones. Header names are refused and file names
    // rewritten by this test, so a character dropped from the list could then stand inside a field
    // that ends at a blank.
    switch (c.GetValue()) {
        case 0x20: case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d:
        case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
            return true;
        default:
            return c.GetValue() >= 0x2000 && c.GetValue() <= 0x200a;
    }
}

// Codes 0x80 to 0x9f are not counted here; of these, 0x85 is caught by is_space_char, and the
// callers use both tests together.
bool is_control_char(wxUniChar c) { return c.GetValue() < 0x20 || c.GetValue() == 0x7f; }

bool find_domain(const wxString& name, ell_domain& out) { return find_known_domain(name, out); }

// ---- the cipher file in the making -----------------------------------------

std::string folder_part(const std::string& path) {
    // The result goes to stat, so a bare name gives "." and not an empty string. "/a" gives "/",
    // and "/x/a" gives "/x".
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// The cipher file is built by the program's one atomic writer: under a
// temporary name beside its target, recorded so that a start after a kill
// removes it, synced and renamed into place only when complete; an earlier
// file there is kept under a free "_old" name. The temporary goes on every
// other way out.
class StagedCipher {
public:
    // Mode 0600 gives access to the file's owner alone.
    explicit StagedCipher(const std::string& target) : file_(target, 0600, qv::ExistingFile::keep_as_old) {}

    // Starts the temporary file with the header bytes.
    bool start(const std::string& header) { return file_.ok() && file_.write(header); }

    // The temporary file, which the body writer completes in place.
    const std::string& path() const { return file_.temp_path(); }

    // Puts the complete file under the target's name, telling where an
    // earlier file of that name was kept.
    bool commit() {
        // The notice comes after the rename has succeeded; on failure nothing is told here, and
        // write_cipher_file returns write_failed.
        if (!file_.commit()) return false;
        qv::show_kept_notice(qv::tr("The earlier file was kept as "), file_.kept_old());
        return true;
    }

private:
    qv::AtomicFile file_;
};

// A file in the private temporary folder, removed when it goes out of scope.
class TempFile {
public:
    explicit TempFile(const char* stem) : path_(qv::private_temp_path(stem)) {}
    // The result of unlink is ignored on purpose: the file may never have been written, or may be
    // gone already, as the signature file is in sign_and_encipher.
    ~TempFile() { ::unlink(path_.c_str()); }
    // Two copies would own one path, and the first to be destroyed would remove the file while the
    // other still needed it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    wxString wx() const { return ops::path_from_bytes(path_); }

private:
    std::string path_;
};

// Compares device and inode, and stat follows symbolic links, so hard links and symbolic links to
// one file count as the same. If either path cannot be examined the answer is false, which is the
// usual case for a cipher file that does not exist yet.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A symbolic link to a regular file passes, since stat looks at its target; folders, pipes and
// devices do not.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A cipher path that can be written without touching the plaintext: not
// empty, not a folder, not the plaintext under any of its names.
bool cipher_path_usable(const std::string& cipher, const std::string& plain) {
    // A target that does not exist yet is fine, but its folder must exist, since the temporary
    // file is created there. Whether the folder can be written to shows later, when the staged
    // file is started.
    if (cipher.empty() || cipher.back() == '/') return false;
    struct stat st {};
    if (::stat(cipher.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    // The text comparison catches equal paths at once; same_file catches the plaintext reached by
    // another spelling or a link.
    if (cipher == plain || same_file(cipher, plain)) return false;
    struct stat folder {};
    return ::stat(folder_part(cipher).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

std::string hex_of(const longnumber& n) {
    longnumber copy(n);
    wxString text;
    copy.to_hex(text, 0);
    return ops::bytes_of(text);
}

// What every elliptic cipher file needs before anything is written: the
// recipient's domain and a point the key agreement can use.
struct cipher_plan {
    // Filled by check_recipient_key. The length check takes the size of p from it, and
    // write_cipher_file takes q for the scalar and the curve for the key agreement.
    ell_domain domain;
    wxString algorithm;
    qv_cipher::engine_params params{};
    cap_answer cap;
    // How a key word that gives no cap key is told.
    const char* cap_word_failure = "Error in legacy cap preparation!\naborting!";
};

// In the checking helpers the value enciphered means "passed, go on"; callers return any other
// value unchanged. The lookup of the body parameters doubles as the test for a known name, and
// plan.algorithm is set after it succeeds, so the header cannot carry a name without parameters.
encipher_outcome check_algorithm(const wxString& algorithm, cipher_plan& plan) {
    if (algorithm.empty()) return encipher_outcome::no_algorithm;
    if (!qv_cipher::hybrid_body_params(algorithm, plan.params)) return encipher_outcome::unknown_algorithm;
    plan.algorithm = algorithm;
    return encipher_outcome::enciphered;
}

// A header its readers could not take apart is refused before the question
// (coordinates over 1000 digits, an uncapped end mark beyond the first 1000
// bytes, a capped one beyond the first 3000 capped bytes); the cap's answer
// is asked last.
encipher_outcome check_header_and_ask(bool capped, const ell_pubkey& recipient, const cipher_plan& plan,
                                      const cap_question& ask, cap_answer& answer) {
    // Both callers pass plan.cap as the answer, so writing here changes the plan that is also seen
    // through the const reference. Clearing it first makes sure no earlier answer survives a
    // refusal.
    answer = cap_answer{};
    // The longest header this key can give: both coordinates as long as p.
    ell_point widest;
    // A coordinate of 1 prints as "01", so the probe header holds four coordinate digits. They are
    // subtracted below and replaced by two coordinates of full width.
    widest.x.set_int(1);
    widest.y.set_int(1);
    const std::string probe = elliptic_text_header(recipient.key_id, recipient.domain_name, widest, plan.algorithm);
    const std::size_t digits = 2 * static_cast<std::size_t>(plan.domain.p.current_len());
    // For a 32-byte p, digits is 64 and the result is the probe's length less 4 plus 128. A capped
    // header is measured after conversion to Windows-1252, since those are the bytes the cap
    // covers, and a character of several UTF-8 bytes shrinks there.
    const std::size_t widest_length =
        (capped ? qv::utf8_to_cp1252(probe).size() : probe.size()) - 4 + 2 * digits;
    if (digits > 1000) return encipher_outcome::header_too_long;
    // The header ends with the two bytes "X:", so length less 2 is where the mark begins. A length
    // of 1001 puts it at offset 999 and passes; 1002 puts it at 1000 and is refused.
    if (capped ? widest_length > longest_capped_header : widest_length - 2 >= longest_plain_header_mark)
        return encipher_outcome::header_too_long;
    if (!capped) return encipher_outcome::enciphered;
    // A missing callback counts as a refusal, because a default answer has given set to false.
    answer = ask ? ask() : cap_answer{};
    if (!answer.given) return encipher_outcome::cap_refused;
    return encipher_outcome::enciphered;
}

// Writes the cipher file: text header (capped when asked), then the body of
// the first-level header and the plaintext.
encipher_outcome write_cipher_file(const std::string& plain, const std::string& first_level,
                                   const std::string& cipher, const ell_pubkey& recipient, const cipher_plan& plan,
                                   bool capped, bool show_progress) {
    // The scalar is as secret as the body key: G is public, so whoever knows k can compute k*G and
    // from it the key. It is therefore locked in memory before it is drawn, and cleared as soon as
    // the point and the key exist.
    longnumber k;
    k.lock_in_memory();
    if (!draw_scalar(k, plan.domain.q)) return encipher_outcome::write_failed;
    ell_point B;
    longnumber key;
    key.lock_in_memory();
    // B goes into the header while key stays here. With A = d*G, the holder of d gets k*G back
    // from B = k*A by multiplying with the inverse of d modulo q.
    if (!ell_enciph_point(k, plan.domain, recipient.A, B, key)) return encipher_outcome::recipient_point_refused;
    k.clear();

    // Built by the same function as the probe in check_header_and_ask, so the length limits tested
    // there hold for this header too. A change to the format reaches both.
    const std::string header = elliptic_text_header(recipient.key_id, recipient.domain_name, B, plan.algorithm);
    std::string head;
    if (capped) {
        // The cap is made before any file is created, so a failure here leaves nothing to remove.
        if (!cap_text_header(header, plan.cap, recipient, head, plan.cap_word_failure))
            return encipher_outcome::cap_failed;
    } else {
        head = header;
    }

    // The body engine takes its first-level header as a file, so the string goes through the
    // private temporary folder. The guard removes it when this function returns.
    TempFile level("s2nd");
    if (!qv::write_private_file(level.path(), first_level)) return encipher_outcome::write_failed;
    StagedCipher staged(cipher);
    if (!staged.start(head)) return encipher_outcome::write_failed;

    key.setsize(1);
    key.grow(4);
    const qv_cipher::engine_params& p = plan.params;
    // The header must already be in the staged file, because the engine adds the body behind it.
    // An early return here skips commit, and the target name is left as it was.
    if (!encipher_hybrid(staged.path(), level.path(), plain, key.digits, static_cast<std::int32_t>(key.len), p.w,
                         p.v, p.M, 1, plan.algorithm, show_progress))
        return encipher_outcome::engine_failed;
    if (!staged.commit()) return encipher_outcome::write_failed;
    return encipher_outcome::enciphered;
}

// ---- the keyed stream of the cap ---------------------------------------------

constexpr uint32_t cap_block = 512;

bool cap_stream_block(const longnumber& counter, const longnumber& key, unsigned char* block) {
    // The stream is developed in place, so it works on a copy and the counter keeps its value for
    // the next increment. The counter must hold at least cap_block bytes, as the makerand call in
    // cap_text_header provides for.
    std::memcpy(block, counter.digits, cap_block);
    if (!k_develop_f4(cap_block, block, 0, nullptr, cap_block, key.digits, 2, 13, nullptr)) {
        show_timed_message(qv::tr("Alert, keydevelop failed for cap!"), 5);
        return false;
    }
    return true;
}

}  // namespace

// ---- pieces -------------------------------------------------------------------

wxString first_level_file_name(const wxString& path) {
    // The search runs from the end, so the last component is taken. "/tmp/my X:a.txt" becomes "my
    // X:a.txt", then "my_X:a.txt" in the loop, and "my_X_a.txt" after the replacement.
    const int cut = path.Find('/', true);
    wxString name = cut == wxNOT_FOUND ? path : path.Mid(static_cast<size_t>(cut) + 1);
    for (wxString::iterator it = name.begin(); it != name.end(); ++it) {
        const wxUniChar c = *it;
        if (is_space_char(c) || is_control_char(c) || c == '\\') *it = '_';
    }
    name.Replace("X:", "X_");
    return name;
}

std::string elliptic_text_header(const wxString& key_id, const wxString& domain_name, const ell_point& B,
                                 const wxString& algorithm) {
    // Blanks and line ends separate the fields and nothing is escaped, which is why
    // header_names_readable must have passed the two names. check_header_and_ask relies on the
    // coordinates being the sole parts that vary with B, and on the mark being the last two bytes.
    std::string h = "kid: ";
    h += ops::bytes_of(key_id);
    h += " domnam: ";
    h += ops::bytes_of(domain_name);
    h += "\n Bx: ";
    h += hex_of(B.x);
    h += "\n By: ";
    h += hex_of(B.y);
    h += " algo: ";
    h += ops::bytes_of(algorithm);
    h += " X:";
    return h;
}

bool header_names_readable(const wxString& key_id, const wxString& domain_name) {
    // The limit is counted in encoded bytes, not characters: a key id of two-byte letters may have
    // at most 100 of them. Blanks would end the field early and "X:" would be taken for the end of
    // the header.
    auto word = [](const wxString& s, std::size_t widest) {
        const std::string bytes = ops::bytes_of(s);
        if (s.empty() || bytes.size() > widest || s.Find("X:") != wxNOT_FOUND) return false;
        for (wxUniChar c : s)
            if (is_space_char(c) || is_control_char(c)) return false;
        return true;
    };
    return word(key_id, 200) && word(domain_name, 100);
}

bool cap_text_header(const std::string& header, const cap_answer& answer, const ell_pubkey& recipient,
                     std::string& out, const char* word_failure) {
    const std::string capped_chars = qv::utf8_to_cp1252(header);
    // Tested before anything is appended, so a header that is too long leaves out untouched. Later
    // failures may leave the salt and primer in it, and the caller must then discard it.
    if (capped_chars.size() > longest_capped_header) return false;
    // The comparison is with the translated word, so the special key word is the one of the
    // language in use, and the dialog's answer has to carry that same form.
    const bool intrinsic = answer.keyword == qv::tr("intrinsic");
    longnumber salt;
    if (!intrinsic) {
        // The salt is written in clear because a reader needs it to derive the same key from the
        // word. An intrinsic cap comes from the recipient's key and has none, so its output is 256
        // bytes shorter.
        salt.makerand(256);
        out.append(reinterpret_cast<const char*>(salt.digits), 256);
    }
    longnumber counter;
    counter.makerand(static_cast<int32_t>(cap_block));
    // The primer must be written, and the key prepared from it, before the loop below increments
    // the counter; a reader starts from the same value and counts up in step.
    out.append(reinterpret_cast<const char*>(counter.digits), cap_block);
    longnumber key;
    key.lock_in_memory();
    if (intrinsic) {
        if (!cap_prep_intrinsic(recipient, counter, cap_block, key, cap_block)) {
            show_timed_message(qv::tr("could not determine cap key \nfrom public key\nAborting."), 10);
            return false;
        }
    } else {
        ell_domain stretch;
        stretch.set_stretchdom_1024();
        if (!cap_prep_keyword(answer.keyword, salt, counter, cap_block, key, stretch, 13, cap_block,
                              answer.legacy)) {
            show_timed_message(qv::tr(word_failure), 5);
            return false;
        }
    }
    qv::secure_buffer block(cap_block);
    for (std::size_t i = 0; i < capped_chars.size(); ++i) {
        // A new block is made for every 512 bytes, and the counter goes up first, so the primer
        // itself never yields a block. In a 700-byte header, byte 600 is combined with byte 88 of
        // the second block. With a word the whole output is 256 + 512 + 700 = 1468 bytes.
        if (i % cap_block == 0) {
            counter.increment();
            if (!cap_stream_block(counter, key, block.data())) return false;
        }
        // XOR is its own inverse, so the same stream applied again restores the header.
        out.push_back(static_cast<char>(static_cast<unsigned char>(capped_chars[i]) ^ block[i % cap_block]));
    }
    return true;
}

encipher_outcome check_recipient_key(const ell_pubkey& key, ell_domain& domain) {
    // The domain has to be found first, since the point is tested against its curve. It may
    // therefore be filled in even when a later test refuses the key.
    if (!find_domain(key.domain_name, domain)) return encipher_outcome::unknown_domain;
    if (!header_names_readable(key.key_id, key.domain_name)) return encipher_outcome::unreadable_key_names;
    if (!recipient_point_usable(key.A, domain)) return encipher_outcome::recipient_point_refused;
    return encipher_outcome::enciphered;
}

bool refresh_signer_point(ell_privkey& key) {
    ell_domain domain;
    if (!find_domain(key.domain_name, domain)) return false;
    // From here on the key is changed, so the domain lookup must stay ahead of it.
    key.d.reduce_if_ge(domain.q);
    // The multiplication works in place: A starts as the base point and ends as d*G. It is given a
    // locked copy of d, so the key's own number is not handed over.
    ell_point A(domain.G);
    longnumber d(key.d);
    d.lock_in_memory();
    ell_multiply(A, d, domain, 1);
    key.A.assign(A);
    return true;
}

namespace {

wxString in_folder(const wxString& folder, const wxString& name) {
    // An empty folder must give the bare name; adding "/" would move the file to the root folder.
    if (folder.empty()) return name;
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

wxString folder_of_path(const wxString& path) {
    const int cut = path.Find('/', true);
    // Empty means "no folder" to in_folder, unlike folder_part, which answers "." for stat. A file
    // directly under the root keeps "/".
    if (cut == wxNOT_FOUND) return wxString();
    return cut == 0 ? wxString("/") : path.Left(static_cast<size_t>(cut));
}

}  // namespace

wxString propose_cipher_name(const wxString& plain_path) {
    longnumber r;
    r.makerand(10);
    // The shift leaves 0 to 7. A last byte of 0xa3 gives 5, so 14 digits are kept.
    const unsigned t = static_cast<unsigned>(r.digits[9]) >> 5;
    wxString digits;
    r.to_hex(digits, 0);
    return in_folder(folder_of_path(plain_path), digits.Left(19 - t));
}

wxString cipher_name_in_folder(const wxString& name_field, const wxString& folder) {
    const int cut = name_field.Find('/', true);
    wxString name = cut == wxNOT_FOUND ? name_field : name_field.Mid(static_cast<size_t>(cut) + 1);
    // The last dot counts, and one in first place is not taken as an extension: "a.tar.gz" becomes
    // "a.tar", while ".notes" stays whole.
    const int dot = name.Find('.', true);
    if (dot != wxNOT_FOUND && dot > 0) name = name.Left(static_cast<size_t>(dot));
    return in_folder(folder, name);
}

const char* encipher_choice_algorithm(int index) {
    static const char* const names[] = {"Zozud_l",  "Zozud_lb", "Zozud_lc", "aes",     "threefish",
                                        "D_jeu_8d", "F_cnt_1c", "F_cnt_1d", "flightx", "chimera"};
    // The bound must be changed together with the list.
    return index >= 0 && index < 10 ? names[index] : nullptr;
}

const char* sign_encipher_choice_algorithm(int index) {
    // "Zozud_ld" stands at index 3 here, so every later name is one place further on than in the
    // encipher list: "aes" is 4 here and 3 there. An index from one dialog must not be used with
    // the other's function.
    static const char* const names[] = {"Zozud_l",  "Zozud_lb", "Zozud_lc", "Zozud_ld", "aes",    "threefish",
                                        "D_jeu_8d", "F_cnt_1c", "F_cnt_1d", "flightx",  "chimera"};
    return index >= 0 && index < 11 ? names[index] : nullptr;
}

const char* sign_encipher_choice_hash(int index) {
    static const char* const names[] = {"sha2", "sha4", "JH", "skein", "Zozud_b", "Zozud_c", "Zozud_d"};
    // The fallback equals the default of sign_encipher_request::hash_name, so callers get a usable
    // name for any index.
    return index >= 0 && index < 7 ? names[index] : "sha4";
}

// ---- the operations -------------------------------------------------------------

encipher_outcome encipher_for_key(const encipher_request& request, const cap_question& ask_cap) {
    const std::string plain = ops::bytes_of(request.plain_path);
    const std::string cipher = ops::bytes_of(request.cipher_path);
    if (!is_regular_file(plain)) return encipher_outcome::plaintext_missing;
    cipher_plan plan;
    encipher_outcome o = check_algorithm(request.algorithm, plan);
    if (o != encipher_outcome::enciphered) return o;
    o = check_recipient_key(request.recipient, plan.domain);
    if (o != encipher_outcome::enciphered) return o;
    if (!cipher_path_usable(cipher, plain)) return encipher_outcome::cipher_path_unusable;
    if (!qv::output_name_fits(cipher)) return encipher_outcome::write_failed;
    // The question comes after all the checks on paths, key and algorithm, so the user is not
    // asked for a word in a run that these would stop.
    o = check_header_and_ask(request.cap, request.recipient, plan, ask_cap, plan.cap);
    if (o != encipher_outcome::enciphered) return o;

    std::string first_level = first_level_random();
    first_level += " fnam: ";
    first_level += ops::bytes_of(first_level_file_name(request.plain_path));
    // The recorded name holds no blanks, so a reader can tell where it ends and the padding
    // begins. The random count makes the length of the enciphered data differ between runs on one
    // file.
    first_level.append(padding_count(qv::file_size(plain), 16009.0), ' ');
    first_level += " X:";
    return write_cipher_file(plain, first_level, cipher, request.recipient, plan, request.cap,
                             request.show_progress);
}

encipher_outcome sign_and_encipher(const sign_encipher_request& request, const std::function<bool()>& armed,
                                   const cap_question& ask_cap) {
    // An empty guard function is treated as a refusal, not as permission.
    if (!armed || !armed()) return encipher_outcome::session_refused;
    if (is_placeholder_key(request.signer)) return encipher_outcome::no_signing_key;
    cipher_plan plan;
    plan.cap_word_failure = "Error in cap preparation!\naborting!";
    // check_recipient_key looks this domain up again. The early lookup settles the order of the
    // messages: an unknown recipient domain is reported before an unknown signing domain or a
    // missing document.
    if (!find_domain(request.recipient.domain_name, plan.domain)) return encipher_outcome::unknown_domain;
    ell_domain signing_domain;
    if (!find_domain(request.signer.domain_name, signing_domain)) return encipher_outcome::unknown_signing_domain;
    const std::string document = ops::bytes_of(request.document);
    const std::string cipher = ops::bytes_of(request.cipher_path);
    if (!is_regular_file(document)) return encipher_outcome::plaintext_missing;
    encipher_outcome o = check_algorithm(request.algorithm, plan);
    if (o != encipher_outcome::enciphered) return o;
    o = check_recipient_key(request.recipient, plan.domain);
    if (o != encipher_outcome::enciphered) return o;
    if (!cipher_path_usable(cipher, document)) return encipher_outcome::cipher_path_unusable;
    if (!qv::output_name_fits(cipher)) return encipher_outcome::write_failed;
    // The cap question comes before signing, so a user who refuses it leaves no signature behind.
    o = check_header_and_ask(request.cap, request.recipient, plan, ask_cap, plan.cap);
    if (o != encipher_outcome::enciphered) return o;

    longnumber r, s;
    s.lock_in_memory();
    wxString hash_name = request.hash_name;
    // A local copy, wiped on the failing path and on the successful one. The signing routine gets
    // its address for deterministic signing and a null pointer otherwise.
    wxString word = request.determinate.Left(100);
    if (ell_sign_file(request.document, signing_domain, request.signer.d, r, s, hash_name, true,
                      request.deterministic, request.deterministic ? &word : nullptr) != sign_result::done) {
        qv::wipe_text(word);
        return encipher_outcome::signing_failed;
    }
    qv::wipe_text(word);
    std::string signature = signature_text(signing_domain.name, r, s, hash_name);
    // An empty text means no signature could be written out, and it must not reach the splice.
    if (signature.empty()) return encipher_outcome::signing_failed;
    signature += " end_sig:";
    // The padding of a signed file stands here, behind the signature, instead of in the
    // first-level header.
    signature.append(padding_count(qv::file_size(document), 16003.0), ' ');

    TempFile signature_file("sig");
    TempFile compound("compound");
    if (!qv::write_private_file(signature_file.path(), signature)) return encipher_outcome::write_failed;
    show_timed_message(qv::tr(" Signature created !"), 2);
    // The order of the arguments sets the order in the compound: signature, the separator, then
    // the document.
    if (!splice_files(signature_file.wx(), request.document, compound.wx(), "split_here:", 0))
        return encipher_outcome::compound_failed;
    ::unlink(signature_file.path().c_str());

    std::string first_level = first_level_random();
    first_level += " fnam: ";
    first_level += ops::bytes_of(first_level_file_name(request.document));
    first_level += ".sf X:";
    // The compound takes the place of the plaintext. Its guard removes it after this call has
    // returned, so the engine can read it throughout.
    return write_cipher_file(compound.path(), first_level, cipher, request.recipient, plan, request.cap,
                             request.show_progress);
}

void show_encipher_outcome(encipher_outcome outcome, const wxString& domain_name) {
    auto timed = [](const char* text, int seconds) { show_timed_message(qv::tr(text), seconds); };
    // There is no default case: a new outcome needs its own entry here, or the user is told
    // nothing.
    switch (outcome) {
        case encipher_outcome::enciphered: timed("enciphered", 2); return;
        case encipher_outcome::plaintext_missing: timed("file to encipher does not exist!\nDo Nothing.", 3); return;
        case encipher_outcome::no_algorithm: show_news(qv::tr("No algorithm specified! \nAborting.")); return;
        case encipher_outcome::unknown_algorithm:
            show_news(qv::tr("unknown algorithm! \n aborting (1)"));
            return;
        case encipher_outcome::unknown_domain:
            if (domain_name.empty())
                show_news(qv::tr("Adressee's Key Domain is not known 8-O\n->Must import proper Domain first!"));
            else
                show_timed_message(qv::tr("unknown cipher ellipse: ") + "\"" + domain_name + "\"" +
                                       qv::tr(" cannot encipher!"),
                                   10);
            return;
        case encipher_outcome::recipient_point_refused:
            show_news(qv::tr("Public key is incompatible with current domain\n will not encipher"));
            return;
        case encipher_outcome::unreadable_key_names:
            show_news(qv::tr("The recipient's key id or domain name holds a blank or \"X:\":\n"
                             "a cipher file for it could not be read back.\nwill not encipher"));
            return;
        case encipher_outcome::cipher_path_unusable:
            show_news(qv::tr("The cipher file cannot be written under this name\n"
                             "(empty, a folder, or the file to encipher itself).\nwill not encipher"));
            return;
        case encipher_outcome::header_too_long:
            show_news(qv::tr("Header too long for a REZE cap:\nthe cap could not be taken off again.\n"
                             "will not encipher"));
            return;
        case encipher_outcome::cap_refused: timed("Aborted, do nothing!", 3); return;
        case encipher_outcome::cap_failed:
        case encipher_outcome::engine_failed:
        case encipher_outcome::write_failed: timed("encipherin failed", 2); return;
        case encipher_outcome::session_refused: return;   // the guard has said why
        case encipher_outcome::no_signing_key:
            show_news(qv::tr("No private key loaded: select a signing key first.\nDid nothing."));
            return;
        case encipher_outcome::unknown_signing_domain:
            // The caller must pass the signer's domain name for this outcome and the recipient's
            // for unknown_domain, since the text quotes whatever it is given.
            show_timed_message(qv::tr("unknown sign-key ellipse: ") + "\"" + domain_name + "\"" +
                                   qv::tr(" cannot sign!"),
                               10);
            return;
        case encipher_outcome::signing_failed: timed("Alert!\n signing failed! did nothing.", 2); return;
        case encipher_outcome::compound_failed: timed("encipherin failed", 2); return;
    }
}
