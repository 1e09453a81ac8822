// Stirring freely typed text into the random pool.
#pragma once
#include <wx/string.h>

class longnumber;
class randpool;

// scratch := the text's UTF-8 bytes, mixed two rounds (the weak-length
// warning for 2 to 24 bytes), then mixed into the pool at its current length;
// the pool develops a fresh output. Nothing of the text is stored.
void seed_remix(randpool& pool, longnumber& scratch, const wxString& text);
