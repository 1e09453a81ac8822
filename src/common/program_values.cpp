/*
 * Defines the program-wide plain settings with their start-up values.
 */
#include "program_values.h"

unsigned char gui_messages = 1;
int use_MC = 5;
wxString secrets_directory = "x_secrets";
wxString key_tray_directory = "key_tray/";
unsigned char lock_key_files = 1;
