#include "file_name_cipher.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return name;
}

}  // namespace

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
    if (new_path) *new_path = ops::from_bytes(target);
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

    longnumber v;
    v.lock_in_memory();
    uint32_t stored_len = 0;
    if (!lonu_locked_from_hex(v, ops::from_bytes(stem), &stored_len)) return 0;
    if (!lonu_decipher(v, key, name_cipher, stored_len)) {
        show_news(qv::tr("file name not changed:\n the name could not be deciphered"));
        return 0;
    }
    v.grow(4);
    std::string raw(reinterpret_cast<const char*>(v.digits), strnlen(reinterpret_cast<const char*>(v.digits), v.capacity));
    const std::string name = plain_name(raw);
    qv::secure_wipe(&raw[0], raw.size());
    if (name.empty()) {
        show_news(qv::tr("file name not changed:\n the deciphered name is not a plain file name\n (wrong key or damaged name)"));
        return 0;
    }
    show_news(ops::from_bytes(name));
    const std::string target = s.folder + name;
    const int err = rename_no_replace(p, target);
    if (err) return report_rename_failure(err);
    if (restored_path) *restored_path = ops::from_bytes(target);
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
