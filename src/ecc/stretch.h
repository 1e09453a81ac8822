// Passphrase stretching: a passphrase and an optional salt become a key of 5
// to 2000 bytes by one-way development, a chain of scalar multiplications on
// a curve domain, and a final development.
//
// Every key that locks the program's private files, its password cipher files
// and its exported private keys is made here, so each byte step (including
// the buffer widths that the mixing steps read) is part of those formats.
//
// The key is written into `key`, least significant byte first: its first
// key_length bytes are the key (the number's significant length is shorter
// when the top key bytes are zero), with two zero bytes of capacity above.
// `key` and every intermediate value are kept locked in memory; every buffer
// that held one is wiped when it is released.
#pragma once
#include "curve.h"

#include <cstdint>
#include <wx/string.h>

// The placeholder word: a passphrase equal to it (after the translation
// lookup) is not stretched; its key is its own text bytes. The start-up
// sequence puts the same bytes into the storage key, so files locked before a
// login and after a login with this word stay readable.
extern const char* const kyprep_placeholder_word;

// Stretches `passphrase` (its UTF-8 bytes, or with `mapping` set one
// Windows-1252 byte per character, "?" where there is none) with `salt` over
// `rounds` scalar multiplications on `domain` into a key of key_length bytes.
// Without a salt and with rounds 0, and for the placeholder word, the key is
// just the passphrase bytes. Returns false after a message when the key
// length is outside 5 .. 2000, when there is nothing to develop (an empty
// passphrase with a zero salt, or no salt), when the chain reaches the
// neutral element, or when a development fails.
// A progress window ("stretching") is open while the chain runs.
bool kyprep(longnumber& key, const wxString& passphrase, const longnumber* salt, const ell_domain* domain,
            int32_t rounds, int32_t key_length, uint8_t mapping);

// kyprep (UTF-8 bytes only) with one more step per round: the round's number
// is spread over a block of hugeblock_length bytes, the block is developed
// one way, and the number takes the block's first bytes back. A hugeblock
// not longer than the key is widened to the key length after a warning.
bool keyprep_long(longnumber& key, const wxString& passphrase, const longnumber* salt,
                  const ell_domain* domain, int32_t rounds, int32_t key_length, uint32_t hugeblock_length);

// The third form: the salt directly above the text bytes, and each round's
// number made from the point's coordinates without a separating byte.
bool kyprep_variant(longnumber& key, const wxString& passphrase, const longnumber* salt,
                    const ell_domain* domain, int32_t rounds, int32_t key_length);
