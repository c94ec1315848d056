#include "Measurement/FileMeasurementError.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Removal/CountedRemovals.h"
#include "Removal/DeletionError.h"
#include "Removal/OtherPlatform/FinderTrash.h"
#include "Removal/RemovalError.h"
#include "Removal/Remover.h"
#include "Removal/TrashError.h"
#include "RemovalFakes.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/FileRemovalParts.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace duruzivoza;
using duruzivoza::test::entryExists;
using duruzivoza::test::expectThrows;
using duruzivoza::test::FakeCommandRunner;
using duruzivoza::test::LogCapture;
using duruzivoza::test::ScriptedFileSystemCalls;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

// 2024-03-01 12:00:00.750 UTC.
const TimePoint removalTime = std::chrono::system_clock::from_time_t(1709294400) + std::chrono::milliseconds(750);

// The record of a removal that went through whole and was logged.
RemovalRecord recordOf(const RemovalOutcome& outcome) {
    const auto* removed = outcome.get<RemovalOutcome::Removed>();
    EXPECT_NE(removed, nullptr);
    if (!removed) {
        return {};
    }
    EXPECT_FALSE(removed->left);
    EXPECT_FALSE(removed->logFailure);
    return removed->record;
}

// Makes one entry name unreadable to the measuring walk.
class UnreadableEntry final : public EntryReader {
public:
    explicit UnreadableEntry(std::string name) : name_(std::move(name)) {}
    int statAt(int directory, const char* name, struct stat& status) const override {
        if (name_ == fs::path(name).filename().native()) {
            return -EACCES;
        }
        return EntryReader::statAt(directory, name, status);
    }

private:
    std::string name_;
};

class RemoverTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    RemovalLog log{folder / "log", DayFormatter::shared(), systemClock()};
    std::shared_ptr<ScriptedFileSystemCalls> calls = std::make_shared<ScriptedFileSystemCalls>();
    std::shared_ptr<FakeCommandRunner> commands = std::make_shared<FakeCommandRunner>();
    TrashRoute finder = FinderTrash(commands).route();

    RemoverParts parts() {
        RemoverParts parts = test::fileRemoverParts();
        parts.guard = RemovalGuard(home, "/");
        parts.measure = RemovalReaders::measuring(home);
        auto trash = std::make_shared<const Trash>(
            folder / "share", ::getuid(), [](const fs::path&) { return std::nullopt; }, calls,
            [] { return removalTime; });
        parts.moveToTrash = [trash](const VerifiedEntry& entry) -> std::optional<fs::path> {
            return trash->moveToTrash(entry);
        };
        parts.deletePermanently = [deletion = PermanentDeletion(calls)](const VerifiedEntry& entry) {
            return deletion.remove(entry);
        };
        parts.calls = calls;
        parts.now = [] { return removalTime; };
        return parts;
    }
    std::vector<RemovalRecord> logged() { return log.records(removalTime); }
};

TEST_F(RemoverTest, AMissingPathThrowsItsMeasurementErrorAndLogsNothing) {
    expectThrows<FileMeasurementError>(
        [&] { Remover(parts()).remove(home / "gone", RemovalMethod::trash(), EvidenceLevel::strong, log, finder); },
        [&](const FileMeasurementError& error) { EXPECT_EQ(error.errnoValue(), ENOENT); });
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(fs::exists(folder / "log"));
}

TEST_F(RemoverTest, MethodsThatAreNoPathMethodsLeaveThePathUntouched) {
    auto item = folder.write("home/cache/file", "data");
    for (const auto& method : {RemovalMethod::command(RemovalCommand{"/bin/rm", {"-rf", item.native()}}),
                               RemovalMethod::docker(DockerCall{DockerCall::Verb::delete_, "/images/x", "x"}),
                               RemovalMethod::signal(1, 0), RemovalMethod::notRemovable("no")}) {
        expectThrows<RemovalError>([&] { Remover(parts()).remove(item, method, EvidenceLevel::strong, log, finder); },
                                   [&](const RemovalError& error) {
                                       EXPECT_EQ(error.kind(), RemovalError::Kind::unsupportedMethod);
                                       EXPECT_EQ(error.description(),
                                                 "This item is not removed by moving or deleting a path.");
                                   });
    }
    EXPECT_TRUE(entryExists(item));
    EXPECT_TRUE(logged().empty());
}

