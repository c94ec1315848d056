/*
 * Points the whole process at a sandbox folder by rewriting its environment variables, so the
 * object must be made before the code under test reads them. The constructor also records itself
 * and its process id in file-level state, which lets the static exitNow find the sandbox without
 * an instance.
 */
#include "TestSupport/TestEnvironment.h"

#include "Support/LogSink.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace duruzivoza::test {

namespace {
const TestEnvironment* current = nullptr;
// The process that made it: a child forked from it shares its sandbox and
// must leave it to that process.
pid_t maker = 0;
} // namespace

TestEnvironment::TestEnvironment() {
    current = this;
    maker = ::getpid();
    auto home = sandbox_.folder("home");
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
    LogSink::setDirectory(sandbox_.folder("logs"));
    // Only the variable's presence counts: even an empty value keeps the mirroring as it was.
    if (std::getenv("DERUZEV_TEST_LOG_STDERR") == nullptr) {
        LogSink::setMirrorsToStandardError(false);
    }
}

TestEnvironment::~TestEnvironment() { current = nullptr; }

void TestEnvironment::exitNow(int status) {
    if (current != nullptr && ::getpid() == maker) {
        current->sandbox_.discard();
    }
    // _Exit does not flush stdio buffers, so pending output would be lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace duruzivoza::test
