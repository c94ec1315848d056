// Finding Docker Desktop's disk image and application without the engine.
#include "Modules/Docker/DockerDesktop.h"
#include "Modules/Docker/DockerDiskImageLocator.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>

using namespace duruzivoza;

namespace {

// The desktop edition's places, most recent layout first.
constexpr const char* first = ".docker/desktop/vms/0/data/Docker.raw";
// Tried after the first place, so a file here is measured only when the first place holds none.
constexpr const char* second = ".docker/desktop/vms/0/Docker.raw";

// The measured image; a failed measurement fails the test and gives an empty record.
DockerDiskImage diskImage(const DockerDiskImageMeasurement& measurement) {
    // The pointer is null when the measurement holds an error. A fatal ASSERT cannot be used in a
    // function that returns a value, so the check records the failure and the test goes on with an
    // empty record instead of reading through null.
    const auto* found = std::get_if<DockerDiskImage>(&measurement);
    EXPECT_TRUE(found != nullptr) << "the disk image was not measured";
    return found != nullptr ? *found : DockerDiskImage{};
}

// Empty when the image was measured, so comparing the result with an expected error also fails if
// a size came back instead.
std::optional<DockerDiskImageError> failure(const DockerDiskImageMeasurement& measurement) {
    if (const auto* error = std::get_if<DockerDiskImageError>(&measurement)) {
        return *error;
    }
    return std::nullopt;
}

} // namespace

// Only the paths are compared and no files are made. The order matters because measuring takes the
// first candidate that exists.
TEST(DockerDiskImageLocator, CandidatesLieUnderTheHomeFolderInOrder) {
    const auto locator = DockerDiskImageLocator::desktopEdition("/home/someone");
    const std::vector<std::filesystem::path> expected{std::filesystem::path("/home/someone") / first,
                                                      std::filesystem::path("/home/someone") / second};
    EXPECT_EQ(locator.candidates(), expected);
}

// Only the second candidate exists, so the absent first one has to be passed over. The extra file
// lies one level higher, in vms, which is no candidate, and must not be picked up in its place.
TEST(DockerDiskImageLocator, MeasuresTheFirstCandidateThatExists) {
    test::TemporaryFolder home;
    auto path = home.write(second, std::string(3000, 'x'));
    home.write(".docker/desktop/vms/Docker.raw", "not a place of the image");
    const auto locator = DockerDiskImageLocator::desktopEdition(home.path());

    auto measurement = locator.measure();
    EXPECT_EQ(diskImage(measurement).url, path);
    EXPECT_EQ(diskImage(measurement).logicalBytes, 3000);
    struct stat record {};
    ASSERT_EQ(::lstat(path.c_str(), &record), 0);
    // The allocated size depends on the file system, so it is read back instead of being written
    // as a number. st_blocks counts units of 512 bytes whatever the block size: 3000 bytes stored
    // in one 4096-byte block give 8 units, 4096 bytes.
    EXPECT_EQ(diskImage(measurement).allocatedBytes, static_cast<std::int64_t>(record.st_blocks) * 512);
}

TEST(DockerDiskImageLocator, NothingThereIsNotFound) {
    test::TemporaryFolder home;
    auto measurement = DockerDiskImageLocator::desktopEdition(home.path()).measure();
    EXPECT_EQ(failure(measurement), DockerDiskImageError::notFound());
}

TEST(DockerDiskImageLocator, AnErrorOtherThanAbsenceIsKeptOverNotFound) {
    test::TemporaryFolder home;
    // A file where the first candidate's folder should be: lstat says ENOTDIR.
    home.write(".docker/desktop/vms/0/data", "not a folder");
    // The second candidate is merely absent, and that later answer must not replace the ENOTDIR
    // kept from the first.
    auto measurement = DockerDiskImageLocator::desktopEdition(home.path()).measure();
    EXPECT_EQ(failure(measurement), DockerDiskImageError::unreadable(ENOTDIR));
}

