// Test main for everything below the windows: wxBase initialised, messages
// printed, each process in its own temporary home.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "program_values.h"
#include "test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qvtest::enter_private_environment();
    gui_messages = 0;
    int rc;
    {
        wxInitializer init;
        if (!init.IsOk()) return 2;
        rc = RUN_ALL_TESTS();
    }
    qvtest::leave_private_environment();
    return rc;
}
