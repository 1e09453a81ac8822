// What a whole program session of a test stands on, made as the application
// object prepares it before it builds the main window (image handlers, the
// program state, the window images' folder), with a fresh work folder made
// the current one, a fresh application-data folder in APPDATA, and a seed
// file of 5000 bytes for the first run's pool. `here` is the folder that was
// current before.
#pragma once
#include <string>

class tarnwickFrame;
class wxDialog;

namespace apptest {

struct ProgramGround {
    std::string here, work, app_data, seed;
};
ProgramGround prepare_program_ground();

// The program-wide values a new process starts with (the folders' names,
// no known domains, the default settings, no refused re-login), for a
// start of the program after another in the same test process.
void begin_as_new_process();

// Runs the menu command labelled `label` of `frame`, as the menu does; an
// unknown label fails the test.
void run_menu_command(tarnwickFrame* frame, const char* label);

// The dialog's class, as written in the code.
std::string dialog_class_name(const wxDialog& dialog);

}  // namespace apptest
