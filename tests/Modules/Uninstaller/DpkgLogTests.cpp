#include "Services/LinuxApplications/DpkgLog.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

using duruzivoza::DpkgLog;

namespace {

// A compressed rotation, as logrotate leaves it.
void writeCompressed(const std::filesystem::path& path, const std::string& text) {
    gzFile file = ::gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    ASSERT_EQ(::gzclose(file), Z_OK);
}

} // namespace

TEST(DpkgLog, NewUserLeftoversAreNamedByRemoveAndPurgeLinesOnly) {
    struct Case {
        const char* line;
        std::set<std::string> removed;
    };
    const std::vector<Case> cases{
        {"2024-05-11 08:00:01 remove oldeditor:amd64 1.2-1 <none>", {"oldeditor"}},
        {"2024-05-11 08:00:02 purge libold0:i386 0.9-3 <none>", {"libold0"}},
        {"2024-05-11 08:00:02 remove tool 1.0 <none>", {"tool"}},
        {"2024-05-11 08:00:02 remove g++-12:amd64 12.2 <none>", {"g++-12"}},
        {"2024-05-11 08:00:02 remove gizmo:amd64 2.0 <none>\r", {"gizmo"}},
        // Not a removal, or not a line of the log.
        {"2024-05-11 08:00:01 install oldeditor:amd64 <none> 1.2-1", {}},
        {"2024-05-11 08:00:01 upgrade git:amd64 1:2.39.2-1 1:2.39.5-0", {}},
        {"2024-05-11 08:00:01 status config-files oldeditor:amd64 1.2-1", {}},
        {"2024-05-11 08:00:01 startup packages remove", {}},
        {"2024-05-11 08:00:01 remove", {}},
        {"2024-05-11 08:00:01 remove oldeditor:amd64", {}},
        {"2024-05-11 8:00:01 remove oldeditor:amd64 1.0 <none>", {}},
        {"24-05-11 08:00:01 remove oldeditor:amd64 1.0 <none>", {}},
        {"2024-05-11  08:00:01 remove oldeditor:amd64 1.0 <none>", {}},
        {"2024-05-11 08:00:01 remove Old_Editor:amd64 1.0 <none>", {}},
        {"2024-05-11 08:00:01 remove x:amd64 1.0 <none>", {}},
        {"2024-05-11 08:00:01 remove ../etc:amd64 1.0 <none>", {}},
        {"2024-05-11 08:00:01 remove tool:AMD64 1.0 <none>", {}},
        {"2024-05-11 08:00:01 remove tool: 1.0 <none>", {}},
        {"", {}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(DpkgLog::removedPackages(each.line), each.removed) << each.line;
    }
    // A bad line between two good ones costs only itself.
    EXPECT_EQ(DpkgLog::removedPackages("2024-01-01 00:00:00 remove a1 1 <none>\n\xff\xfe garbage\n"
                                       "2024-01-01 00:00:00 purge b2:all 1 <none>"),
              (std::set<std::string>{"a1", "b2"}));
}

TEST(DpkgLog, NewUserRotatedLogsAreReadAndABrokenOneIsNamedUnreadable) {
    duruzivoza::test::TemporaryFolder folder;
    folder.write("var/log/dpkg.log", "2024-05-11 08:00:01 remove oldeditor:amd64 1.2-1 <none>\n");
    folder.write("var/log/dpkg.log.1", "2024-04-11 08:00:01 purge oldviewer:amd64 1 <none>\n");
    writeCompressed(folder / "var/log/dpkg.log.2.gz", "2024-03-11 08:00:01 remove oldplayer:amd64 1 <none>\n");
    // Cut short: the compressed stream ends in the middle.
    writeCompressed(folder / "var/log/dpkg.log.3.gz", std::string(100000, 'x'));
    std::filesystem::resize_file(folder / "var/log/dpkg.log.3.gz", 40);
    folder.folder("var/log/dpkg.log.4.gz");
    // Not the package manager's.
    folder.write("var/log/apt/history.log", "2024-05-11 08:00:01 remove other:amd64 1 <none>\n");
    folder.write("var/log/dpkg.log.old", "2024-05-11 08:00:01 remove other:amd64 1 <none>\n");

    const auto reading = DpkgLog::read(folder.path());
    EXPECT_EQ(reading.removed, (std::set<std::string>{"oldeditor", "oldplayer", "oldviewer"}));
    EXPECT_EQ(reading.unreadable,
              (std::vector<std::filesystem::path>{folder / "var/log/dpkg.log.3.gz", folder / "var/log/dpkg.log.4.gz"}));

    // No log at all: nothing, and nothing unreadable.
    duruzivoza::test::TemporaryFolder empty;
    const auto none = DpkgLog::read(empty.path());
    EXPECT_TRUE(none.removed.empty());
    EXPECT_TRUE(none.unreadable.empty());
}
