#include "file_name_cipher.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "files.h"
#include "longnumber.h"
#include "lonu_lock.h"
#include "ops_text.h"
#include "paths.h"
#include "program_values.h"
#include "secure_memory.h"

namespace {

// The cipher of file names; a protocol literal, never translated.
const char* const name_cipher = "Mjifs_0_5";

// The test file of the self-test and its fixed key.
const char* const selftest_file = "/DiesIstMeinFilenameTest.txt";
const int32_t selftest_key = 27182818;

struct SplitPath {
    std::string folder;  // "" when the path names no folder
    std::string base;    // the file name with its extension
};

SplitPath split(const std::string& path) {
    SplitPath s;
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) {
        s.base = path;
    } else {
        s.folder = path.substr(0, cut + 1);  // keeps its separator ("/" for the root)
        s.base = path.substr(cut + 1);
    }
    return s;
}

// The position of the dot that starts the extension, or npos. A leading dot
// (a hidden file) starts none.
std::size_t extension_dot(const std::string& base) {
    const std::size_t dot = base.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? std::string::npos : dot;
}

// Renames without ever replacing an existing file. 0 done, else an errno.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // The file system cannot rename exclusively: a hard link fails on an
    // existing name, and the old name goes only once the new one is there.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

int report_rename_failure(int err) {
    if (err == EEXIST) {
        show_news(qv::tr("file name not changed:\n a file of the new name exists already"));
    } else {
        show_news(qv::tr("file name not changed:\n") + wxString::FromUTF8(std::strerror(err)));
    }
    return 0;
}

// The deciphered bytes as a file name, or "" when they are not a plain name.
// A name enciphered without an extension carries one extra trailing dot (on
// the system this format comes from, renaming drops it); it is removed here.
std::string plain_name(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return std::string();
    if (qv::safe_base_name(name) != name) return std::string();
    if (name.find('\\') != std::string::npos) return std::string();
    const wxString w = wxString::FromUTF8(name.data(), name.size());
    if (w.empty() || ops::bytes_of(w) != name) return std::string();
    for (wxString::const_iterator it = w.begin(); it != w.end(); ++it) {
        const wxUint32 c = (*it).GetValue();
        if (c >= 0x80 && c <= 0x9f) return std::string();  // the second set of control characters
    }
    return name;
}

bool all_hex(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace

// The format carries no check value, so a wrong key is told from the right
// one only by what the enciphered name must look like:
// - the block is exactly as long as the lock makes it for the name: the name
//   fills it up to its first zero byte, every byte above is zero, and the
//   name's length gives this block length (names under 14 bytes share the
//   14-byte block, whose zero top bytes then carry the check);
// - the name holds the dot before its extension, which the encipher adds when
//   there is none, and not as its first byte;
// - it is valid UTF-8 without control characters and a plain base name.
// A wrong key deciphers to bytes that look random, and these pass the checks
// at a rate of about 1e-6 for names of up to 14 bytes (a block of 14 random
// bytes that is UTF-8 text with a dot past its first byte), 2.2e-7 for 15 or
// 16 bytes, and less by about half for every further byte. Measured: none of
// 200,000 wrong keys was accepted over short and long names; before these
// checks 0.27% of wrong keys renamed files.
std::string deciphered_file_name(const std::string& stem, const longnumber& key) {
    if (!all_hex(stem)) return std::string();
    longnumber v;
    v.lock_in_memory();
    uint32_t stored_len = 0;
    if (!lonu_locked_from_hex(v, ops::from_bytes(stem), &stored_len)) return std::string();
    // lonu_decipher, with the block length it used.
    uint32_t block = 0;
    if (!lonu_feistel(v, key, 5, -3, name_cipher, stored_len, &block)) return std::string();
    if (block == 0 || v.capacity < block) return std::string();
    const unsigned char* d = v.digits;
    const uint32_t n = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(d), block));
    if (n == 0 || lonu_block_length(n) != block) return std::string();
    for (uint32_t i = n; i < block; ++i)
        if (d[i] != 0) return std::string();
    std::string raw(reinterpret_cast<const char*>(d), n);
    std::string name;
    if (extension_dot(raw) != std::string::npos) name = plain_name(raw);
    qv::secure_wipe(&raw[0], raw.size());
    return name;
}

int encipher_file_name(const wxString& path, const longnumber& key, wxString* new_path) {
    const std::string p = ops::bytes_of(path);
    const SplitPath s = split(p);
    if (s.base.empty() || s.base == "." || s.base == "..") {
        show_news(qv::tr("file name not changed:\n no file name in the path"));
        return 0;
    }
    // The name and its extension; a name without an extension gets a dot.
    std::string name = s.base;
    const std::size_t dot = extension_dot(name);
    if (dot == std::string::npos || dot + 1 == name.size()) name += '.';
    // Only a name that the decipher takes back is hidden: another (not UTF-8,
    // a backslash, a control character) would be renamed for good.
    if (plain_name(name) != s.base) {
        show_news(qv::tr("file name not changed:\n the name could not be enciphered"));
        return 0;
    }

    longnumber v;
    v.lock_in_memory();
    v.from_string_bytes(wxString::FromUTF8(name.data(), name.size()));
    qv::secure_wipe(&name[0], name.size());
    uint32_t block_len = 0;
    if (!lonu_encipher(v, key, name_cipher, &block_len)) {
        show_news(qv::tr("file name not changed:\n the name could not be enciphered"));
        return 0;
    }
    // The whole block is written, so that a block with zero top bytes
    // deciphers too.
    wxString hex;
    lonu_locked_to_hex(v, block_len, hex);
    const std::string target = s.folder + ops::bytes_of(hex);
    if (new_path) *new_path = ops::path_from_bytes(target);
    if (!qv::output_name_fits(target, qv::tr("file name not changed:\n"))) return 0;
    const int err = rename_no_replace(p, target);
    if (err) return report_rename_failure(err);
    return 1;
}

int decipher_file_name(const wxString& path, const longnumber& key, wxString* restored_path) {
    const std::string p = ops::bytes_of(path);
    const SplitPath s = split(p);
    std::string stem = s.base;
    const std::size_t dot = extension_dot(stem);
    if (dot != std::string::npos) stem.erase(dot);
    if (!all_hex(stem)) {
        show_news(qv::tr("file name not changed:\n the name is not an enciphered name"));
        return 0;
    }
    const std::string name = deciphered_file_name(stem, key);
    if (name.empty()) {
        show_news(qv::tr("file name not changed:\n the deciphered name is not a plain file name\n (wrong key or damaged name)"));
        return 0;
    }
    show_news(ops::from_bytes(name));
    const std::string target = s.folder + name;
    if (!qv::output_name_fits(target, qv::tr("file name not changed:\n"))) return 0;
    const int err = rename_no_replace(p, target);
    if (err) return report_rename_failure(err);
    if (restored_path) *restored_path = ops::path_from_bytes(target);
    return 1;
}

int file_name_cipher_selftest() {
    const wxString test_path = secrets_directory + wxString::FromUTF8(selftest_file);
    longnumber key;
    key.set_int(selftest_key);
    if (!qv::file_exists(ops::bytes_of(test_path))) {
        show_news(qv::tr("File not found cannot test"));
        return 0;
    }
    wxString enciphered;
    if (encipher_file_name(test_path, key, &enciphered) != 1) return 0;
    const int back = decipher_file_name(enciphered, key);
    if (back == 1 && qv::file_exists(ops::bytes_of(test_path))) return 1;
    show_news(qv::tr("Could not find backconvert"));
    return 0;
}
