// What every file field that takes dropped files does around the drop: the
// names carried by the event, and while the field takes one, the busy cursor,
// all the program's windows disabled and a busy-information window, all three
// ended when the handler returns.
#pragma once
#include <wx/arrstr.h>
#include <wx/busyinfo.h>
#include <wx/event.h>
#include <wx/utils.h>

#include "messages.h"

inline wxArrayString dropped_names(const wxDropFilesEvent& event) {
    wxArrayString names;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) names.Add(event.GetFiles()[i]);
    return names;
}

class drop_in_progress {
public:
    drop_in_progress() : info(qv::tr("Adding file, wait please...")) {}

private:
    wxBusyCursor cursor;
    wxWindowDisabler disabler;
    wxBusyInfo info;
};
