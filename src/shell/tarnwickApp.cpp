/*
 * Prepares the program-wide services, then builds the main window, whose constructor runs the
 * start-up sequence, and shows it only when that has succeeded. A false result of OnInit makes
 * wxWidgets end the program without entering the event loop.
 */
#include "tarnwickApp.h"

#include <wx/image.h>
#include <wx/log.h>

#include "DomainSelector.h"
#include "file_names.h"
#include "program_state.h"
#include "pw_request.h"
#include "tarnwickFrame.h"
#include "wx_user_interface.h"

void tarnwickApp::prepare_program() {
    qv::install_file_name_conversion();
    wxInitAllImageHandlers();
    qv::init_program_state();
    qv::install_window_messages();
    pw_request::install();
    DomainSelector::install();
}

bool tarnwickApp::OnInit() {
    prepare_program();
    tarnwickFrame* frame = new tarnwickFrame(nullptr, -1);
    if (frame->startup_failed()) {
        // The start-up has told the user why; the window never shows.
        frame->Destroy();
        return false;
    }
    frame->Show();
    SetTopWindow(frame);
    return true;
}
