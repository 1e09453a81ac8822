// Reading a public-key export file (".pell"): the file in which one user
// hands a public key to another.
//
// The file is text with five labelled words in this order: "ID_of_key:" and
// the key id, "Name_of_Keyholder:" and the holder's name,
// "EllipCurve_Domain_Name:" and the domain's name (each at most 300
// characters), "Ax:" and "Ay:" and the coordinates of the public point in
// hexadecimal (at most 600 digits each). Any white space, CR LF included, may
// separate labels and words.
#pragma once
#include "keys.h"

#include <wx/string.h>

// Fills `key` from a ".pell" file. True when all five fields were read, the
// coordinates are hexadecimal, the domain name is a plain word usable as a
// file name, and, when the domain is the current one or in known_domains, the
// point lies on its curve with both coordinates below p. The record is
// written only then (A as a finite point); on false it is unchanged, after a
// message. A key of a domain the program does not know is read as it is: the
// callers refuse it (ell_pubkey::accept).
bool read_pell(ell_pubkey& key, const wxString& path);