TEST_F(RemoverTest, ATrashMoveWithAKnownPlaceIsLoggedAsTrash) {
    auto item = folder.write("home/cache/big.bin", std::string(10000, 'x'));
    auto record = recordOf(Remover(parts()).remove(item, RemovalMethod::trash(), EvidenceLevel::strong, log, finder));

    EXPECT_FALSE(entryExists(item));
    EXPECT_EQ(record.path, item.native());
    EXPECT_EQ(record.method, "trash");
    ASSERT_TRUE(record.trashedURL);
    EXPECT_EQ(*record.trashedURL, folder / "share/Trash/files/big.bin");
    EXPECT_TRUE(entryExists(*record.trashedURL));
    EXPECT_EQ(record.logicalBytes, 10000);
    struct stat status {};
    ASSERT_EQ(::lstat(record.trashedURL->c_str(), &status), 0);
    EXPECT_EQ(record.allocatedBytes, status.st_blocks * 512);
    EXPECT_EQ(record.evidence, EvidenceLevel::strong);
    EXPECT_EQ(record.timestamp, std::chrono::system_clock::from_time_t(1709294400));
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{record});
}

TEST_F(RemoverTest, ATrashMoveWithoutAKnownPlaceIsLoggedAsLocationUnknown) {
    auto item = folder.write("home/cache/file", "data");
    auto p = parts();
    p.moveToTrash = [](const VerifiedEntry& entry) -> std::optional<fs::path> {
        fs::remove(entry.path);
        return std::nullopt;
    };
    auto record = recordOf(Remover(p).remove(item, RemovalMethod::trash(), EvidenceLevel::weak, log, finder));
    EXPECT_EQ(record.method, "trash-location-unknown");
    EXPECT_FALSE(record.trashedURL);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{record});
}

TEST_F(RemoverTest, FinderMovesRecordWhatFinderReported) {
    auto item = folder.write("home/App.app/Contents/binary", "binary").parent_path().parent_path();
    commands->output.standardOutput = "/Users/u/.Trash/App.app/\n";
    auto record =
        recordOf(Remover(parts()).remove(item, RemovalMethod::finderTrash(), EvidenceLevel::certain, log, finder));
    EXPECT_EQ(record.method, "trash");
    EXPECT_EQ(record.trashedURL, fs::path("/Users/u/.Trash/App.app/"));

    commands->output.standardOutput = "";
    record = recordOf(Remover(parts()).remove(item, RemovalMethod::finderTrash(), EvidenceLevel::certain, log, finder));
    EXPECT_EQ(record.method, "trash-location-unknown");
    EXPECT_EQ(logged().size(), 2u);

    commands->output.exitCode = 1;
    commands->output.standardError = "User canceled. (-128)";
    EXPECT_THROW(Remover(parts()).remove(item, RemovalMethod::finderTrash(), EvidenceLevel::certain, log, finder),
                 FinderTrashError);
    EXPECT_EQ(logged().size(), 2u);
}

TEST_F(RemoverTest, APermanentDeletionIsLoggedAsPermanent) {
    folder.write("home/cache/a/b", "b");
    auto record = recordOf(
        Remover(parts()).remove(home / "cache", RemovalMethod::permanent(), EvidenceLevel::strong, log, finder));
    EXPECT_FALSE(entryExists(home / "cache"));
    EXPECT_EQ(record.method, "permanent");
    EXPECT_FALSE(record.trashedURL);
    EXPECT_EQ(record.logicalBytes, 1);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{record});
}

TEST_F(RemoverTest, AnUnreadableEntryCountsAsOneUnreadableFile) {
    folder.write("home/cache/readable", "readable");
    folder.write("home/cache/secret", "secret");
    auto p = parts();
    auto reader = std::make_shared<UnreadableEntry>("secret");
    p.measure = [this, reader](const fs::path& path) { return RemovalMeasurement::of(path, home, reader); };
    LogCapture lines;
    auto record =
        recordOf(Remover(p).remove(home / "cache", RemovalMethod::permanent(), EvidenceLevel::strong, log, finder));
    EXPECT_EQ(record.unreadableFiles, 1);
    EXPECT_FALSE(entryExists(home / "cache"));
    bool noted = false;
    for (const auto& entry : lines.entries("removal")) {
        const auto& line = entry.message;
        noted = noted || line == "measured 1 unreadable entries under <private>; recorded size is a lower bound";
    }
    EXPECT_TRUE(noted);
}

