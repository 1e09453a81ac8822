// Time stamps: a signed statement that binds a file to a timing text (the
// file's name, a client, date, time and zone, the stamper key and a comment),
// kept in a ".ects" file, normally the stamped file's path with ".ects"
// appended.
//
// The ".ects" file, byte for byte (UTF-8, LF only):
//   "Domnam: " DOMAIN "\n r: " R "\n s: " S " " "\nHash: " HASH " "
//   "\n\nstamp_data: " then the timing file:
//   ASTERISKS "\n\n" TIMING-TEXT ASTERISKS "\n"
// where ASTERISKS is "\n* " followed by 48 asterisks and a blank, R and S are
// lower-case hexadecimal, and the timing text is
//   "Timestamping " FILE " for " CLIENT "\nat: " DATE " " TIME " " ZONE
//   " \nby " HOLDER " using_key: " KEYID "\nComment: " COMMENT
//
// The signed message is the stamp digest: the digest H1 of the stamped file
// and the digest H2 of the timing file (by the stamp's hash name), each as
// its significant bytes in output order, joined and developed one way
// (develop_o with 2, 3, 2). That digest is written to a file and signed by
// the signing routine under the same hash name.
//
// Nothing here reads a control or opens a window: the dialogs hand in what
// their fields hold and the answers to their questions. Temporary files live
// in the program's private temporary folder and are gone when an operation
// returns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "keys.h"
#include "longnumber.h"

// ---- the file and the digest ----------------------------------------------

// "\n* " + 48 asterisks + " ".
extern const char* const stamp_asterisk_line;
// Where the signature lines end and the timing file begins.
extern const char* const stamp_marker;         // "\n\nstamp_data: " (the maker writes it)
extern const char* const stamp_split_marker;   // "\nstamp_data: " (the checker cuts there)

// The maker's hash choices, in the order of its choice control.
struct stamp_hash_choice {
    const char* label;   // the text of the choice
    const char* name;    // the hash name written into the stamp
};
inline constexpr int stamp_hash_choice_count = 9;
extern const stamp_hash_choice stamp_hash_choices[stamp_hash_choice_count];
// The hash name of a choice index, or "" outside 0 to 8.
wxString stamp_hash_name(int choice);
// Whether the maker may write this hash name (one of the nine).
bool is_stamp_hash_name(const wxString& name);

// What the timing text is made of; each field as the user gave it.
struct timing_fields {
    wxString stamped_path;   // FILE is taken from it
    wxString client;
    wxString zone;
    wxString holder;
    wxString key_id;
    wxString comment;
};

// FILE: the path's name without folder and extension, blanks made "_", then
// "." and the extension unchanged when there is one.
wxString stamp_file_field(const wxString& stamped_path);

// The timing text at the moment `when` (local time). Each field is its first
// line; blanks in client, zone, holder and comment become "_" (line feeds in
// the comment too); the key id is kept as it is.
wxString compose_timing_text(const timing_fields& fields, const wxDateTime& when);

// The timing file's bytes for a timing text.
std::string timing_file_bytes(const wxString& timing_text);
// Writes those bytes to `path` (created or emptied, 0600); false when they
// could not be written whole.
bool write_timing_file(const wxString& path, const wxString& timing_text);

// The digest of a file as a stamp takes it: H1 (`timing_part` false) of the
// stamped file, H2 of the timing file. The length depends on the hash name:
// "sha2" 32 bytes, "sha4" and "JH" 64, "skein" and "Zozud_3" 128,
// "Mjifs_0_5" 128; "Zozud_o2" 256 and 128; "Zozud_ld", "Zozud_lb", "Zozud_b"
// and "Zozud_d" 512 and 512; every other name 512 and 128 (by the block
// hashes, which take an unknown name as "Zozud_lc"). False when the file
// cannot be hashed.
bool stamp_file_digest(longnumber& out, const wxString& path, const wxString& hash_name, bool timing_part,
                       bool show);

// The stamp digest of H1 and H2: their significant bytes joined, developed.
// False when the development fails.
bool stamp_digest(const longnumber& h1, const longnumber& h2, std::vector<unsigned char>& block);

// The whole ".ects" text from its parts.
std::string time_stamp_bytes(const wxString& domain_name, const longnumber& r, const longnumber& s,
                             const wxString& hash_name, const wxString& timing_text);

// ---- reading a ".ects" file ----------------------------------------------

// How far the timing part could be read for display (each field read before
// the stop is filled).
enum class timing_read : int {
    complete = 0,
    asterisks = 1,   // "b_b read error"
    file = 2,        // "filename read error"
    before_client = 3, client = 4, before_date = 5, date = 6, time = 7, zone = 8,
    incomplete = 9,  // no "by" after the zone
    holder = 10, key_id = 11, comment = 12,
    cannot_open = 13,
};

struct timing_display_fields {
    wxString file, client, date, time, zone, holder, key_id, comment;
};

// The text shown for a valid stamp.
wxString timing_display(const timing_display_fields& f);
// The message for a reading that stopped (empty for complete).
wxString timing_read_message(timing_read r);

// Reads the timing part (the bytes after the marker) word by word.
timing_read read_timing_part(const wxString& path, timing_display_fields& out);

enum class [[nodiscard]] stamp_read_result : int {
    read = 0,               // the signature lines were read (see hash_read)
    cannot_open = 1,
    split_failed = 2,       // a part could not be written
    domain_unreadable = 3,
    r_unreadable = 4,
    s_unreadable = 5,
};

