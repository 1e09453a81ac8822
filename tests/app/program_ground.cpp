#include "program_ground.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "program_state.h"
#include "tarnwickFrame.h"
#include "test_env.h"

namespace apptest {

ProgramGround prepare_program_ground() {
    wxInitAllImageHandlers();
    qv::init_program_state();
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
    for (int i = 0; i < 5000; ++i) noise.push_back(static_cast<char>((i * 7919) ^ (i >> 3)));
    qvtest::write_file(g.seed, noise);
    return g;
}

}  // namespace apptest
