#include "Access/AccessFileSystem.h"
#include "Access/AccessObstacle.h"
#include "Access/AccessProbe.h"
#include "Access/AccessReport.h"
#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/PrivacyGate.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t me = 501;
constexpr std::uint32_t someoneElse = 502;

// A file system of fixed answers that counts its open attempts.
struct FakeFileSystem {
    std::map<std::string, AccessInspection> inspections;
    std::map<std::string, std::optional<std::int32_t>> reads;
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();

    AccessFileSystem seam() const {
        return AccessFileSystem{
            [inspections = inspections](const fs::path& path) -> AccessInspection {
                auto found = inspections.find(path.string());
                return found == inspections.end() ? AccessInspection{AccessFailure{ENOENT}} : found->second;
            },
            [reads = reads, opened = opened](const fs::path& path, bool) -> std::optional<std::int32_t> {
                opened->push_back(path.string());
                auto found = reads.find(path.string());
                return found == reads.end() ? std::optional<std::int32_t>(ENOENT) : found->second;
            }};
    }
};

AccessFacts file(std::uint32_t owner, std::uint16_t mode, std::uint32_t flags = 0) {
    return AccessFacts{owner, mode, flags, false};
}
AccessFacts folder(std::uint32_t owner, std::uint16_t mode) { return AccessFacts{owner, mode, 0, true}; }

} // namespace