// A ".ects" file cut at its marker into the private temporary folder. The
// two part files exist while this object lives.
struct time_stamp_parts {
    time_stamp_parts();
    ~time_stamp_parts();
    time_stamp_parts(const time_stamp_parts&) = delete;
    time_stamp_parts& operator=(const time_stamp_parts&) = delete;

    wxString signature_part;   // the bytes before the marker
    wxString timing_part;      // the bytes after it (empty when there is no marker)
    bool marker_found = false;
    wxString domain_name;
    longnumber r, s;
    wxString hash_name;        // "Mjifs_0_5" when hash_read is false
    bool hash_read = false;
};

// Cuts the file and reads its signature lines (widths 100, 500, 500, 50).
stamp_read_result read_time_stamp(const wxString& path, time_stamp_parts& parts);

// ---- making a stamp ------------------------------------------------------

// After a stamper key was chosen (or the choice cancelled): the key's public
// point is computed anew from its scalar on its domain. A domain the program
// does not know is told (the stamp will then be refused) and the point is
// computed on the built-in default domain.
enum class [[nodiscard]] stamper_key_outcome : int {
    ready = 0,
    unknown_domain = 1,
};
stamper_key_outcome refresh_stamper_key(ell_privkey& key);

struct stamp_request {
    wxString stamped_path;
    wxString target_path;    // the ".ects" to write
    wxString timing_file;    // the timing file (write_timing_file): hashed and appended byte for byte
    wxString hash_name;      // one of the nine choices
};

enum class [[nodiscard]] stamp_outcome : int {
    stamped = 0,
    session_refused = 1,     // the guard refused: nothing done
    placeholder_key = 2,     // no real stamper key is loaded
    unknown_domain = 3,      // the key's domain is neither current nor known
    stamped_missing = 4,
    target_is_stamped = 5,   // the ".ects" would replace the stamped file itself
    no_target = 6,
    unknown_hash = 7,
    hash_failed = 8,         // a digest could not be made (an empty file, say)
    develop_failed = 9,
    signing_failed = 10,
    write_failed = 11,       // the ".ects" could not be written; no part of it is left
    timing_missing = 12,     // no timing file
};

// Makes the stamp: asks `guard` first (check_armed), refuses a placeholder
// key, finds the key's domain, takes a copy of the timing file and writes the
// stamp digest to the private temporary folder, signs, and writes the
// ".ects" whole (replacing an earlier one). Tells the user each refusal and
// the result. The timing file itself is the caller's.
stamp_outcome make_time_stamp(const stamp_request& request, const ell_privkey& key,
                              const std::function<bool()>& guard);

// ---- checking a stamp ----------------------------------------------------

enum class [[nodiscard]] stamp_verdict : int {
    valid = 0,
    rejected = 1,           // altered file, altered stamp, another key
    session_refused = 2,
    stamp_missing = 3,
    stamped_missing = 4,
    stamp_path_too_long = 5,
    stamped_path_too_long = 6,
    split_failed = 7,
    stamp_unopenable = 8,
    domain_unreadable = 9,
    r_unreadable = 10,
    s_unreadable = 11,
    develop_failed = 12,
    domain_conflict = 13,   // the key claims another domain than the stamp
    unknown_domain = 14,
};
inline constexpr std::size_t stamp_check_path_limit = 1000;

struct stamp_check_report {
    wxString display;              // the timing display of a valid stamp
    bool display_read = false;     // the timing part could be opened for it
    timing_read reading = timing_read::cannot_open;
};

// Checks the stamp at `stamp_path` of the file at `stamped_path` against the
// signer's public key. Asks `guard` first. Tells the user every finding; the
// dialog shows the verdict and, for a valid stamp, report.display.
stamp_verdict check_time_stamp(const wxString& stamped_path, const wxString& stamp_path, const ell_pubkey& key,
                               const std::function<bool()>& guard, stamp_check_report& report);

// ---- choosing and inspecting the stamped file ----------------------------

enum class [[nodiscard]] inspect_outcome : int {
    inspected = 0,          // both paths set; claimed name read (or "unknown")
    no_file = 1,            // the path names no existing file: nothing changes
    kept_suffix_no_file = 2,// a signature or stamp file, "No", and no file without the suffix
    stamp_path_too_long = 3,
    stamp_unopenable = 4,   // both paths set; name, timing and verdict unchanged
    name_unread = 5,        // fewer than 20 words: name unchanged; timing and verdict reset
};
inline constexpr std::size_t inspect_stamp_path_limit = 500;

struct inspection {
    wxString document;      // the stamped document's path (possibly without ".ecsg"/".ects")
    wxString stamp_path;    // document + ".ects"
    wxString folder;        // the document's folder, for the next file dialog
    wxString claimed_name;  // the word after "by", or "unknown"
};

// Inspects a chosen or dropped file. `treat_as_document` is asked only for a
// path ending in ".ecsg" or ".ects": true keeps it as the document, false
// takes the path without that suffix.
inspect_outcome inspect_stamped_file(const wxString& path, const std::function<bool()>& treat_as_document,
                                     inspection& out);

// The signer name a ".ects" file claims: the word after the "by" that is the
// 20th word, or else the first "by" among the words 21 to 49. `name` is
// "unknown" when none is found; false (name untouched) when the file has
// fewer than 20 words or cannot be opened.
bool read_claimed_signer(const wxString& stamp_path, wxString& name);
