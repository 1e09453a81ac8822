/*
 * Carries a private key out to a password-protected text file and back. The secret number is
 * enciphered twice under one key: first by itself, as hex inside the key text, then again when the
 * whole key text is locked. The export stretches the password with a fresh salt, builds and locks
 * the text, puts a readable header in front and reads the result back before writing it. The
 * reading runs the other way: the header must be parsed first, because its salt, rounds and domain
 * are needed to derive the key that opens the body. Locking and unlocking work on files, so both
 * pass through a temporary work folder.
 */
#include "secret_key_export.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cph_container.h"
#include "domain_file.h"
#include "ecc_state.h"
#include "files.h"
#include "key_entry.h"
#include "key_file_io.h"
#include "key_store_text.h"
#include "key_stores.h"
#include "keys.h"
#include "locks.h"
#include "lonu_lock.h"
#include "messages.h"
#include "ops_text.h"
#include "secure_buffer.h"
#include "store_rewrite.h"
#include "stretch.h"

const char* const export_algorithm = "Akwcc_i9";

namespace {

// No key file comes near this; a larger file is not read at all.
constexpr std::int64_t transfer_file_limit = 1 << 20;

// The key text locked into the marker lock's bytes (the body of a transfer
// file), made in a work folder.
// `error` gets the errno of a file call that failed, taken at once: the
// work folder's removal runs after it.
bool lock_key_text(const std::string& text, const longnumber& key, const wxString& algorithm, std::string& body,
                   int& error) {
    error = 0;
    const char* marker = lock_marker(algorithm);
    if (!marker) return false;
    work_folder work;
    if (!work.ok()) return error = work.error(), false;
    const std::string plain = work.file("key");
    // Cleared before each group of calls, so that a refusal without a failed system call is
    // reported as 0 and not as a leftover value.
    errno = 0;
    if (!qv::write_private_file(plain, text) ||
        !legacy_lock_file(ops::path_from_bytes(plain), key, algorithm, false))
        return error = errno, false;
    qv::secure_string locked;
    errno = 0;
    // The locked form is expected beside the plain file, under the same name with the marker
    // appended.
    if (!key_file_io::read_text(plain + marker, locked)) return error = errno, false;
    body.assign(locked.data(), locked.size());
    return true;
}

// The key text back from the locked bytes, in a work folder; the unlock
// refuses a plaintext that is not a key text (a wrong key gives noise).
// `error` gets the errno of a file call that failed (0 where none did: a
// wrong key, a changed byte).
bool unlock_key_text(const std::string& body, const longnumber& key, const wxString& algorithm,
                     qv::secure_string& text, int& error) {
    error = 0;
    const char* marker = lock_marker(algorithm);
    if (!marker) return false;
    work_folder work;
    if (!work.ok()) return error = work.error(), false;
    const std::string plain = work.file("key");
    errno = 0;
    // The body goes under the marked name, while the unlock below is given the unmarked one and
    // leaves its plaintext there.
    if (!qv::write_private_file(plain + marker, body)) return error = errno, false;
    // A check whose read failed is a failed call, not a wrong key.
    int checking = 0;
    // Passed to the unlock as its test of the plaintext. The parsed fields are thrown away here;
    // read_secret_key_file parses the text again to get them.
    const plaintext_check is_key_text = [&checking](const std::string& path) {
        qv::secure_string t;
        export_key_fields f;
        errno = 0;
        if (!key_file_io::read_text(path, t)) {
            checking = errno;
            return false;
        }
        return parse_export_key_text(std::string(t.data(), t.size()), f);
    };
    errno = 0;
    // The errno saved inside the check comes first, since calls made after the check may have
    // changed errno.
    if (!legacy_unlock_file(ops::path_from_bytes(plain), key, algorithm, false, true, is_key_text))
        return error = checking != 0 ? checking : errno, false;
    errno = 0;
    if (!key_file_io::read_text(plain, text)) return error = errno, false;
    return true;
}

// A file that is not there, not a file or too large gives no cause; a look
// or read that failed gives its own.
bool read_whole_file(const std::string& path, std::string& out, int& error) {
    // Looking first keeps folders, devices and oversized files from being read. A file of exactly
    // 1048576 bytes is still accepted.
    const qv::file_look found = qv::look_at(path);
    error = found.error;
    if (!found.regular || found.size > transfer_file_limit) return false;
    qv::secure_string bytes;
    errno = 0;
    if (!key_file_io::read_text(path, bytes)) {
        // ENOENT here means that the file vanished after the look, which counts as missing and so
        // gives no cause.
        error = errno == ENOENT ? 0 : errno;
        return false;
    }
    out.assign(bytes.data(), bytes.size());
    return true;
}

bool ends_with(const wxString& s, const char* tail) { return s.EndsWith(qv::tr(tail)); }

// An intact header maps to `read`, which at this point means "go on", not that a key has been
// read.
secret_key_read header_outcome(export_header_read h) {
    switch (h) {
        case export_header_read::ok: break;
        case export_header_read::no_salt: return secret_key_read::no_salt;
        case export_header_read::no_algo: return secret_key_read::no_algo;
        case export_header_read::no_stretch: return secret_key_read::no_stretch;
        case export_header_read::no_stretch_domain: return secret_key_read::no_stretch_domain;
    }
    return secret_key_read::read;
}

// The export key of a transfer file's header.
secret_key_read transfer_key(const export_header& h, const wxString& passphrase, longnumber& key,
                             secret_key_notes& notes) {
    // Starts as the built-in stretch domain; the list is searched only when the header names
    // another one, and the note is set only when that one is found.
    ell_domain domain(stretch_domain);
    if (h.stretch_domain != stretch_domain.name) {
        if (known_domains.find(domain, h.stretch_domain) < 0) return secret_key_read::unknown_stretch_domain;
        notes.unusual_stretch_domain = true;
    }
    longnumber salt;
    (void)salt.from_hex(h.salt_hex);
    // The same two sizing steps as in export_secret_key. Keep both places in step, since both
    // sides must hand kyprep the same salt to get the same key.
    salt.setsize(1);
    salt.grow(2);
    // A count below zero develops with no stretching rounds.
    const std::int32_t rounds = h.rounds < 0 ? 0 : h.rounds;
    if (!kyprep(key, passphrase, &salt, &domain, rounds, export_key_length, 0))
        return secret_key_read::key_preparation_failed;
    return secret_key_read::read;
}

}  // namespace

