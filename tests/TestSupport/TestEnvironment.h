#pragma once

#include "TestSupport/TemporaryFolder.h"

namespace duruzivoza::test {

// The environment every test program runs in, for as long as it lives: HOME
// and the XDG folders point into a temporary folder (no test can reach the
// real home folder, log file or Trash), text formatting is pinned to English
// and UTC, and no container engine is named by the environment.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    // Ends the program at once with `status`, without destructors, as the
    // child of a death test must; the sandbox is removed first, since
    // nothing else would.
    [[noreturn]] static void exitNow(int status);

private:
    TemporaryFolder sandbox_;
};

} // namespace duruzivoza::test
