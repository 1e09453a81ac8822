// The program-wide state. Declared here, defined in program_state.cpp, in the
// order the program initialises it. Everything that is global to the program
// lives here and nowhere else.
#pragma once
#include <cstdint>
#include <wx/string.h>

class longnumber;
class randpool;
class ell_domain;
class ellipse_portfolio;
class ell_privkey;
class ell_pubkey;

// 1: the message helpers show windows; 0: they print to standard output.
extern unsigned char gui_messages;

// How freely the one-way functions may use worker threads (0 to 10).
extern int use_MC;

// Path of the secrets folder, without a trailing separator.
extern wxString secrets_directory;

// Folder of exchanged files, ending in "/".
extern wxString key_tray_directory;

// A long number that other parts may use as a temporary.
extern longnumber scratch_lonu;

// The key of the internal files: a placeholder until the login sets it.
extern longnumber storage_key;

// Every random value of the program comes from here. It is also the source of
// longnumber::makerand from static initialisation on.
extern randpool random_pool;

// The default domain; replaced at run time by the domain selector.
extern ell_domain current_domain;
// The domain of the passphrase stretching and of the maintainer key.
extern ell_domain stretch_domain;
// The domains known besides the current one.
extern ellipse_portfolio known_domains;

// The start-up placeholder private key: a small fixed scalar on the current
// domain, with its decimal text as key id and holder name.
constexpr std::int32_t placeholder_privkey_scalar = 37;
extern ell_privkey current_privkey;
extern ell_pubkey current_pubkey;
extern ell_pubkey maintainer_key;
