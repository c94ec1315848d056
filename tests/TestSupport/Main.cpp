// The entry of every engine test program: the tests run inside the sandboxed
// TestEnvironment.
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    duruzivoza::test::TestEnvironment environment;
    return RUN_ALL_TESTS();
}