// The measurement runs as another user because the owner can enter the closed folder and root
// passes over permission bits. Only the first candidate's folder may refuse, or the result would
// not show which step was denied.
TEST(DockerDiskImageLocator, PermissionDeniedOnTheFirstCandidateIsUnreadable) {
    test::TemporaryFolder home;
    home.folder(".docker/desktop/vms/0/data");
    // Everything traversable by others except the first candidate's folder.
    for (auto path = home.path() / ".docker/desktop/vms/0";; path = path.parent_path()) {
        // The walk climbs from vms/0 to the temporary folder and opens that one too, as the check
        // for the end comes after the chmod. Setting the mode outright makes the result
        // independent of the umask.
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        if (path == home.path()) {
            break;
        }
    }
    // Mode 0700 leaves search permission to the owner alone. Another user gets EACCES before it
    // can be known that no Docker.raw lies inside, so the image need not be made.
    ASSERT_EQ(::chmod((home / ".docker/desktop/vms/0/data").c_str(), 0700), 0);
    // The folders above the temporary one are left as they are. If one of them lacks the execute
    // bit for others, EACCES would come from there and prove nothing about the candidate, so the
    // test is skipped.
    for (auto parent = home.path().parent_path(); parent != parent.root_path(); parent = parent.parent_path()) {
        struct stat record {};
        if (::stat(parent.c_str(), &record) != 0 || (record.st_mode & S_IXOTH) == 0) {
            GTEST_SKIP() << "the temporary folder's parents are closed to other users";
        }
    }

    // The answer is one string holding the error's kind and its errno, so a single comparison
    // checks both. A measured image answers with a word that cannot equal the expected pair of
    // numbers.
    auto answer = test::runAsNobody([&] {
        auto measurement = DockerDiskImageLocator::desktopEdition(home.path()).measure();
        if (const auto* error = std::get_if<DockerDiskImageError>(&measurement)) {
            return std::to_string(static_cast<int>(error->kind())) + " " + std::to_string(error->errnoValue());
        }
        return std::string("measured");
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534 here; permission denial not exercised";
    }
    EXPECT_EQ(*answer,
              std::to_string(static_cast<int>(DockerDiskImageError::Kind::unreadable)) + " " + std::to_string(EACCES));
}

TEST(DockerDiskImageLocator, ASparseImageReportsBothSizesAsMeasured) {
    test::TemporaryFolder home;
    auto path = home.write(first);
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, 64 * 1024 * 1024), 0);
    // One byte at offset 0 leaves the length at 64 MiB and gives the file a little real storage.
    // The rest stays a hole, so the allocated size is below the logical one on file systems with
    // sparse files.
    ASSERT_EQ(::pwrite(descriptor, "x", 1, 0), 1);
    ::close(descriptor);

    auto measurement = DockerDiskImageLocator::desktopEdition(home.path()).measure();
    EXPECT_EQ(diskImage(measurement).logicalBytes, 64 * 1024 * 1024);
    EXPECT_LT(diskImage(measurement).allocatedBytes, diskImage(measurement).logicalBytes);
}

TEST(DockerDiskImageLocator, ASymbolicLinkIsMeasuredAsItself) {
    test::TemporaryFolder home;
    auto target = home.write("elsewhere/Docker.raw", std::string(100000, 'x'));
    auto link = home.folder(".docker/desktop/vms/0") / "Docker.raw";
    std::filesystem::create_symlink(target, link);

    auto measurement = DockerDiskImageLocator::desktopEdition(home.path()).measure();
    EXPECT_EQ(diskImage(measurement).url, link);
    // A symbolic link's own size is the byte length of the path it holds. A target path of 40
    // bytes gives 40, while following the link would give 100000.
    EXPECT_EQ(diskImage(measurement).logicalBytes, static_cast<std::int64_t>(target.native().size()));
}

// Each row lists the paths that exist and the one that must win: Applications under the root, then
// the data volume under the root, then the home folder. The last row has the application outside
// the given root, where it must not be found.
TEST(DockerDesktop, ApplicationPathsAreTriedInOrderUnderTheSystemRootAndHome) {
    struct Case {
        std::set<std::string> present;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"/root/Applications/Docker.app", "/root/System/Volumes/Data/Applications/Docker.app",
          "/home/u/Applications/Docker.app"},
         "/root/Applications/Docker.app"},
        {{"/root/System/Volumes/Data/Applications/Docker.app", "/home/u/Applications/Docker.app"},
         "/root/System/Volumes/Data/Applications/Docker.app"},
        {{"/home/u/Applications/Docker.app"}, "/home/u/Applications/Docker.app"},
        {{"/Applications/Docker.app"}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> asked;
        // Stands in for the disk: it answers from the row's set and notes each path it was asked
        // for.
        auto exists = [&](const std::filesystem::path& path) {
            asked.push_back(path.string());
            return testCase.present.count(path.string()) > 0;
        };
        auto found = DockerDesktop::applicationURL(exists, "/home/u", "/root");
        std::optional<std::string> foundText;
        if (found) {
            foundText = found->string();
        }
        EXPECT_EQ(foundText, testCase.expected);
        // There are three places to try, and the search may stop at the first hit, so this is an
        // upper bound and not an exact count.
        EXPECT_LE(asked.size(), 3u);
    }
}

TEST(DockerDesktop, TheLiveTestFollowsLinksAndFindsTheUsersOwnCopy) {
    test::TemporaryFolder root;
    auto home = root.folder("home");
    // The system folder is never made, so only the copy under the home folder can be found in this
    // test.
    EXPECT_EQ(DockerDesktop::applicationURL(DockerDesktop::fileExists, home, root / "system"), std::nullopt);
    // The link itself exists but its target does not. A check that did not follow links would take
    // it for the application.
    std::filesystem::create_directory_symlink(root / "nowhere", root.folder("home/Applications") / "Docker.app");
    EXPECT_EQ(DockerDesktop::applicationURL(DockerDesktop::fileExists, home, root / "system"), std::nullopt)
        << "a dangling link is no application";
    root.folder("home/Applications/Real.app");
    // The dangling link has to go before a real folder can be made under the same name.
    std::filesystem::remove(home / "Applications/Docker.app");
    root.folder("home/Applications/Docker.app/Contents");
    EXPECT_EQ(DockerDesktop::applicationURL(DockerDesktop::fileExists, home, root / "system"),
              home / "Applications/Docker.app");
}
