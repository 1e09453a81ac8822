// A file guarded by a MAC kept beside it in "<path>.mac", a text file of
// three lines, each ending in one blank and a line feed:
//
//   MAC: <the MAC in lower-case hexadecimal, most significant byte first>
//   h_algo: <hash name>
//   c_algo: <cipher name>
//
// The MAC is the file's hash by name (get_lonu_hash: 256 bytes for
// "Zozud_o2", else 512 where the hash has a choice) locked under the key with
// the cipher name (lock_number, which the application installs). Readers
// skip white space before each label and take each value as one token, so
// the names must not contain white space.
#pragma once
#include <wx/string.h>

class longnumber;

// The MAC of the file at `path`. True when `result` holds it; its capacity is
// then its significant length plus 4.
bool mac_of_file(longnumber& result, const wxString& path, const longnumber& key, const wxString& hash_name,
                 const wxString& cipher_name);

// Computes the MAC and writes `path` + ".mac" whole: the new file
// replaces an earlier one only once it is complete. True when it was written;
// a false result leaves errno holding the error of the file call that failed
// (its cause told), 0 where none did.
bool write_mac_file(const longnumber& key, const wxString& path, const wxString& hash_name,
                    const wxString& cipher_name);

// The hash and cipher names of the domain list's MAC, the one MAC file the
// program keeps: every writer of that MAC uses them.
inline constexpr const char* domain_list_mac_hash = "sha4";
inline constexpr const char* domain_list_mac_cipher = "Zozud_l3";

// Reads the ".mac" file `mac_path` ("default" stands for `path` + ".mac"),
// recomputes the MAC of `path` with the program's hash and cipher names and
// compares the two in constant time. True only when they are equal. The
// names written in the file are read (the format holds them) but never
// chosen by it: a file naming other names is a wrong MAC, so an edited ".mac"
// cannot steer the check to a weaker hash or lock. `quiet` silences this
// function's own messages (not those of the hashing it calls).
bool verify_mac_file(const longnumber& key, const wxString& path, const wxString& mac_path, bool quiet,
                     const wxString& hash_name = domain_list_mac_hash,
                     const wxString& cipher_name = domain_list_mac_cipher);
