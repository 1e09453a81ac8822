// The application object: sets up what every window relies on, runs the main
// window's construction (with its start-up sequence) and shows it.
#pragma once
#include <wx/app.h>

class tarnwickApp : public wxApp {
public:
    bool OnInit() override;

    // What the program sets up before its main window, in order: the
    // byte-preserving file-name conversion (before any file is chosen,
    // listed or dropped), the image handlers, the program state, the window
    // messages, the passphrase request and the domain selector.
    static void prepare_program();
};
