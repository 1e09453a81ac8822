// The public point of a private key, and the ".pell" file that carries a
// public key to another installation.
//
// A ".pell" file is five lines, nothing before or after:
//
//   ID_of_key: <id> \n
//   Name_of_Keyholder: <holder's name> \n
//   EllipCurve_Domain_Name: <domain name> \n
//   Ax: <x of A, lower-case hex> \n
//   Ay: <y of A, lower-case hex> \n
//
// Each text value is one word in UTF-8 (blanks written as "_"). The reader
// (read_pell) takes at most 300 characters of a text and 600 hex digits of a
// coordinate.
#pragma once
#include <cstddef>
#include <string>

#include <wx/string.h>

class ell_domain;
class ell_privkey;
class ell_pubkey;
class longnumber;

// The widths the ".pell" reader takes back whole.
constexpr std::size_t pell_text_limit = 300;
constexpr std::size_t pell_hex_limit = 600;

// A number as the key files and ".pell" files write it: lower-case hex, two
// digits per byte, most significant first, "0" for zero.
std::string number_hex(const longnumber& n);

enum class [[nodiscard]] public_component_outcome {
    computed,
    reduced,     // d was not below q: it was replaced by d mod q first
};

// key.A := d*G on `domain`, d first brought below the domain's order q.
// Nothing else of the key changes.
public_component_outcome compute_public_component(ell_privkey& key, const ell_domain& domain);

// The public key of a private key whose A is computed.
ell_pubkey public_part(const ell_privkey& key);

// The five lines of the ".pell" file of `key`, blanks of its texts joined.
std::string pell_text(const ell_pubkey& key);

enum class [[nodiscard]] pell_export_outcome {
    exported,
    not_stored,      // no private key with this id is stored: exporting its public part makes no sense
    ids_unreadable,  // the private key-name file could not be read
    path_too_long,   // more than 800 characters
    unusable_field,  // an id, name or domain name that the reader would not take back whole
    write_failed,    // the file could not be written (an earlier file of that name is unchanged)
};

// Exports the public part of `key` (a stored private key, by its id in the
// private key-name file of `folder` under `storage_key`) to `path`, after its
// public point has been computed afresh on `domain`. The caller has confirmed
// that an existing file of that name is replaced. With ids_unreadable and
// write_failed, `error` is the errno of the file call that failed (0 where
// none did) and, for ids_unreadable, `failed_file` the key-name file
// (key_files.h) that could not be read.
pell_export_outcome export_public_part(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                       const ell_domain& domain, const wxString& path, int& error,
                                       const char*& failed_file);
pell_export_outcome export_public_part(const wxString& folder, const longnumber& storage_key, ell_privkey& key,
                                       const ell_domain& domain, const wxString& path);

// The check export_public_part begins with, for a dialog to make before it
// asks for a file name: `exported` when the key of `id` is stored and the
// export may go on, else not_stored or ids_unreadable (with `error` and
// `failed_file` as above). Nothing is written.
pell_export_outcome public_part_exportable(const wxString& folder, const longnumber& storage_key,
                                           const wxString& id, int& error, const char*& failed_file);
