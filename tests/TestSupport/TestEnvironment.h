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

private:
    TemporaryFolder sandbox_;
};

} // namespace duruzivoza::test