TEST(AccessProbe, ClassifiesWhyAPathIsClosed) {
    struct Case {
        const char* name;
        AccessInspection inspection;
        std::optional<std::int32_t> read;
        std::optional<std::int32_t> scanErrno;
        std::optional<AccessObstacle::Kind> kind;
        std::optional<std::int32_t> errnoValue;
        bool opens;
        // What the folder above the item ("/x") shows, when it can be looked at.
        std::optional<AccessFacts> folderAbove = std::nullopt;
    };
    using K = AccessObstacle::Kind;
    const Case cases[] = {
        {"gone", AccessFailure{ENOENT}, std::nullopt, EACCES, std::nullopt, std::nullopt, false},
        {"parent no longer a folder", AccessFailure{ENOTDIR}, std::nullopt, EACCES, std::nullopt, std::nullopt, false},
        {"lstat denied", AccessFailure{EACCES}, std::nullopt, std::nullopt, K::systemProtected, EACCES, false},
        {"lstat not permitted", AccessFailure{EPERM}, std::nullopt, std::nullopt, K::systemProtected, EPERM, false},
        {"lstat loops", AccessFailure{ELOOP}, std::nullopt, std::nullopt, K::unknown, ELOOP, false},
        // An item below a folder that does not let us search it (a root-owned
        // folder in the temporary folder) is closed by that folder's
        // permissions; below our own searchable folder, by something else.
        {"NewUser lstat denied below another owner's folder", AccessFailure{EACCES}, std::nullopt, EACCES, K::ownership,
         EACCES, false, folder(someoneElse, 0744)},
        {"NewUser lstat denied below our folder without x", AccessFailure{EACCES}, std::nullopt, EACCES, K::ownership,
         EACCES, false, folder(me, 0600)},
        {"NewUser lstat denied below our searchable folder", AccessFailure{EACCES}, std::nullopt, EACCES,
         K::systemProtected, EACCES, false, folder(me, 0700)},
        {"our 0600 file refused", file(me, 0600), EPERM, EPERM, K::privacyControl, EPERM, true},
        {"another owner's 0600 file", file(someoneElse, 0600), EPERM, EPERM, K::ownership, EPERM, true},
        {"our 0200 file", file(me, 0200), EACCES, EACCES, K::ownership, EACCES, true},
        {"our 0600 folder lacks x", folder(me, 0600), EACCES, EACCES, K::ownership, EACCES, true},
        {"our 0700 folder refused", folder(me, 0700), EACCES, EACCES, K::privacyControl, EACCES, true},
        {"restricted by the system", file(me, 0644, restrictedFileFlag), std::nullopt, EPERM, K::systemProtected, EPERM,
         false},
        {"restricted without scan error", file(me, 0644, restrictedFileFlag | 0x1), std::nullopt, std::nullopt,
         K::systemProtected, std::nullopt, false},
        {"readable now", file(me, 0644), std::nullopt, EACCES, std::nullopt, std::nullopt, true},
        {"other read error", file(me, 0644), EIO, EACCES, K::unknown, EIO, true},
    };
    for (const auto& c : cases) {
        FakeFileSystem fake;
        fake.inspections["/x/item"] = c.inspection;
        fake.reads["/x/item"] = c.read;
        if (c.folderAbove) {
            fake.inspections["/x"] = *c.folderAbove;
        }
        AccessProbe probe{fake.seam(), me};
        UnreadablePath path{"/x/item", fs::path("/x"), c.scanErrno};
        auto obstacle = probe.classify(path);
        EXPECT_EQ(fake.opened->size(), c.opens ? 1u : 0u) << c.name;
        if (!c.kind) {
            EXPECT_EQ(obstacle, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(obstacle.has_value()) << c.name;
        EXPECT_EQ(*obstacle, (AccessObstacle{"/x/item", fs::path("/x"), *c.kind, c.errnoValue})) << c.name;
    }
}

TEST(AccessObstacle, CauseTextsAndDifferingCauses) {
    auto with = [](std::optional<std::int32_t> errnoValue) {
        return AccessObstacle{"/a", std::nullopt, AccessObstacle::Kind::unknown, errnoValue};
    };
    EXPECT_EQ(with(std::nullopt).systemReason(), std::nullopt);
    EXPECT_EQ(with(EPERM).systemReason(), L("access.cause.denied"));
    EXPECT_EQ(with(EACCES).systemReason(), L("access.cause.denied"));
    EXPECT_EQ(with(ENOENT).systemReason(), L("access.cause.missing"));
    EXPECT_EQ(with(ENOTDIR).systemReason(), L("access.cause.missing"));
    EXPECT_EQ(with(ELOOP).systemReason(), L("access.cause.other", systemMessage(ELOOP)));
    EXPECT_EQ(systemMessage(ELOOP), "Too many levels of symbolic links");
    EXPECT_EQ(systemMessage(-12345), "Unknown error -12345");

    EXPECT_FALSE(AccessObstacle::causesDiffer({}));
    EXPECT_FALSE(AccessObstacle::causesDiffer({with(EPERM), with(EPERM)}));
    EXPECT_FALSE(AccessObstacle::causesDiffer({with(std::nullopt), with(std::nullopt)}));
    EXPECT_TRUE(AccessObstacle::causesDiffer({with(EPERM), with(EACCES)}));
    EXPECT_TRUE(AccessObstacle::causesDiffer({with(EPERM), with(std::nullopt)}));

    EXPECT_EQ(with(EPERM).id(), "/a");
    EXPECT_EQ(fromRawValue<AccessObstacle::Kind>("privacyControl"), AccessObstacle::Kind::privacyControl);
    EXPECT_EQ(fromRawValue<AccessObstacle::Kind>("systemProtected"), AccessObstacle::Kind::systemProtected);
    EXPECT_EQ(fromRawValue<AccessObstacle::Kind>("PrivacyControl"), std::nullopt);
    EXPECT_EQ(rawValue(AccessObstacle::Kind::ownership), "ownership");
}

TEST(AccessProbe, ReportCountsEachItemOnceThroughLinksAndDots) {
    test::TemporaryFolder tree;
    auto real = tree.folder("real");
    tree.folder("real/sub");
    auto item = tree.write("real/item", "x");
    fs::create_symlink(real, tree / "alias");
    auto throughLink = tree / "alias" / "item";
    auto throughDots = tree / "real" / "sub" / ".." / "item";
    auto other = tree.write("real/other", "x");

    FakeFileSystem fake;
    for (const auto& path : {item, throughLink, throughDots, other}) {
        fake.inspections[path.string()] = file(me, 0600);
        fake.reads[path.string()] = EPERM;
    }
    AccessProbe probe{fake.seam(), me};
    auto report = probe.report({{throughLink, real, EPERM},
                                {item, real, EPERM},
                                {throughDots, real, EPERM},
                                {other, std::nullopt, std::nullopt}},
                               4, FullDiskAccessStatus::notGranted, CodeSignatureStatus::signed_);
    ASSERT_EQ(report.obstacles.size(), 2u);
    EXPECT_EQ(report.obstacles[0].url, throughLink) << "the first spelling stands for the item";
    EXPECT_EQ(report.obstacles[0].root, real);
    EXPECT_EQ(report.obstacles[1].url, other);
    EXPECT_EQ(*fake.opened, (std::vector<std::string>{throughLink.string(), other.string()}));
    EXPECT_FALSE(report.isTruncated);
    EXPECT_EQ(report.codeSignature, CodeSignatureStatus::signed_);
    EXPECT_TRUE(report.fullDiskAccessWouldHelp());
    EXPECT_EQ(report.obstaclesOf(AccessObstacle::Kind::privacyControl).size(), 2u);
    EXPECT_TRUE(report.obstaclesOf(AccessObstacle::Kind::ownership).empty());
}

TEST(AccessProbe, ReportTruncationEmptinessAndTheFullDiskAccessHint) {
    FakeFileSystem fake;
    std::vector<UnreadablePath> paths;
    for (int i = 0; i < 500; ++i) {
        paths.push_back({fs::path("/gone") / std::to_string(i), std::nullopt, EACCES});
    }
    AccessProbe probe{fake.seam(), me};
    auto truncated = probe.report(paths, 800, FullDiskAccessStatus::notGranted, CodeSignatureStatus::undetermined);
    EXPECT_TRUE(truncated.isTruncated);
    EXPECT_TRUE(truncated.isEmpty()) << "paths that are gone leave no obstacle";
    EXPECT_EQ(truncated.unreadableFileCount, 800);
    EXPECT_FALSE(
        probe.report(paths, 500, FullDiskAccessStatus::notGranted, CodeSignatureStatus::undetermined).isTruncated);
    EXPECT_TRUE(probe.report({}, 12, FullDiskAccessStatus::granted, CodeSignatureStatus::undetermined).isEmpty());

    AccessObstacle privacy{"/p", std::nullopt, AccessObstacle::Kind::privacyControl, EPERM};
    AccessObstacle owned{"/o", std::nullopt, AccessObstacle::Kind::ownership, EACCES};
    AccessReport report{
        FullDiskAccessStatus::undetermined, CodeSignatureStatus::undetermined, {privacy, owned}, 2, false};
    EXPECT_FALSE(report.fullDiskAccessWouldHelp()) << "undetermined access is no reason to send the user off";
    report.fullDiskAccess = FullDiskAccessStatus::granted;
    EXPECT_FALSE(report.fullDiskAccessWouldHelp());
    report.fullDiskAccess = FullDiskAccessStatus::notGranted;
    EXPECT_TRUE(report.fullDiskAccessWouldHelp());
    report.obstacles = {owned};
    EXPECT_FALSE(report.fullDiskAccessWouldHelp());

    EXPECT_EQ(AccessReport::clear(), AccessReport{});
    EXPECT_TRUE(AccessReport::clear().isEmpty());
    EXPECT_FALSE(AccessReport::clear().isTruncated);
}

TEST(AccessFileSystem, LiveInspectionAndReadTest) {
    test::TemporaryFolder tree;
    auto item = tree.write("item", "x");
    ::chmod(item.c_str(), 0640);
    auto inspection = AccessFileSystem::live().inspect(item);
    ASSERT_TRUE(std::holds_alternative<AccessFacts>(inspection));
    const auto& facts = std::get<AccessFacts>(inspection);
    EXPECT_EQ(facts.mode, 0640);
    EXPECT_EQ(facts.userID, ::getuid());
    EXPECT_EQ(facts.flags, 0u);
    EXPECT_FALSE(facts.isDirectory);

    fs::create_symlink(tree / "real", tree / "link-to-folder");
    tree.folder("real");
    auto link = std::get<AccessFacts>(AccessFileSystem::live().inspect(tree / "link-to-folder"));
    EXPECT_FALSE(link.isDirectory) << "a final link is not followed";
    EXPECT_TRUE(std::get<AccessFacts>(AccessFileSystem::live().inspect(tree / "real")).isDirectory);

    EXPECT_EQ(AccessFileSystem::live().inspect(tree / "missing"), AccessInspection{AccessFailure{ENOENT}});
    EXPECT_EQ(AccessFileSystem::live().read(item, false), std::nullopt);
    EXPECT_EQ(AccessFileSystem::live().read(tree / "real", true), std::nullopt);
    EXPECT_EQ(AccessFileSystem::live().read(item, true), ENOTDIR);
    EXPECT_EQ(AccessFileSystem::live().read(tree / "missing", false), ENOENT);

    auto fifo = tree / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(AccessFileSystem::live().read(fifo, false), std::nullopt) << "a FIFO answers at once";
}

TEST(AccessProbe, LiveFolderOfAnotherOwnerIsAnOwnershipObstacle) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a folder to another user";
    }
    test::TemporaryFolder tree;
    ::chmod(tree.path().c_str(), 0755);
    auto closed = tree.folder("closed");
    ::chmod(closed.c_str(), 0700); // root's, and nobody else may list it

    auto answer = test::runAsNobody([&] {
        auto obstacle = AccessProbe{AccessFileSystem::live(), 65534}.classify({closed, std::nullopt, EACCES});
        return std::to_string(obstacle ? static_cast<int>(obstacle->kind) : -1) + " " +
               std::to_string(obstacle && obstacle->errnoValue ? *obstacle->errnoValue : 0);
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534 here";
    }
    EXPECT_EQ(*answer,
              std::to_string(static_cast<int>(AccessObstacle::Kind::ownership)) + " " + std::to_string(EACCES));
}

// Folders of root's in a temporary folder: one this user may list but not
// enter (0744), one it may not even list (0700). What the walk every module
// measures with could not read there is closed by owner or permissions, as
// the live probe tells it, never protected by the system.
TEST(AccessProbe, NewUserRootsFoldersInTheTemporaryFolderAreClosedByTheirPermissions) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand folders to another user";
    }
    test::TemporaryFolder tree;
    ::chmod(tree.path().c_str(), 0755);
    const auto temporary = tree.folder("tmp");
    ::chmod(temporary.c_str(), 01777);
    tree.write("tmp/listable/inside.txt", "x");
    ::chmod((temporary / "listable").c_str(), 0744);
    tree.write("tmp/closed/inside.txt", "x");
    ::chmod((temporary / "closed").c_str(), 0700);

    auto answer = test::runAsNobody([&] {
        DeduplicatingSizer sizer{PrivacyGate(tree / "home")};
        sizer.addRecursively(temporary);
        std::vector<UnreadablePath> paths;
        for (const auto& entry : sizer.unreadableEntries()) {
            paths.push_back({entry.url, temporary, entry.errnoValue});
        }
        const auto report = AccessProbe{AccessFileSystem::live(), 65534}.report(
            paths, static_cast<std::int64_t>(paths.size()), FullDiskAccessStatus::undetermined,
            CodeSignatureStatus::undetermined);
        std::vector<std::string> lines;
        for (const auto& obstacle : report.obstacles) {
            lines.push_back(obstacle.url.lexically_relative(temporary).string() + " " +
                            std::string(rawValue(obstacle.kind)));
        }
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534 here";
    }
    EXPECT_EQ(*answer, "closed ownership\nlistable/inside.txt ownership\n");
}
