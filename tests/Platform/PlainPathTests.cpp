// What a plain full path is, decided in one place: every check on the way to
// a removal (the folders named from outside, the scan's containment, the
// identity a scan records, the guard, the verified parent folder, the Trash
// and the deletion) asks the same rule, so none of them reads a path another
// one refused, or reaches a place the path does not name.
#include "Measurement/PathContainment.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Platform/FileSystemCalls.h"
#include "Platform/OutsideFolder.h"
#include "Platform/PlainPath.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/RemovalGuard.h"
#include "Removal/Trash.h"
#include "Removal/TrashError.h"
#include "Removal/VerifiedEntry.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using Root = PlainPath::Root;

std::string withNul(std::string_view before, std::string_view after) {
    std::string text(before);
    text.push_back('\0');
    text.append(after);
    return text;
}

} // namespace

TEST(PlainPath, BelongsToItWhatAPlainFullPathIs) {
    struct Case {
        std::string text;
        // The plain form where the root is allowed (a folder), absent when
        // the text is not plain at all.
        std::optional<std::string> folder;
        // The plain form where the root is refused (an entry to act on).
        std::optional<std::string> entry;
    };
    const Case cases[] = {
        {"/home/u/file", "/home/u/file", "/home/u/file"},
        {"/home/u/folder/", "/home/u/folder", "/home/u/folder"},
        {"/home//u///file", "/home/u/file", "/home/u/file"},
        {"//home/u", "/home/u", "/home/u"},
        {"/home/u/..file", "/home/u/..file", "/home/u/..file"},
        {"/home/u/.file", "/home/u/.file", "/home/u/.file"},
        {"/", "/", std::nullopt},
        {"//", "/", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"home/u/file", std::nullopt, std::nullopt},
        {"./file", std::nullopt, std::nullopt},
        {"/home/u/./file", std::nullopt, std::nullopt},
        {"/home/u/../etc", std::nullopt, std::nullopt},
        {"/home/u/..", std::nullopt, std::nullopt},
        {"/home/u/.", std::nullopt, std::nullopt},
        {"/..", std::nullopt, std::nullopt},
        {withNul("/home/u/file", "/x"), std::nullopt, std::nullopt},
        {withNul("/home/u/file", ""), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(PlainPath::text(c.text, Root::allowed), c.folder);
        EXPECT_EQ(PlainPath::text(c.text, Root::refused), c.entry);
        EXPECT_EQ(PlainPath::of(fs::path(c.text), Root::refused),
                  c.entry ? std::optional<fs::path>(*c.entry) : std::nullopt);
    }
    for (const std::string_view name : {"file", "..file", ".hidden", "a b"}) {
        EXPECT_TRUE(PlainPath::isEntryName(name)) << name;
    }
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), withNul("a", "b")}) {
        EXPECT_FALSE(PlainPath::isEntryName(name)) << testing::PrintToString(name);
    }
}

