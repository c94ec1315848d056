#include "Support/DirectoryReadability.h"
#include "Support/FileDates.h"
#include "Support/PathIdentity.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

using namespace duruzivoza;
namespace fs = std::filesystem;

TEST(PathIdentity, LocationKeepsTheLinkCanonicalFollowsIt) {
    test::TemporaryFolder folder;
    auto real = folder.folder("real");
    auto target = folder.write("real/target.txt", "x");
    fs::create_symlink(target, real / "link");
    fs::create_symlink(real, folder / "alias");

    auto throughAlias = folder / "alias" / "link";
    std::string realFolder = fs::canonical(real).string();

    EXPECT_EQ(PathIdentity::location(throughAlias), realFolder + "/link");
    EXPECT_EQ(PathIdentity::canonical(throughAlias), realFolder + "/target.txt");
    EXPECT_EQ(PathIdentity::location(folder / "alias" / "." / "sub" / ".." / "link"), realFolder + "/link");
    EXPECT_EQ(PathIdentity::canonical(folder / "alias" / ""), realFolder);
    // Parts that do not exist are kept as written, standardized.
    EXPECT_EQ(PathIdentity::canonical(folder / "alias" / "missing" / "." / "x"), realFolder + "/missing/x");
    EXPECT_EQ(PathIdentity::location("/"), "/");
}

TEST(DirectoryReadability, AnswersTheErrorOfOpeningForReading) {
    test::TemporaryFolder folder;
    auto file = folder.write("file.txt", "x");
    auto sub = folder.folder("sub");
    EXPECT_EQ(DirectoryReadability::denialCode(file), std::nullopt);
    EXPECT_EQ(DirectoryReadability::denialCode(sub), std::nullopt);
    EXPECT_EQ(DirectoryReadability::denialCode(folder / "missing"), ENOENT);
    EXPECT_EQ(DirectoryReadability::denialCode(file / "below"), ENOTDIR);
}

TEST(DirectoryReadability, AFifoWithoutWriterAnswersAtOnce) {
    test::TemporaryFolder folder;
    auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open would wait here for a writer forever.
    EXPECT_EQ(DirectoryReadability::denialCode(fifo), std::nullopt);
}

TEST(DirectoryReadability, AFolderWithoutReadPermissionIsDenied) {
    test::TemporaryFolder folder;
    auto closed = folder.folder("closed");
    auto open = folder.folder("open");
    ::chmod(closed.c_str(), 0700);
    ::chmod(open.c_str(), 0755);
    if (::geteuid() != 0) {
        ::chmod(closed.c_str(), 0000);
        EXPECT_EQ(DirectoryReadability::denialCode(closed), EACCES);
        return;
    }
    // Root reads everything: ask from a child that has dropped to nobody.
    ::chmod(folder.path().c_str(), 0755);
    auto answer = test::runAsNobody([&] {
        return std::to_string(DirectoryReadability::denialCode(closed).value_or(0)) + " " +
               std::to_string(DirectoryReadability::denialCode(open).value_or(0));
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534 here; permission denial not exercised";
    }
    EXPECT_EQ(*answer, std::to_string(EACCES) + " 0") << "a closed folder is denied, a readable one opens";
}

TEST(FileDates, ModificationDateIsReadAfresh) {
    test::TemporaryFolder folder;
    auto file = folder.write("file.txt", "x");
    timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    auto before = FileDates::modificationDate(file);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(before->time_since_epoch()).count(), 1000000000);

    times[1].tv_sec = 1100000000;
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    auto after = FileDates::modificationDate(file);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(after->time_since_epoch()).count(), 1100000000);

    EXPECT_EQ(FileDates::modificationDate(folder / "missing"), std::nullopt);
    EXPECT_EQ(FileDates::creationDate(folder / "missing"), std::nullopt);
    // Creation dates exist only where the file system records them; when it
    // does, the file was made just now.
    if (auto created = FileDates::creationDate(file)) {
        EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *created), std::chrono::hours(1));
    }
}
