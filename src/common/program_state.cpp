// Definitions of the program-wide state, in the order the program initialises it.
#include "program_state.h"
#include "longnumber.h"

unsigned char gui_messages = 1;
int use_MC = 5;
wxString secrets_directory = "x_secrets";
longnumber scratch_lonu;
