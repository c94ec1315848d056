#include "TestSupport/PrivateMounts.h"

#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace duruzivoza::test {

namespace fs = std::filesystem;

namespace {

bool makePrivateNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mount points at or below `folder` (the kernel escapes spaces; test folders
// have none), deepest first.
std::vector<std::string> mountsBelow(const fs::path& folder) {
    std::ifstream table("/proc/self/mountinfo");
    std::vector<std::string> points;
    std::string line;
    const std::string root = folder.native();
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, source, point;
        fields >> id >> parent >> numbers >> source >> point;
        if (point == root || point.starts_with(root + "/")) {
            points.push_back(point);
        }
    }
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return points;
}

// Writes every failed expectation of the child to standard error, which the
// parent shows when the child reports failure.
class FailuresToStandardError final : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed()) {
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                         result.message());
        }
    }
};

} // namespace

std::optional<std::string> whyMountsCannotBeMade() {
    if (::geteuid() != 0) {
        return "mounting needs root; these mount scenarios are skipped";
    }
    // A throwaway child tries: the namespace goes with it.
    pid_t child = ::fork();
    if (child < 0) {
        return std::string("fork failed: ") + std::strerror(errno);
    }
    if (child == 0) {
        ::_exit(makePrivateNamespace() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "no private mount namespace can be made here (unshare refused); mount scenarios are skipped";
    }
    return std::nullopt;
}

void inPrivateMounts(const std::function<void(const fs::path& folder)>& scenario) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStandardError);
    if (!makePrivateNamespace()) {
        std::fprintf(stderr, "no private mount namespace: %s\n", std::strerror(errno));
        TestEnvironment::exitNow(2);
    }
    {
        TemporaryFolder folder;
        scenario(folder.path());
        for (const auto& point : mountsBelow(folder.path())) {
            ::umount2(point.c_str(), MNT_DETACH);
        }
    }
    TestEnvironment::exitNow(::testing::Test::HasFailure() ? 1 : 0);
}

void bindMount(const fs::path& source, const fs::path& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind mount " + target.native());
    }
}

void mountTmpfs(const fs::path& target) {
    if (::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0) {
        throw std::system_error(errno, std::generic_category(), "tmpfs at " + target.native());
    }
}

} // namespace duruzivoza::test
