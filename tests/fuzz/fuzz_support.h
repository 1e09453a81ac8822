// What every fuzz target shares: a private home, printed and silenced
// messages, and the input written to a file for the readers that take a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "longnumber.h"

namespace qvfuzz {

// Call once from LLVMFuzzerInitialize: makes a temporary folder and points
// APPDATA, HOME, XDG_DATA_HOME and GNUPGHOME into it (removed at exit),
// initialises the toolkit's base, sets the program-wide state up as the
// program's start-up does (the keyed number lock of the MAC files and keyed
// hashes, the cipher engines' random source, the thread setting) and prints
// messages instead of showing windows. Standard output is discarded unless QV_FUZZ_VERBOSE is
// set: the readers tell about every bad input and libFuzzer reports on
// standard error. The working folder stays, for libFuzzer's relative paths.
void setup();

// A target calls this when an input got past the reader's checks to the
// work behind them (a MAC that matched, a file that was read whole). With
// QV_FUZZ_DEPTH set, the count is printed on standard error at exit as
// "deep path reached by N inputs"; a test of each target's name runs it
// over its seeds and requires N to be at least 1.
void reached();

// The temporary folder of setup().
const std::string& root();

// Writes the bytes to `name` in the temporary folder (replacing it) and
// returns its path.
wxString write_file(const std::string& name, const uint8_t* data, std::size_t size);
wxString write_file(const std::string& name, const std::string& data);

// The key of the MAC files and enciphered file names of the targets and
// their seeds.
inline longnumber file_key() {
    longnumber key;
    key.from_string_bytes("fuzzing key");
    return key;
}

}  // namespace qvfuzz
