// Hashing a whole file into a long number by hash name, without and with a
// key, and the keyed lock of a number that the keyed forms rely on.
//
// Hash names (exact, letter case included; never translated):
//   "Mjifs_0_5", "Zozud_3"  the program's own file hashes, 128 bytes
//   "sha2"                  SHA-256, 32 bytes
//   "sha4"                  SHA-512, 64 bytes
//   "JH"                    JH-512, 64 bytes
//   "Zozud_x2" 2, "Zrvbe_y1" 3, "Zozud_o2" 4, "Akwcc_i9" 5, "Zozud_l" 6,
//   "Zozud_lx" 7, "Zozud_lx3" 8, "Zozud_lc" 9, "Zozud_ld" 10, "Zozud_lb" 11,
//   "Zozud_c" 12, "Zozud_d" 13, "Zozud_b" 14
//                           the block hashes (by algorithm number), n bytes
//   any other name          hashed as "Zozud_lc" ("sha512" and "skein"
//                           included; the keyed form takes "skein" itself)
// A digest becomes a number with its first byte least significant. The
// block hashes give a number of exactly n bytes (fewer significant ones when
// the top bytes are zero) with a capacity of its significant length plus 4.
//
// A file with nothing to hash (empty, or no longer than `skip`) is never
// hashed: false, and the result holds the empty-file value
// (set_empty_file_value). A missing file, an unreadable one, a file that ends
// before its length said, or a failed one-way step gives false.
//
// Worker threads: the multi-lane steps read the thread setting
// (thread_setting.h); the bytes never depend on it. With `show` set the
// caller must be the GUI thread (progress window).
#pragma once
#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "zozud_file_hash.h"

class longnumber;
namespace hash_io {
class ByteFeed;
}

// The hash of the file at `path` (behind `skip` leading bytes) under `name`.
// `n` is the length of the block hashes, from 2 to 16000; the named hashes
// have lengths of their own.
bool get_lonu_hash(longnumber& result, const wxString& path, uint32_t n, const wxString& name, bool show,
                   int32_t skip);

// The keyed hash (a MAC) of the file under `key`, which is only read.
//   "skein"                the Skein-1024 MAC with the key's significant bytes
//                          (an empty file included)
//   "Mjifs_0_5", "Zozud_3" the file hash locked under the developed key K
//   "sha2", "sha4"         HMAC-SHA-256 / -512 of the file's digest under K
//   "JH"                   the keyed JH under K
//   block hashes           the key's whole buffer (all `capacity` bytes)
//                          co-developed into the first block, K's whole
//                          buffer into the last (not for 12, 13, 14)
// K is a copy of the key (capacity as longnumber::copy_from leaves it)
// whose significant bytes are developed one way. The capacities count: equal
// keys of different capacity give different MACs.
bool keyed_file_hash(longnumber& result, const wxString& path, const longnumber& key, uint32_t n,
                     const wxString& name, bool show, int32_t skip);

// Whether `name` is one of the block hashes ("Zozud_x2" ... "Zozud_b").
bool is_block_hash_name(const wxString& name);
// keyed_file_hash (skip 0) of a file of `length` bytes whose bytes arrive
// through `feed` in order, for the block hashes ("Zozud_x2" ... "Zozud_b");
// false for any other name or length 0, and when the feed ends early.
bool keyed_feed_hash(longnumber& result, hash_io::ByteFeed& feed, uint64_t length, const longnumber& key,
                     uint32_t n, const wxString& name, bool show);

// The keyed lock of a single number (three forward Feistel rounds under a
// key and a cipher name) lives with the number code of the random pool, a
// layer above this one. The program-wide state installs it here during static
// initialisation, before any keyed hash or MAC is made.
using number_lock = std::function<bool(longnumber& value, const longnumber& key, const wxString& cipher_name)>;
void set_number_lock(number_lock lock);
number_lock current_number_lock();
// Runs the installed lock; false when none is installed or the lock fails.
bool lock_number(longnumber& value, const longnumber& key, const wxString& cipher_name);
