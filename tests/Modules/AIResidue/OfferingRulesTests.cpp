#include "Services/AITools/AIToolDirectory.h"
#include "Services/AITools/LiveProcesses.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace duruzivoza;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using std::chrono::seconds;

namespace {

const Clock::time_point now = Clock::time_point(seconds(1'800'000'000));

void touch(const fs::path& path, Clock::time_point when) {
    timespec times[2];
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(since / 1'000'000'000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(since % 1'000'000'000);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every entry below (and including) the folder changed at `when`.
void touchAll(const fs::path& folder, Clock::time_point when) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        touch(entry.path(), when);
    }
    touch(folder, when);
}

AIToolDirectory withVersions(InstalledVersions versions) {
    AIToolDirectory directory;
    directory.kind = AIDirectoryKind::payload;
    directory.versions = std::move(versions);
    return directory;
}

AIToolDirectory protecting(std::vector<std::string> patterns) {
    AIToolDirectory directory;
    directory.kind = AIDirectoryKind::record;
    directory.protecting = std::move(patterns);
    return directory;
}

std::vector<std::string> names(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> result;
    for (const auto& path : paths) {
        result.push_back(path.lexically_relative(base).string());
    }
    std::sort(result.begin(), result.end());
    return result;
}

LiveProcesses running(std::vector<std::string> executables, std::vector<LiveProcesses::Session> sessions = {}) {
    LiveProcesses live;
    live.executables.insert(executables.begin(), executables.end());
    live.sessions = std::move(sessions);
    return live;
}

} // namespace

TEST(SessionOffer, SessionIdentifierShapes) {
    SessionOffer offer{1, 0, SessionOffer::Naming::sessionIdentifier};
    struct Case {
        const char* name;
        bool isSession;
    };
    const Case cases[] = {
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", true},
        {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", true},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d.json", false},
        {"0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d", false},
        {"0a1b2c3d--4e5f-6a7b-8c9d-0e1f2a3b4c5d", false},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g", false},
        // Full-width digits and letters count, one character each.
        {"\xEF\xBC\x90\xEF\xBC\xA1\xEF\xBD\x81"
         "12345-4e5f-6a7b-8c9d-0e1f2a3b4c5d",
         true},
        {"\xEF\xBC\x90"
         "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d",
         false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offer.names(c.name), c.isSession) << c.name;
    }
    EXPECT_TRUE((SessionOffer{1, 0, SessionOffer::Naming::anyName}).names("anything.txt"));
}

TEST(OfferingRules, SettledSessionsAtTheCutoffAndOneSecondAfter) {
    test::TemporaryFolder folder;
    auto root = folder.folder("scratch");
    folder.write("scratch/project/settled/a.txt", "a");
    folder.write("scratch/project/busy/deep/b.txt", "b");
    folder.write("scratch/loose-file", "f");
    folder.write("outside/linked-session/c.txt", "c");
    fs::create_directory_symlink(folder / "outside", root / "linked-project");
    const auto cutoff = now - seconds(3600);
    touchAll(root, cutoff);
    touchAll(folder / "outside", cutoff);
    touch(root / "project/busy/deep/b.txt", cutoff + seconds(1));

    AIToolDirectory directory;
    directory.kind = AIDirectoryKind::workspace;
    directory.sessions = SessionOffer{2, 3600, SessionOffer::Naming::anyName};
    auto offered = directory.offered(root, std::nullopt, now);
    EXPECT_EQ(names(offered, root), (std::vector<std::string>{"project/settled"}));

    // At depth 0 the folder itself is the session.
    directory.sessions = SessionOffer{0, 3600, SessionOffer::Naming::anyName};
    EXPECT_TRUE(directory.offered(root, std::nullopt, now).empty());
    directory.sessions = SessionOffer{0, 3599, SessionOffer::Naming::anyName};
    EXPECT_EQ(directory.offered(root, std::nullopt, now), std::vector<fs::path>{root});

    // A stopped walk offers nothing.
    std::stop_source stop;
    stop.request_stop();
    directory.sessions = SessionOffer{2, 3600, SessionOffer::Naming::anyName};
    EXPECT_TRUE(directory.offered(root, std::nullopt, now, OfferingDates::ofFiles(), stop.get_token()).empty());
}

TEST(OfferingRules, InstalledVersions) {
    test::TemporaryFolder folder;
    auto versions = folder.folder("versions");
    for (const char* name : {"1.0.8", "1.0.80", "1.0.9", "1.1.0"}) {
        folder.write(std::string("versions/") + name + "/bin/tool", "x");
    }
    folder.write("versions/.hidden", "x");
    auto v = [&](const char* name) { return (versions / name).string(); };
    const CodingAgent copilot(CodingAgent::Kind::copilot);

    struct Case {
        const char* name;
        InstalledVersions rule;
        std::optional<LiveProcesses> live;
        std::vector<std::string> expected;
    };
    auto linkTo = [&](const std::string& name, const fs::path& target) {
        auto link = folder.path() / name;
        fs::create_symlink(target, link);
        return link;
    };
    auto intoOld = linkTo("launcher-old", versions / "1.0.9/bin/tool");
    auto outside = linkTo("launcher-outside", folder.write("elsewhere/tool", "x"));
    const Case cases[] = {
        {"newest stays, hidden ignored", {}, running({}), {"1.0.8", "1.0.80", "1.0.9"}},
        {"launcher into 1.0.9", {intoOld, std::nullopt}, running({}), {"1.0.8", "1.0.80"}},
        {"launcher outside", {outside, std::nullopt}, running({}), {"1.0.8", "1.0.80", "1.0.9"}},
        {"running under 1.0.8", {}, running({v("1.0.8") + "/bin/tool"}), {"1.0.80", "1.0.9"}},
        {"running 1.0.80 itself", {}, running({v("1.0.80")}), {"1.0.8", "1.0.9"}},
        {"a holding agent's session", {std::nullopt, copilot}, running({}, {{copilot, now - seconds(5)}}), {}},
        {"a holder without a session", {std::nullopt, copilot}, running({}), {"1.0.8", "1.0.80", "1.0.9"}},
        {"no snapshot", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto offered = withVersions(c.rule).offered(versions, c.live, now);
        EXPECT_EQ(names(offered, versions), c.expected) << c.name;
    }

    // Offered in plain name order.
    auto offered = withVersions({}).offered(versions, running({}), now);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].filename(), "1.0.8");
    EXPECT_EQ(offered[1].filename(), "1.0.80");
    EXPECT_EQ(offered[2].filename(), "1.0.9");

