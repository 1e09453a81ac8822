// While a ToolkitAssertsFail lives, a toolkit assertion fails the running
// test. The program turns the toolkit's assertions off, so one that a test
// meets would be a silent fault there (a call refused, an empty result).
#pragma once
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace qvtest {

class ToolkitAssertsFail {
public:
    ToolkitAssertsFail() : before_(wxSetAssertHandler(&fail)) {}
    ~ToolkitAssertsFail() { wxSetAssertHandler(before_); }
    ToolkitAssertsFail(const ToolkitAssertsFail&) = delete;
    ToolkitAssertsFail& operator=(const ToolkitAssertsFail&) = delete;

private:
    static void fail(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
        ADD_FAILURE() << "toolkit assertion " << file.utf8_string() << ":" << line << " " << func.utf8_string()
                      << ": " << cond.utf8_string() << " " << msg.utf8_string();
    }
    const wxAssertHandler_t before_;
};

}  // namespace qvtest
