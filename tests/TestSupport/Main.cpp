// The entry of every test program. It makes sure no test can reach the real
// home folder, log file or Trash: HOME and the XDG folders point into a
// temporary folder for the whole run, and text formatting is pinned to
// English and UTC.
#include "Support/LogSink.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    duruzivoza::test::TemporaryFolder sandbox;
    auto home = sandbox.folder("home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LANGUAGE", "en", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("DOCKER_HOST");
    ::unsetenv("DOCKER_CONTEXT");
    ::unsetenv("DOCKER_CONFIG");
    duruzivoza::LogSink::setDirectory(sandbox.folder("logs"));
    if (std::getenv("DERUZEV_TEST_LOG_STDERR") == nullptr) {
        duruzivoza::LogSink::setMirrorsToStandardError(false);
    }
    return RUN_ALL_TESTS();
}
