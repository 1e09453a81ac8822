/*
 * Sets up and drives the whole program inside one test process. The ground is laid once: it
 * changes the process's current folder and environment, which stay changed until the caller undoes
 * them. The globals are then reset before each further start, and commands go through the frame's
 * own event handler.
 */
#include "program_ground.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "app_settings.h"
#include "ecc_state.h"
#include "program_state.h"
#include "program_values.h"
#include "session_state.h"
#include "tarnwickFrame.h"
#include "test_env.h"

namespace apptest {

ProgramGround prepare_program_ground() {
    wxInitAllImageHandlers();
    qv::init_program_state();
    // Otherwise wx would end the main loop when the last frame is deleted, and later frames need
    // it.
    wxTheApp->SetExitOnFrameDelete(false);
    const wxString build_folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    tarnwickFrame::set_image_folder(build_folder + "/../../src/shell");
    ProgramGround g;
    char here[4096];
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    g.here = here;
    g.work = qvtest::fresh_dir("work");
    g.app_data = qvtest::fresh_dir("appdata");
    EXPECT_EQ(chdir(g.work.c_str()), 0);
    setenv("APPDATA", g.app_data.c_str(), 1);
    g.seed = g.work + "/seed.bin";
    std::string noise;
    // Repeatable bytes: i = 8 gives 63352 ^ 1 = 63353, kept as 0x79. Without the shifted term they
    // would repeat every 256.
    for (int i = 0; i < 5000; ++i) noise.push_back(static_cast<char>((i * 7919) ^ (i >> 3)));
    qvtest::write_file(g.seed, noise);
    return g;
}

void begin_as_new_process() {
    secrets_directory = "x_secrets";
    key_tray_directory = "key_tray/";
    known_domains.clear();
    apply_settings(settings_values{});
    login_refused = 0;
}

void run_menu_command(tarnwickFrame* frame, const char* label) {
    for (int row = 0; row < menu_row_count; ++row) {
        if (std::string(main_menu_rows[static_cast<size_t>(row)].label) != label) continue;
        wxCommandEvent command(wxEVT_MENU, tarnwickFrame::menu_id(row));
        command.SetEventObject(frame);
        // Handled synchronously: a modal dialog the command opens has ended before this returns.
        frame->GetEventHandler()->ProcessEvent(command);
        return;
    }
    ADD_FAILURE() << "no menu command " << label;
}

std::string dialog_class_name(const wxDialog& dialog) {
    int status = 0;
    // typeid sees the dynamic type, so "7mylogin" becomes "mylogin". The buffer is malloc'ed,
    // hence the free once the text is copied.
    char* name = abi::__cxa_demangle(typeid(dialog).name(), nullptr, nullptr, &status);
    const std::string text = status == 0 && name != nullptr ? name : typeid(dialog).name();
    std::free(name);
    return text;
}

}  // namespace apptest
