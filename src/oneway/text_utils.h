// Small text routines that live with the one-way functions.
#pragma once
#include <cstdio>
#include <wx/arrstr.h>
#include <wx/string.h>

// The maximal runs of characters between occurrences of `delimiter` (no empty
// pieces); returns their number.
int split_at_char(const wxString& text, wxArrayString& pieces, wxUniChar delimiter);

// A short key identifier from a name: the first two characters, then the first
// two characters of the text that begins with each further blank-separated
// word. Always 1.
int suggest_key_id(const wxString& name, wxString& identifier);

// Reads up to n hexadecimal digit pairs (" %2s" tokens) into buffer, then
// reverses the stored bytes (first pair read ends most significant). Returns
// the number of bytes stored.
int read_hex_bytes_rev(FILE* file, unsigned char* buffer, int n);