// The cases where the checks on the removal path used to differ: a NUL byte
// (the system calls stop reading there, so "file<NUL>/x" reached "file"),
// a "." or ".." inside the path (taken by the identity probe, the Trash and
// the deletion, refused by the guard), and the root itself. Each check is
// asked on a fresh tree; a path that is not plain is refused by every one of
// them and nothing is touched, a plain one is taken by every one.
TEST(PlainPath, BelongsToItEveryCheckOnTheRemovalPathAsksTheSameRule) {
    struct Case {
        const char* name;
        // The path below the fresh tree's folder.
        std::string below;
        bool plain;
        // Whether the path's folder, as a recorded parent, is plain (absent:
        // it is no folder of the file).
        std::optional<bool> parentPlain;
    };
    const Case cases[] = {
        {"plain", "/home/a/file", true, true},
        {"trailing slash", "/home/a/file/", true, std::nullopt},
        {"repeated slashes", "/home//a/file", true, true},
        {"a NUL byte", withNul("/home/a/file", "/x"), false, false},
        {"a NUL byte at the end", withNul("/home/a/file", ""), false, true},
        {"a .. inside", "/home/a/../a/file", false, false},
        {"a . inside", "/home/./a/file", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path file = folder.write("home/a/file", "keep me");
        folder.write("share/.keep");
        const fs::path home = folder / "home";
        // Spelled from the tree's real place, so that the path's folder is
        // the one a scan records.
        const fs::path path(fs::canonical(folder.path()).native() + c.below);
        const auto calls = FileSystemCalls::shared();

        // The guard.
        const auto refusal = RemovalGuard(home, "/", calls, {}).refusal(path);
        EXPECT_EQ(refusal && refusal->reason == RemovalRefusal::Reason::notPlain, !c.plain);
        // A folder named from outside.
        EXPECT_EQ(OutsideFolder(home).refusal(path.native(), OutsideFolder::Kind::usersOwn) ==
                      OutsideFolder::Refusal::notPlain,
                  !c.plain);
        // The scan's containment in its searched folder.
        const auto verdict = PathContainment(home, nullptr).check(path);
        EXPECT_EQ(verdict, c.plain ? PathContainment::Verdict::inside : PathContainment::Verdict::notBelow)
            << PathContainment::name(verdict);
        // The identity a scan records.
        int error = 0;
        const auto identity = ScanIdentityProbe::examine(path, &error);
        EXPECT_EQ(identity.has_value(), c.plain);
        if (!c.plain) {
            EXPECT_EQ(error, EINVAL);
        }
        // The verified entry, from an identity that names the path.
        ScanIdentity named = *ScanIdentityProbe::examine(file);
        named.path = path;
        VerifiedEntry entry(*calls);
        EXPECT_EQ(VerifiedEntry::open(*calls, named, entry), c.plain ? 0 : -EINVAL);
        // And from an identity whose recorded folder is the path's folder.
        if (c.parentPlain.has_value()) {
            ScanIdentity inParent = *ScanIdentityProbe::examine(file);
            inParent.canonicalParent = path.parent_path();
            VerifiedEntry parentEntry(*calls);
            EXPECT_EQ(VerifiedEntry::open(*calls, inParent, parentEntry), *c.parentPlain ? 0 : -EINVAL);
        }

        // The deletion, then the Trash: a path that is not plain is refused
        // and its file stays; a plain one goes.
        const DeletionReport report = PermanentDeletion(calls).remove(path);
        if (c.plain) {
            EXPECT_TRUE(report.removed);
            EXPECT_FALSE(fs::exists(file));
            folder.write("home/a/file", "keep me");
        } else {
            EXPECT_FALSE(report.removed);
            ASSERT_EQ(report.left.size(), 1u);
            EXPECT_EQ(report.left[0].errnoValue, EINVAL);
            EXPECT_TRUE(fs::exists(file));
        }
        const Trash trash(
            folder / "share", ::getuid(), [&](const fs::path&) { return folder.path(); }, calls, systemClock());
        try {
            trash.moveToTrash(path);
            EXPECT_TRUE(c.plain) << "moved to the Trash";
            EXPECT_FALSE(fs::exists(file));
        } catch (const TrashError& refused) {
            EXPECT_FALSE(c.plain) << refused.description();
            EXPECT_EQ(refused.errnoValue(), EINVAL);
            EXPECT_TRUE(fs::exists(file));
        }
    }
}

// The root is a folder (searched, opened as a parent), never an entry to
// examine or act on.
TEST(PlainPath, BelongsToItTheRootIsAFolderButNeverAnEntry) {
    for (const char* root : {"/", "//", "///"}) {
        SCOPED_TRACE(root);
        const auto refusal = RemovalGuard("/home/nobody-here", "/", FileSystemCalls::shared(), {}).refusal(root);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->reason, RemovalRefusal::Reason::systemRoot);
        EXPECT_EQ(OutsideFolder("/home/nobody-here").refusal(root, OutsideFolder::Kind::usersOwn),
                  OutsideFolder::Refusal::root);
        int error = 0;
        EXPECT_FALSE(ScanIdentityProbe::examine(root, &error));
        EXPECT_EQ(error, EINVAL);
        const int opened = FileSystemCalls::shared()->openFolderWithoutLinks(root);
        EXPECT_GE(opened, 0);
        if (opened >= 0) {
            ::close(opened);
        }
    }
}