TEST_F(RemoverTest, AnUnwritableLogLeavesThePathRemovedAndSaysSo) {
    folder.write("log", "a file where the log folder should be");
    auto item = folder.write("home/cache/file", "data");
    LogCapture lines;
    auto outcome = Remover(parts()).remove(item, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
    const auto* notWritten = outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(notWritten, nullptr);
    EXPECT_EQ(notWritten->record.path, item.native());
    EXPECT_EQ(notWritten->record.method, "permanent");
    EXPECT_FALSE(notWritten->logFailure.value_or("").empty());
    EXPECT_TRUE(notWritten->logError);
    EXPECT_FALSE(notWritten->left);
    EXPECT_EQ(outcome.notLoggedDescription(),
              item.native() + " was removed, but the removal could not be written to the removal log.");
    EXPECT_FALSE(entryExists(item));
    bool noted = false;
    for (const auto& entry : lines.entries("removal")) {
        const auto& line = entry.message;
        noted = noted || line.starts_with("removal record not written for <private>: <private>");
    }
    EXPECT_TRUE(noted);
}

TEST_F(RemoverTest, ProtectedPathsAreRefusedWhateverTheMethod) {
    for (const auto& method : {RemovalMethod::trash(), RemovalMethod::permanent(), RemovalMethod::finderTrash()}) {
        for (const fs::path& path : {fs::path("/"), home, home.parent_path(), fs::path("/usr"), fs::path("/etc")}) {
            expectThrows<RemovalError>(
                [&] { Remover(parts()).remove(path, method, EvidenceLevel::certain, log, finder); },
                [&](const RemovalError& error) {
                    EXPECT_EQ(error.kind(), RemovalError::Kind::refused) << path;
                    EXPECT_NE(error.description().find("never removed"), std::string::npos);
                });
        }
    }
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_TRUE(logged().empty());
}

// A folder "cache" holding two files and a folder on another device (a
// mounted file system the deletion never enters).
class PartialDeletionTest : public RemoverTest {
protected:
    fs::path cache = home / "cache";
    fs::path mount = cache / "mnt";
    std::int64_t goneAllocated = 0;

    void SetUp() override {
        auto other = folder.write("home/cache/other", std::string(10000, 'o'));
        auto more = folder.write("home/cache/sub/more", std::string(2000, 'm'));
        folder.write("home/cache/mnt/data", std::string(3000, 'd'));
        // The files and the folder "sub" go; "cache" stays with the mount.
        for (const auto& file : {other, more, cache / "sub"}) {
            struct stat status {};
            ASSERT_EQ(::lstat(file.c_str(), &status), 0);
            goneAllocated += status.st_blocks * 512;
        }
        calls->adjustStatus = [mount = mount](const fs::path& path, EntryStatus& status) {
            if (path == mount || path.native().starts_with(mount.native() + "/")) {
                status.device += 3;
            }
        };
    }
};

TEST_F(PartialDeletionTest, WhatWentIsLoggedWithTheBytesActuallyFreed) {
    auto outcome = Remover(parts()).remove(cache, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
    const auto* partial = outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(partial, nullptr);
    ASSERT_TRUE(partial->left);
    EXPECT_EQ(partial->record.path, cache.native());
    EXPECT_EQ(partial->record.method, "permanent");
    // The mounted file system's 3000 bytes stay and are not counted.
    EXPECT_EQ(partial->record.logicalBytes, 12000);
    EXPECT_EQ(partial->record.allocatedBytes, goneAllocated);
    EXPECT_EQ(partial->record.unreadableFiles, 0);
    EXPECT_FALSE(partial->logFailure);
    EXPECT_NE(partial->left->find("another file system is mounted there"), std::string::npos);
    EXPECT_NE(partial->left->find(mount.native()), std::string::npos);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{partial->record});
    EXPECT_TRUE(entryExists(mount / "data"));
    EXPECT_FALSE(entryExists(cache / "other"));
    EXPECT_FALSE(entryExists(cache / "sub"));
}

TEST_F(PartialDeletionTest, AnUnwritableLogIsReportedWithWhatWasLeft) {
    folder.write("log", "a file where the log folder should be");
    auto outcome = Remover(parts()).remove(cache, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
    const auto* partial = outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(partial, nullptr);
    ASSERT_TRUE(partial->left);
    EXPECT_EQ(partial->record.logicalBytes, 12000);
    EXPECT_NE(partial->logFailure.value_or(""), "");
    EXPECT_TRUE(partial->logError);
    EXPECT_NE(partial->left->find(mount.native()), std::string::npos);
    EXPECT_FALSE(entryExists(cache / "other"));
    EXPECT_TRUE(entryExists(mount / "data"));
}

TEST_F(PartialDeletionTest, WhatIsLeftThatCannotBeMeasuredClaimsNothingFreed) {
    auto p = parts();
    int measurements = 0;
    p.measure = [this, &measurements](const fs::path& path) {
        if (++measurements == 2) {
            throw FileMeasurementError::statFailed(path.native(), EACCES);
        }
        return RemovalMeasurement::of(path, home);
    };
    auto outcome = Remover(p).remove(cache, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
    const auto* partial = outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(partial, nullptr);
    ASSERT_TRUE(partial->left);
    EXPECT_EQ(partial->record.logicalBytes, 0);
    EXPECT_EQ(partial->record.allocatedBytes, 0);
    // A lower bound.
    EXPECT_EQ(partial->record.unreadableFiles, 1);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{partial->record});
}

TEST_F(PartialDeletionTest, WhatVanishedMeanwhileIsNotClaimed) {
    // Another program removes the rest of the folder while this deletion is
    // left with the mount: only what this deletion removed is claimed.
    auto p = parts();
    int measurements = 0;
    p.measure = [this, &measurements](const fs::path& path) {
        if (++measurements == 2) {
            fs::remove_all(cache);
        }
        return RemovalMeasurement::of(path, home);
    };
    auto outcome = Remover(p).remove(cache, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
    const auto* partial = outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(partial, nullptr);
    ASSERT_TRUE(partial->left);
    EXPECT_EQ(partial->record.logicalBytes, 12000);
    EXPECT_EQ(partial->record.allocatedBytes, goneAllocated);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{partial->record});
}

TEST_F(RemoverTest, TheRecordReturnedIsTheRecordLogged) {
    // A name that is not UTF-8 is logged with replacement characters; the
    // record handed back says the same.
    auto item = folder.write(std::string("home/caf\xe9"), "data");
    for (const auto& method : {RemovalMethod::permanent(), RemovalMethod::trash()}) {
        folder.write(std::string("home/caf\xe9"), "data");
        auto record = recordOf(Remover(parts()).remove(item, method, EvidenceLevel::strong, log, finder));
        EXPECT_EQ(logged().back(), record);
        EXPECT_NE(record.path, item.native());
    }
}

TEST_F(PartialDeletionTest, AMountPointIsRefusedWhateverTheMethodAndLogsNothing) {
    // The mount point itself, also when named with a trailing slash.
    for (const auto& method : {RemovalMethod::permanent(), RemovalMethod::trash()}) {
        for (const auto& path : {mount, fs::path(mount.native() + "/")}) {
            expectThrows<RemovalError>(
                [&] { Remover(parts()).remove(path, method, EvidenceLevel::strong, log, finder); },
                [&](const RemovalError& error) {
                    ASSERT_EQ(error.kind(), RemovalError::Kind::refused) << path;
                    EXPECT_EQ(error.refusal()->reason, RemovalRefusal::Reason::mountPoint);
                });
        }
    }
    EXPECT_TRUE(entryExists(mount / "data"));
    EXPECT_TRUE(entryExists(cache / "other"));
    EXPECT_FALSE(entryExists(folder / "share/Trash"));
    EXPECT_TRUE(logged().empty());
}

TEST_F(PartialDeletionTest, APathLeftWholeThrowsItsDeletionErrorAndLogsNothing) {
    calls->beforeUnlink = [this](const fs::path& path) { return path == cache / "other" ? -EPERM : 0; };
    expectThrows<DeletionError>(
        [&] {
            Remover(parts()).remove(cache / "other", RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
        },
        [&](const DeletionError& error) { EXPECT_TRUE(error.leftWhole()); });
    EXPECT_TRUE(entryExists(cache / "other"));
    EXPECT_TRUE(logged().empty());
}

TEST_F(RemoverTest, AFolderEmptiedButNotItselfRemovedIsLoggedForWhatWent) {
    // Everything below goes; only the folder's own removal fails (say,
    // something was put into it meanwhile). Its contents are gone all the same.
    auto emptied = home / "emptied";
    folder.write("home/emptied/a", std::string(4000, 'a'));
    folder.write("home/emptied/b/c", std::string(1000, 'c'));
    calls->beforeUnlink = [emptied](const fs::path& path) { return path == emptied ? -ENOTEMPTY : 0; };
    auto outcome = Remover(parts()).remove(emptied, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder);
    const auto* partial = outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(partial, nullptr);
    ASSERT_TRUE(partial->left);
    EXPECT_EQ(partial->record.logicalBytes, 5000);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{partial->record});
    EXPECT_TRUE(fs::is_directory(emptied));
    EXPECT_FALSE(entryExists(emptied / "a"));
}

TEST_F(RemoverTest, ALinkNamedWithATrailingSlashIsMeasuredAndRemovedAsTheLink) {
    // A trailing slash makes a status call follow a link: the record would
    // carry the size of what the link points to, which stays.
    auto target = folder.write("elsewhere/big.bin", std::string(100000, 'x')).parent_path();
    for (const auto& method : {RemovalMethod::trash(), RemovalMethod::permanent()}) {
        auto link = home / "link";
        fs::create_directory_symlink(target, link);
        auto record =
            recordOf(Remover(parts()).remove(link.native() + "/", method, EvidenceLevel::strong, log, finder));
        EXPECT_FALSE(entryExists(link));
        EXPECT_EQ(record.path, link.native() + "/");
        EXPECT_EQ(record.logicalBytes, static_cast<std::int64_t>(target.native().size()));
        EXPECT_TRUE(entryExists(target / "big.bin"));
    }
}

TEST_F(RemoverTest, AFolderAboveReplacedByALinkWhileMeasuringLeavesEverythingAlone) {
    // The measurement of a large folder takes long; a folder above the path
    // that becomes a link meanwhile must not lead the removal elsewhere.
    auto systemRoot = folder.folder("root");
    auto victim = folder.write("victim/cache/precious", "precious").parent_path().parent_path();
    folder.write("root/Library/precious", "precious");
    struct Case {
        fs::path linkTarget;
        fs::path planned;
        RemovalError::Kind kind;
    };
    const Case cases[] = {
        {victim, home / "project/cache", RemovalError::Kind::changed},
        {systemRoot, home / "project/Library", RemovalError::Kind::refused},
    };
    for (const auto& method : {RemovalMethod::trash(), RemovalMethod::permanent()}) {
        for (const auto& c : cases) {
            fs::remove_all(home / "project");
            fs::remove_all(home / "project-moved");
            folder.write(fs::relative(c.planned / "file", folder.path()).native(), "planned");
            auto p = parts();
            p.guard = RemovalGuard(home, systemRoot);
            p.measure = [&](const fs::path& path) {
                auto measured = RemovalMeasurement::of(path, home);
                fs::rename(home / "project", home / "project-moved");
                fs::create_directory_symlink(c.linkTarget, home / "project");
                return measured;
            };
            expectThrows<RemovalError>(
                [&] { Remover(p).remove(c.planned, method, EvidenceLevel::strong, log, finder); },
                [&](const RemovalError& error) { EXPECT_EQ(error.kind(), c.kind) << c.planned; });
            EXPECT_TRUE(entryExists(victim / "cache/precious"));
            EXPECT_TRUE(entryExists(systemRoot / "Library/precious"));
            EXPECT_TRUE(entryExists(home / "project-moved" / c.planned.filename() / "file"));
        }
    }
    EXPECT_TRUE(logged().empty());
}

TEST_F(RemoverTest, TwoRecordsOfOneSecondCarryTheSameTimestamp) {
    auto a = folder.write("home/a", "a");
    auto b = folder.write("home/b", "b");
    auto p = parts();
    int calls_ = 0;
    p.now = [&calls_] {
        return std::chrono::system_clock::from_time_t(1709294400) + std::chrono::milliseconds(100 + 800 * calls_++);
    };
    auto first = recordOf(Remover(p).remove(a, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder));
    auto second = recordOf(Remover(p).remove(b, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder));
    EXPECT_EQ(first.timestamp, second.timestamp);
}

} // namespace

// A subfolder exchanged out of the tree after the measurement (moved
// elsewhere, an empty one left in its place) is not freed by the deletion:
// the record of the complete deletion claims only the files it unlinked.
TEST_F(RemoverTest, RemovalScopeACompleteDeletionClaimsOnlyWhatItUnlinked) {
    const auto cache = folder.folder("home/cache");
    folder.write("home/cache/kept.bin", std::string(4096, 'k'));
    folder.write("home/cache/sub/one.bin", std::string(20000, 's'));
    folder.write("home/cache/sub/two.bin", std::string(8000, 't'));
    const auto elsewhere = folder.folder("elsewhere");
    auto p = parts();
    // What the deletion unlinks: kept.bin, the empty "sub" and "cache".
    std::int64_t unlinked = 0;
    p.beforeAct = [&](const fs::path&) {
        fs::rename(cache / "sub", elsewhere / "sub");
        fs::create_directory(cache / "sub");
        for (const auto& place : {cache / "kept.bin", cache / "sub", cache}) {
            struct stat status {};
            ASSERT_EQ(::lstat(place.c_str(), &status), 0);
            unlinked += status.st_blocks * 512;
        }
    };
    auto record = recordOf(Remover(p).remove(cache, RemovalMethod::permanent(), EvidenceLevel::strong, log, finder));

    EXPECT_FALSE(entryExists(cache));
    EXPECT_TRUE(entryExists(elsewhere / "sub/one.bin"));
    struct stat kept {};
    ASSERT_EQ(::lstat((elsewhere / "sub/one.bin").c_str(), &kept), 0);
    EXPECT_EQ(record.logicalBytes, 4096);
    EXPECT_EQ(record.allocatedBytes, unlinked);
    EXPECT_LT(record.allocatedBytes, static_cast<std::int64_t>(kept.st_blocks) * 512);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{record});
}

