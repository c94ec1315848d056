// The entry of the windows' test program: the sandboxed TestEnvironment and a
// QApplication on the offscreen platform.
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
    return RUN_ALL_TESTS();
}