bool exported_d_text(const longnumber& d, const longnumber& key, wxString& hex) {
    // The cipher works in place, so it gets a copy and the caller's d stays as it was. The copy is
    // locked in memory before the secret enters it.
    longnumber w;
    w.lock_in_memory();
    if (!w.copy_value(d)) return false;
    w.setsize(1);
    std::uint32_t block = 0;
    if (!w.encipher(key, qv::tr(export_algorithm), &block)) return false;
    // The block length goes along so that leading zero bytes keep their digits; the reader needs
    // the whole block to decipher it.
    return lonu_locked_to_hex(w, block, hex);
}

std::string export_key_text(const wxString& id, const wxString& name, const wxString& domain,
                            const wxString& d_hex) {
    // The labels and their order must match parse_export_key_text. The blank after each value ends
    // the word, so a value must not contain blanks itself.
    return "id: " + ops::bytes_of(id) + " \nfullnam: " + ops::bytes_of(name) + " \ndomnam: " + ops::bytes_of(domain) +
           " \nd: " + ops::bytes_of(d_hex) + " ";
}

std::string export_header_text(const wxString& salt_hex, std::int32_t rounds, const wxString& stretch_domain) {
    // The algorithm name is written out here and must stay equal to export_algorithm, since the
    // reader picks the cipher by this word.
    return "salt: " + ops::bytes_of(salt_hex) + " \nalgo: Akwcc_i9 \nstretch: " + std::to_string(rounds) + " " +
           ops::bytes_of(stretch_domain) + " \n";
}

