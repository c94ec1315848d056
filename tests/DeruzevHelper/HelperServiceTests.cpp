#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelper/HelperService.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

using namespace deruzev::helper;

namespace {

// A purge whose calls are scripted and recorded; the real control is never touched.
struct ScriptedPurge {
    PurgeCalls::Result open{5, 0};
    PurgeCalls::Result write{1, 0};
    std::vector<std::string> calls;
    std::string written;
    std::string openedPath;

    PurgeCalls seam() {
        PurgeCalls calls_;
        calls_.sync = [this] { calls.push_back("sync"); };
        calls_.openForWriting = [this](const std::filesystem::path& path) {
            calls.push_back("open");
            openedPath = path;
            return open;
        };
        calls_.write = [this](int descriptor, const char* bytes, std::size_t length) {
            calls.push_back("write " + std::to_string(descriptor));
            written.assign(bytes, length);
            return write;
        };
        calls_.close = [this](int descriptor) { calls.push_back("close " + std::to_string(descriptor)); };
        return calls_;
    }
};

struct CapturedLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    CapturedLog() {
        HelperLog::setSinkForTesting([this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    ~CapturedLog() { HelperLog::setSinkForTesting({}); }
};

} // namespace

TEST(HelperService, SyncsThenWritesOneToTheControl) {
    ScriptedPurge purge;
    HelperService service(purge.seam(), "/fake/drop_caches");
    EXPECT_EQ(service.purgeMemory(), 0);
    EXPECT_EQ(purge.calls, (std::vector<std::string>{"sync", "open", "write 5", "close 5"}));
    EXPECT_EQ(purge.written, "1");
    EXPECT_EQ(purge.openedPath, "/fake/drop_caches");
}

TEST(HelperService, AnswersTheStatusOfEachFailure) {
    struct Case {
        const char* name;
        PurgeCalls::Result open;
        PurgeCalls::Result write;
        std::int32_t expected;
        bool logsCouldNotStart;
    };
    const std::vector<Case> cases = {
        {"control missing", {-1, ENOENT}, {1, 0}, -1, true},
        {"read-only /proc/sys", {-1, EROFS}, {1, 0}, EROFS, false},
        {"open denied", {-1, EACCES}, {1, 0}, EACCES, false},
        {"write denied", {5, 0}, {-1, EACCES}, EACCES, false},
        {"write on a read-only control", {5, 0}, {-1, EROFS}, EROFS, false},
        {"write invalid", {5, 0}, {-1, EINVAL}, EINVAL, false},
        {"short write", {5, 0}, {0, 0}, EIO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        ScriptedPurge purge;
        purge.open = c.open;
        purge.write = c.write;
        EXPECT_EQ(HelperService(purge.seam()).purgeMemory(), c.expected);
        EXPECT_EQ(purge.calls.front(), "sync");
        if (c.open.value >= 0) {
            EXPECT_EQ(purge.calls.back(), "close 5") << "the control is closed on every path";
        }
        ASSERT_EQ(log.lines.size(), c.logsCouldNotStart ? 1U : 0U);
        if (c.logsCouldNotStart) {
            EXPECT_NE(log.lines[0].find(" error [helper] purge could not start: No such file or directory"),
                      std::string::npos)
                << log.lines[0];
        }
    }
}
