// File digests as long numbers. Digest byte i becomes digit i of the result
// (the first digest byte is the least significant), and the significant
// length is recounted, so zero bytes at the end of a digest are not
// significant and the hexadecimal text shows the digest bytes in reverse order.
//
// Every wrapper: sizes the result; refuses a path longer than 800 characters
// (after an alert when `show` is set); tells "File: <path> is not readable"
// when no regular file is there; runs its file routine (file_digest.h) and
// turns the routine's status into the messages " opening file to sign failed"
// and " reading file to sign failed". True when the result holds the digest;
// on false the result holds no digest.
#pragma once
#include <cstdint>

#include <wx/string.h>

class longnumber;

// SHA-256 (bit_length 256, 32 bytes) or the first bit_length/8 bytes of
// SHA-512 (any other positive multiple of 8 up to 512). Capacity 33 or 65.
bool sha2_file_hash(longnumber& result, wxString& path, int32_t bit_length, bool show, int32_t skip);

// HMAC-SHA-256 over the file's SHA-256 digest (bit_length 256) or HMAC-SHA-512
// over the first bit_length/8 bytes of its SHA-512 digest; the key is the
// key number's whole buffer, all `capacity` bytes. Capacity 34 or 66.
bool hmac_sha2_file_hash(longnumber& result, wxString& path, const longnumber& key, int32_t bit_length,
                         bool show, int32_t skip);

// JH-256 or JH-512 of the file. Capacity 33 or 65.
bool jh_file_hash(longnumber& result, wxString& path, int32_t bit_length, bool show, int32_t skip);

// The keyed JH of a file: the first B = bit_length/8 bytes of the one-way
// co-development of JH(inner key block || file) with the outer key block,
// the key blocks developed one way from the key's significant bytes.
// Returns 0 done, 1 cannot open, 2 the file ends while skipping / a read
// fails / a bit length other than 256 and 512, 3 a key block cannot be made,
// 4 the co-development failed. `out` gets B bytes.
int JHMAC(longnumber& key, uint32_t bit_length, const char* path, unsigned char* out, int32_t skip,
          uint32_t chunk_size);
bool jhmac_file_hash(longnumber& result, longnumber& key, wxString& path, int32_t bit_length, bool show,
                     int32_t skip);

// Skein-1024-1024 of the file (128 bytes; an empty remainder gives the digest
// of the empty message). Capacity 129.
bool skein_file_hash(longnumber& result, wxString& path, bool show, int32_t skip);

// Skein-1024-1024 MAC of the file under key_length key bytes. Capacity 129.
bool skein_mac_file_hash(longnumber& result, wxString& path, uint32_t key_length, const unsigned char* key,
                         bool show, int32_t skip);
