// The program-wide state. Declared here, defined in program_state.cpp, in the
// order the application shell initialises it. Everything that is global to the
// program lives here and nowhere else.
#pragma once
#include <wx/string.h>

class longnumber;

// 1: the message helpers show windows; 0: they print to standard output.
extern unsigned char gui_messages;

// How freely the one-way functions may use worker threads (0 to 10).
extern int use_MC;

// Path of the secrets folder, without a trailing separator.
extern wxString secrets_directory;

// A long number that other parts may use as a temporary.
extern longnumber scratch_lonu;
