// The program's entry: no command-line options.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "tarnwickApp.h"

namespace {
wxAppConsole* create_app() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
    return new tarnwickApp;
}
}  // namespace

int main(int argc, char** argv) {
    // No assertion windows in front of the user.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    wxApp::SetInitializerFunction(create_app);
    return wxEntry(argc, argv);
}
