// The entry of the interface's test program: the sandboxed TestEnvironment and
// a QApplication on the offscreen platform (no display needed).
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    duruzivoza::test::TestEnvironment environment;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
