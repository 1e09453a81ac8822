// The window tests' precompiled header: the rest of the tests' and the
// toolkit's, which alone took half of a window test's compile.
#pragma once

#include "test_pch.h"

#include <gtk/gtk.h>
#include <wx/uiaction.h>
#include <wx/wx.h>
