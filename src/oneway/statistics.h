// How evenly a mixer or development spreads its output over the byte values.
#pragma once
#include <cstdint>
#include <wx/string.h>

// Feeds the successive values 0, 1, 2, ... of an n-byte counter through the
// transformation `test` names and counts the byte values of the outputs until
// kbytes × 256 bytes are counted. False after "unknown test in counter chain
// freq" (counts untouched) for an unknown name.
bool counter_chain_freq(std::uint32_t counts[256], int kbytes, int n, const wxString& test, int rounds);
