// The application object: registers the image handlers, runs the main
// window's construction (with its start-up sequence) and shows it.
#pragma once
#include <wx/app.h>

class tarnwickApp : public wxApp {
public:
    bool OnInit() override;
};