    // Numeric order picks the newest: 1.0.10 stays, 1.0.9 goes.
    auto numeric = folder.folder("numeric");
    folder.write("numeric/1.0.9/tool", "x");
    folder.write("numeric/1.0.10/tool", "x");
    folder.write("numeric/.hidden", "x");
    EXPECT_EQ(names(withVersions({}).offered(numeric, running({}), now), numeric), (std::vector<std::string>{"1.0.9"}));

    auto single = folder.folder("single");
    folder.write("single/2.0.0/tool", "x");
    EXPECT_TRUE(withVersions({}).offered(single, running({}), now).empty());

    test::LogCapture capture;
    EXPECT_TRUE(withVersions({}).offered(folder / "missing", running({}), now).empty());
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(OfferingRules, NumericVersionOrder) {
    EXPECT_LT(InstalledVersions::compareNumerically("1.0.9", "1.0.10"), 0);
    EXPECT_LT(InstalledVersions::compareNumerically("9", "10"), 0);
    EXPECT_GT(InstalledVersions::compareNumerically("2.1.10", "2.1.9"), 0);
    EXPECT_EQ(InstalledVersions::compareNumerically("1.2", "1.2"), 0);
}

TEST(OfferingRules, EntriesReadByLiveSessions) {
    test::TemporaryFolder folder;
    auto snapshots = folder.folder("shell-snapshots");
    const auto started = now - seconds(600);
    std::map<std::string, Clock::time_point> created{
        {"early", started - seconds(61)}, {"late", started - seconds(59)}, {"recent", now - seconds(1)}};
    for (const auto& [name, date] : created) {
        folder.write("shell-snapshots/" + name, "x");
    }
    folder.write("shell-snapshots/undated", "x");
    OfferingDates dates = OfferingDates::ofFiles();
    dates.creationDate = [&](const fs::path& path) -> std::optional<Clock::time_point> {
        auto found = created.find(path.filename().string());
        if (found == created.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    const CodingAgent claude(CodingAgent::Kind::claudeCode);
    AIToolDirectory directory;
    directory.readBySessionsOf = claude;

    auto withSession = running({}, {{claude, started + seconds(100)}, {claude, started}});
    EXPECT_EQ(names(directory.offered(snapshots, withSession, now, dates), snapshots),
              (std::vector<std::string>{"early"}));
    EXPECT_EQ(names(directory.offered(snapshots, running({}), now, dates), snapshots),
              (std::vector<std::string>{"early", "late", "recent"}));
    EXPECT_TRUE(directory.offered(snapshots, std::nullopt, now, dates).empty());
}

TEST(OfferingRules, ProtectedSubPaths) {
    test::TemporaryFolder folder;
    auto projects = folder.folder("projects");
    folder.write("projects/a/memory/m.md", "m");
    folder.write("projects/a/s1.jsonl", "s");
    folder.write("projects/b/s2.jsonl", "s");
    folder.write("projects/file.txt", "f");
    // A link is offered as itself, never listed: what it leads to is not offered.
    folder.write("outside/memory/keep.md", "k");
    folder.write("outside/other.md", "o");
    fs::create_directory_symlink(folder / "outside", projects / "link");
    EXPECT_EQ(names(protecting({"*/memory"}).offered(projects, std::nullopt, now), projects),
              (std::vector<std::string>{"a/s1.jsonl", "b", "file.txt", "link"}));
    fs::remove(projects / "link");
    EXPECT_TRUE(protecting({"*"}).offered(projects, std::nullopt, now).empty());
    EXPECT_EQ(protecting({"*/nothing-like-this"}).offered(projects, std::nullopt, now),
              std::vector<fs::path>{projects});
    EXPECT_EQ(protecting({"//*//memory/"}).offered(projects, std::nullopt, now).size(), 3u);
    auto empty = folder.folder("empty");
    EXPECT_EQ(protecting({"*/memory"}).offered(empty, std::nullopt, now), std::vector<fs::path>{empty});
}

TEST(OfferingRules, AnUnlistableSubFolderIsKept) {
    test::TemporaryFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    auto projects = folder.folder("projects");
    folder.write("projects/open/s1.jsonl", "s");
    folder.write("projects/closed/memory/m.md", "m");
    folder.write("projects/file", "f");
    ASSERT_EQ(::chmod(projects.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((projects / "open").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((projects / "closed").c_str(), 0700), 0);
    auto answer = test::runAsNobody([&] {
        if (::access((projects / "open").c_str(), R_OK | X_OK) != 0) {
            return std::string("closed parents");
        }
        std::string text;
        for (const auto& path : protecting({"*/memory"}).offered(projects, std::nullopt, now)) {
            text += path.lexically_relative(projects).string() + ";";
        }
        return text;
    });
    if (!answer || *answer == "closed parents") {
        GTEST_SKIP() << "cannot act as uid 65534 in the temporary folder here";
    }
    EXPECT_EQ(*answer, [&] {
        // Listing order is the system's; compare as a set.
        std::string expected;
        for (const auto& entry : fs::directory_iterator(projects)) {
            auto name = entry.path().filename().string();
            if (name == "open") {
                expected += "open;";
            } else if (name == "file") {
                expected += "file;";
            }
        }
        return expected;
    }());
}
