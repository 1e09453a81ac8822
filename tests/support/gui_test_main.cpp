// Test main for tests that open windows: a real application object under the
// X server that xvfb-run provides, with the tests run from inside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>

#include "program_values.h"
#include "test_env.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

int main(int argc, char** argv) {
    // GLib's slices go back through free, where the tests' freed-block watch
    // looks at them; set before GLib hands out its first slice.
    setenv("G_SLICE", "always-malloc", 0);
    testing::InitGoogleTest(&argc, argv);
    qvtest::enter_private_environment();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 2;
    gui_messages = 1;
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    qvtest::leave_private_environment();
    return rc;
}