// The fields are filled as they are read, so after a failure `out` may hold the earlier ones. The
// result names the first field that is missing or malformed.
export_header_read parse_export_header(const std::string& text, export_header& out) {
    key_store_text::scanner s(text);
    std::string word;
    auto take = [&](const char* label) { return s.field(label, word) && word.size() <= export_word_limit; };
    if (!take("salt:")) return export_header_read::no_salt;
    out.salt_hex = ops::from_bytes(word);
    if (!take("algo:")) return export_header_read::no_algo;
    out.algorithm = ops::from_bytes(word);
    // The count as formatted input's %i takes it: decimal, 0x hexadecimal or
    // leading-zero octal, with a sign.
    if (!s.field("stretch:", word)) return export_header_read::no_stretch;
    // strtol sets ERANGE but never clears it, so an old value would look like an overflow.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: "50", "0x32" and "062" all give 50.
    const long rounds = std::strtol(word.c_str(), &end, 0);
    // Refuses a word without digits, one with a tail such as "50x", and a count outside int.
    // ERANGE is needed where long is no wider than int, because the range comparison cannot catch
    // an overflow there.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || rounds > INT_MAX || rounds < INT_MIN)
        return export_header_read::no_stretch;
    out.rounds = static_cast<std::int32_t>(rounds);
    // The domain name has no label of its own: it is the second word after "stretch:", so the
    // empty label takes the next word.
    if (!take("")) return export_header_read::no_stretch_domain;
    out.stretch_domain = ops::from_bytes(word);
    return export_header_read::ok;
}

bool parse_export_key_text(const std::string& text, export_key_fields& out) {
    key_store_text::scanner s(text);
    std::string id, name, domain, d;
    if (!s.field("id:", id) || !s.field("fullnam:", name) || !s.field("domnam:", domain) || !s.field("d:", d))
        return false;
    // Widths are counted in bytes, not characters, and the limits themselves are allowed. 2046 hex
    // digits stand for 1023 bytes of enciphered d. `out` is written only after every test has
    // passed.
    if (id.size() > export_word_limit || name.size() > export_word_limit || domain.size() > export_word_limit ||
        d.size() > exported_d_digits || !is_hex_word(d))
        return false;
    out.id = ops::from_bytes(id);
    out.name = ops::from_bytes(name);
    out.domain = ops::from_bytes(domain);
    out.d_hex = ops::from_bytes(d);
    return true;
}

bool split_transfer_file(const std::string& bytes, std::string& header, std::string& body) {
    const std::string separator = cph_terminator;
    // The first match is the right one, because the header comes first; locked bytes that happen
    // to contain the separator again stay whole in the body.
    const std::size_t at = bytes.find(separator);
    if (at == std::string::npos) return false;
    header = bytes.substr(0, at);
    body = bytes.substr(at + separator.size());
    return true;
}

export_outcome export_secret_key(const ell_privkey& key, const wxString& password, const wxString& chosen,
                                 std::int32_t rounds) {
    int error = 0;
    return export_secret_key(key, password, chosen, rounds, error);
}

export_outcome export_secret_key(const ell_privkey& key, const wxString& password, const wxString& chosen,
                                 std::int32_t rounds, int& error) {
    error = 0;
    // The refusals that need only the input come first, before any salt is drawn or the password
    // is stretched.
    switch (check_key_entry(key.key_id, key.holder_name)) {
        case key_entry::ok: break;
        case key_entry::default_id:
        case key_entry::default_name: return export_outcome::default_entry;
        case key_entry::empty:
        case key_entry::unusable: return export_outcome::unusable_entry;
    }
    if (!key_field_ok(key.domain_name) || key.d.is_zero()) return export_outcome::unusable_entry;
    if (password.empty()) return export_outcome::empty_password;
    if (chosen.empty()) return export_outcome::no_target;
    const std::string target = ops::bytes_of(chosen + qv::tr(".ciph"));
    if (qv::file_exists(target)) return export_outcome::name_collision;

    longnumber salt, export_key;
    export_key.lock_in_memory();
    // Runs on every return below, so the export key is cleared after a failure as well.
    auto wipe = qv::on_exit([&] { export_key.clear(); });
    // A new random salt for each export makes the same password give a different export key each
    // time.
    salt.makerand(export_key_length);
    salt.setsize(1);
    salt.grow(2);
    if (!kyprep(export_key, password, &salt, &stretch_domain, rounds, export_key_length, 0))
        return export_outcome::key_preparation_failed;
    wxString d_hex;
    // A longer hex text would be refused by parse_export_key_text, so the export stops here
    // instead of writing a file that cannot be read back.
    if (!exported_d_text(key.d, export_key, d_hex) || d_hex.length() > exported_d_digits)
        return export_outcome::encipher_failed;
    const wxString algorithm = qv::tr(export_algorithm);
    qv::secure_string text;
    // The id and name are joined because the reader takes a single word after each label.
    text.append(export_key_text(joined_field(key.key_id), joined_field(key.holder_name), key.domain_name, d_hex));
    std::string body;
    if (!lock_key_text(std::string(text.data(), text.size()), export_key, algorithm, body, error))
        return export_outcome::encipher_failed;
    wxString salt_hex;
    salt.to_hex(salt_hex, 0);
    const std::string file = export_header_text(salt_hex, rounds, stretch_domain.name) + cph_terminator + body;

    // The file as the importer will read it must give back the key text.
    std::string header_part, body_part;
    export_header h;
    qv::secure_string back;
    // Goes through the importer's own steps and compares the text byte for byte. The export key at
    // hand is reused, so the stretching is not repeated.
    if (!split_transfer_file(file, header_part, body_part) || parse_export_header(header_part, h) != export_header_read::ok ||
        !unlock_key_text(body_part, export_key, algorithm, back, error) || back != text)
        return export_outcome::encipher_failed;

    errno = 0;
    // Mode 0600 gives access to the owner alone. The name was free at the start; should a file
    // have appeared there since, it is kept as "_old".
    qv::AtomicFile out(target, 0600, qv::ExistingFile::keep_as_old);
    // The chain stops at the first step that fails, so errno is read before a later step could
    // change it.
    if (!out.ok() || !out.write(file) || !out.commit()) {
        error = errno;
        return export_outcome::write_failed;
    }
    return export_outcome::exported;
}

