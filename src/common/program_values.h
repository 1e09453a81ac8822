// The program-wide values of plain types. The values of the higher layers'
// types live beside their types: the pool and the storage key in randpool/,
// the domains and the current keys in ecc/ (ecc_state.h), the rest in the
// state library (program_state.h, which also gathers them all).
#pragma once
#include <wx/string.h>

// 1: the message helpers show windows; 0: they print to standard output.
extern unsigned char gui_messages;

// How freely the one-way functions may use worker threads (0 to 10). The
// layers that run workers read it through their thread setting
// (thread_setting.h), which the program points here at start-up.
extern int use_MC;

// Path of the secrets folder, without a trailing separator.
extern wxString secrets_directory;

// Folder of exchanged files, ending in "/".
extern wxString key_tray_directory;

// 1: every access to a key file unlocks it, uses it and locks it again. Set
// at start and never cleared.
extern unsigned char lock_key_files;
