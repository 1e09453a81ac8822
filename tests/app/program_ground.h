// What a whole program session of a test stands on, made as the application
// object prepares it before it builds the main window (image handlers, the
// program state, the window images' folder), with a fresh work folder made
// the current one, a fresh application-data folder in APPDATA, and a seed
// file of 5000 bytes for the first run's pool. `here` is the folder that was
// current before.
#pragma once
#include <string>

namespace apptest {

struct ProgramGround {
    std::string here, work, app_data, seed;
};
ProgramGround prepare_program_ground();

}  // namespace apptest