// A Trash move and the later emptying of that item are one place, however
// each named the data folder: the records keep the real places their texts
// spelled through a link, and the totals and the day count the bytes once.
TEST_F(RemoverTest, BelongsToItAnEmptiedTrashMoveCountsOnceWhereverTheDataFolderWasNamedThrough) {
    struct Case {
        const char* name;
        bool movedThroughLink;
        bool emptiedThroughLink;
    };
    const Case cases[] = {
        {"moved through a link, emptied under the plain name", true, false},
        {"moved under the plain name, emptied through a link", false, true},
        {"both through the link", true, true},
        {"both under the plain name", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder here;
        const auto real = fs::canonical(here.folder("share"));
        fs::create_directory_symlink(real, here / "share-link");
        const fs::path link = here / "share-link";
        RemovalLog caseLog(here / "log", DayFormatter::shared(), systemClock());
        auto item = here.write("home/cache/big.bin", std::string(30000, 'x'));

        auto p = parts();
        p.guard = RemovalGuard(here / "home", "/");
        auto trash = std::make_shared<const Trash>(
            c.movedThroughLink ? link : real, ::getuid(), [](const fs::path&) { return std::nullopt; }, calls,
            [] { return removalTime; });
        p.moveToTrash = [trash](const VerifiedEntry& entry) -> std::optional<fs::path> {
            return trash->moveToTrash(entry);
        };
        auto moved = recordOf(Remover(p).remove(item, RemovalMethod::trash(), EvidenceLevel::strong, caseLog, finder));
        ASSERT_TRUE(moved.trashedURL);
        EXPECT_EQ(moved.trashedRealPath, c.movedThroughLink ? (real / "Trash/files/big.bin").native() : "");

        const fs::path emptied = (c.emptiedThroughLink ? link : real) / "Trash/files/big.bin";
        auto deleted = recordOf(Remover(p).remove(emptied, ScanIdentityProbe::examine(emptied),
                                                  RemovalMethod::permanent(), EvidenceLevel::strong, caseLog, finder));
        EXPECT_EQ(deleted.path, emptied.native());
        EXPECT_EQ(deleted.realPath, c.emptiedThroughLink ? (real / "Trash/files/big.bin").native() : "");
        EXPECT_FALSE(entryExists(emptied));

        const auto days = caseLog.history(RemovalLog::allDays);
        ASSERT_EQ(days.size(), 1u);
        ASSERT_EQ(days[0].records, (std::vector<RemovalRecord>{moved, deleted})) << "both records read back";
        const auto totals = caseLog.totals(removalTime, Calendar::current());
        EXPECT_EQ(totals.itemCount, 1);
        EXPECT_EQ(totals.bytes, moved.allocatedBytes);
        EXPECT_EQ(CountedRemovals(days).of(days[0]), (CountedRemovals::Figures{moved.allocatedBytes, 1}));
    }
}
