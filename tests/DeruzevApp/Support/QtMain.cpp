// The entry of the store's test program: the sandboxed TestEnvironment and a
// QCoreApplication whose event loop the tests wait on.
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    duruzivoza::test::TestEnvironment environment;
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