secret_key_read read_secret_key_file(const wxString& path, const wxString& passphrase, ell_privkey& out,
                                     secret_key_notes& notes) {
    // Notes from an earlier call must not show up in this result.
    notes = secret_key_notes();
    std::string bytes;
    if (!read_whole_file(ops::bytes_of(path), bytes, notes.error)) return secret_key_read::unreadable_file;
    qv::wipe_on_exit wipe_bytes(bytes);
    // The name alone decides the format; the content is not examined to tell the two kinds apart.
    const bool transfer = ends_with(path, ".ciph");
    std::string body;
    export_header header;
    wxString algorithm = qv::tr(export_algorithm);
    if (transfer) {
        std::string head;
        if (!split_transfer_file(bytes, head, body)) return secret_key_read::no_separator;
        const secret_key_read h = header_outcome(parse_export_header(head, header));
        if (h != secret_key_read::read) return h;
        // The header's algorithm is used for both the body and d, whatever the name; an unknown
        // one is refused below by its missing marker.
        algorithm = header.algorithm;
    } else {
        body = bytes;
        // "_x5" selects the other algorithm. "_o5" confirms the default, and any other ending uses
        // the default too but sets the note, so that the dialog can tell the user.
        if (ends_with(path, "_x5"))
            algorithm = qv::tr("Zrvbe_y1");
        else if (!ends_with(path, "_o5"))
            notes.guessed_algorithm = true;
    }
    qv::wipe_on_exit wipe_body(body);
    // Tested after the header, so a damaged transfer file is reported as such even when no
    // passphrase was given.
    if (passphrase.empty()) return secret_key_read::empty_passphrase;
    longnumber key;
    key.lock_in_memory();
    auto wipe_key = qv::on_exit([&] { key.clear(); });
    if (transfer) {
        const secret_key_read k = transfer_key(header, passphrase, key, notes);
        if (k != secret_key_read::read) return k;
    } else {
        // A nude file has no header and so no salt or rounds: the passphrase bytes are the key,
        // without stretching.
        key.from_string_bytes(passphrase);
    }
    if (!lock_marker(algorithm)) return secret_key_read::unknown_algorithm;
    qv::secure_string text;
    if (!unlock_key_text(body, key, algorithm, text, notes.error)) return secret_key_read::unlock_failed;
    export_key_fields f;
    if (!parse_export_key_text(std::string(text.data(), text.size()), f)) return secret_key_read::bad_key_text;
    longnumber d;
    d.lock_in_memory();
    std::uint32_t stored = 0;
    // `stored` carries the block length from the hex text to the cipher, the counterpart of the
    // length that exported_d_text passes on.
    if (!lonu_locked_from_hex(d, f.d_hex, &stored) || !d.decipher(key, algorithm, stored))
        return secret_key_read::decipher_failed;
    d.setsize(1);
    d.grow(4);
    ell_domain found;
    // An unknown curve domain is only noted, and the key is still handed over.
    notes.unknown_key_domain = !find_known_domain(f.domain, found);
    // Every refusal lies above this line, so a failed reading leaves the caller's key untouched.
    out.set(d, f.domain, f.id, f.name);
    d.clear();
    return secret_key_read::read;
}
