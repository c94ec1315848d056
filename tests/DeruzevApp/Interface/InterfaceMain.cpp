// The entry of the windows' test program: the sandboxed TestEnvironment and a
// QApplication on the offscreen platform.
#include "Interface/Motion/MotionPreference.h"
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    duruzivoza::test::TestEnvironment environment;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Changes land at once, as under a reduced-motion wish; the tests of a
    // movement turn motion on for themselves and run it on a fake clock.
    deruzev::MotionPreference::shared().force(true);
    return RUN_ALL_TESTS();
}
