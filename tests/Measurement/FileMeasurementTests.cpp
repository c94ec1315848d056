/*
 * Checks how FileMeasurement turns a stat record into FileFacts, and how it reports a path it
 * cannot examine. The first tests pass records made by hand, so sizes, block counts and flags can
 * take values a real file system would rarely give. The later ones make real files, a FIFO and a
 * link in a temporary folder and go through the path overload, which throws FileMeasurementError
 * with the path and errno value on failure.
 */
#include "Measurement/FileMeasurement.h"
#include "Measurement/FileMeasurementError.h"
#include "Support/Localization.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

using namespace duruzivoza;

namespace {

struct stat record(mode_t type, off_t size, blkcnt_t blocks, nlink_t links = 1) {
    struct stat result {};
    result.st_mode = type | 0644;
    result.st_size = size;
    result.st_blocks = blocks;
    result.st_nlink = links;
    result.st_dev = 42;
    result.st_ino = 7;
    return result;
}

// Writes the head, then lengthens the file without writing, so the rest is a hole. A length below
// the head's size would cut the head off. The ASSERT macros need a void function, and a failure in
// one ends only this helper.
void makeSparseFile(const std::filesystem::path& path, off_t length, std::string_view head) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    if (!head.empty()) {
        ASSERT_EQ(::write(descriptor, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    }
    ASSERT_EQ(::ftruncate(descriptor, length), 0);
    // Some file systems assign blocks only when data is written back, so without this the block
    // count read later might not yet include the head.
    ASSERT_EQ(::fsync(descriptor), 0);
    ::close(descriptor);
}

} // namespace

TEST(FileFactsFromRecord, SparseRuleAndTypeFlags) {
    constexpr off_t mebibyte = 1 << 20;
    struct Case {
        const char* name;
        struct stat input;
        std::uint32_t flags;
        bool sparse, dataless, regular, directory, link;
    };
    // A regular file counts as sparse when it holds fewer bytes than its length: 8 blocks are 4096
    // bytes, less than 1048576. The compressed and dataless flags each rule that out. The
    // directory and the link are longer than their zero blocks and still not sparse, as the rule
    // is for regular files.
    const Case cases[] = {
        {"1 MiB long, 4 KiB held", record(S_IFREG, mebibyte, 8), 0, true, false, true, false, false},
        {"compressed", record(S_IFREG, mebibyte, 8), FileMeasurement::compressedFlag, false, false, true, false, false},
        {"dataless, no blocks", record(S_IFREG, mebibyte, 0), FileMeasurement::datalessFlag, false, true, true, false,
         false},
        {"dataless with blocks", record(S_IFREG, 4096, 8), FileMeasurement::datalessFlag, false, true, true, false,
         false},
        {"0 bytes, 0 blocks", record(S_IFREG, 0, 0), 0, false, false, true, false, false},
        {"fully allocated", record(S_IFREG, 4096, 8), 0, false, false, true, false, false},
        {"more held than long", record(S_IFREG, 10, 8), 0, false, false, true, false, false},
        {"directory", record(S_IFDIR, 4096, 0), 0, false, false, false, true, false},
        {"symbolic link", record(S_IFLNK, 20, 0), 0, false, false, false, false, true},
        {"FIFO", record(S_IFIFO, 0, 0), 0, false, false, false, false, false},
        {"socket", record(S_IFSOCK, 0, 0), 0, false, false, false, false, false},
        {"character device", record(S_IFCHR, 0, 0), 0, false, false, false, false, false},
        {"block device", record(S_IFBLK, 0, 0), 0, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        FileFacts facts = FileMeasurement::facts(c.input, c.flags);
        EXPECT_EQ(facts.isSparse, c.sparse) << c.name;
        EXPECT_EQ(facts.isDataless, c.dataless) << c.name;
        EXPECT_EQ(facts.isRegularFile, c.regular) << c.name;
        EXPECT_EQ(facts.isDirectory, c.directory) << c.name;
        EXPECT_EQ(facts.isSymbolicLink, c.link) << c.name;
        EXPECT_EQ(facts.logicalBytes, c.input.st_size) << c.name;
        EXPECT_EQ(facts.allocatedBytes, c.input.st_blocks * 512) << c.name;
    }
}

TEST(FileFactsFromRecord, IdentityFieldsKeepTheirWidth) {
    struct stat input = record(S_IFREG, 1, 8, 70000);
    // Linux puts the upper bits of the minor number above bit 31: 1048576 is shifted by 12 to 2 to
    // the power of 32, and major 259 adds 66304, giving 4295033600.
    input.st_dev = makedev(259, 1048576); // a device number far beyond 32 bits
    input.st_ino = 0x1234'5678'9ABC'DEF0ULL;
    FileFacts facts = FileMeasurement::facts(input);
    EXPECT_EQ(facts.device, static_cast<std::uint64_t>(input.st_dev));
    EXPECT_GT(facts.device, 0xFFFF'FFFFULL);
    EXPECT_EQ(facts.inode, 0x1234'5678'9ABC'DEF0ULL);
    // 70000 does not fit in 16 bits; cutting it off would give 4464, a believable but wrong count.
    EXPECT_EQ(facts.linkCount, 65535) << "link counts beyond 16 bits are held at the largest value";

    input.st_nlink = 3;
    EXPECT_EQ(FileMeasurement::facts(input).linkCount, 3);
}

TEST(FileFactsFromRecord, BlockCountsNeverOverflow) {
    // 2 to the power of 62 blocks of 512 bytes are 2 to the power of 71 bytes, beyond the signed
    // 64-bit range, so the result is held at the maximum.
    struct stat input = record(S_IFREG, 1, static_cast<blkcnt_t>(1) << 62);
    EXPECT_EQ(FileMeasurement::facts(input).allocatedBytes, std::numeric_limits<std::int64_t>::max());
}

TEST(FileFactsOfPath, SparseFileMadeWithFtruncate) {
    test::TemporaryFolder folder;
    auto holes = folder / "holes";
    makeSparseFile(holes, 1 << 20, {});
    auto headed = folder / "headed";
    makeSparseFile(headed, 1 << 20, std::string(4096, 'x'));

    FileFacts empty = FileMeasurement::facts(holes);
    EXPECT_TRUE(empty.isRegularFile);
    EXPECT_EQ(empty.logicalBytes, 1 << 20);
    EXPECT_LT(empty.allocatedBytes, empty.logicalBytes);
    EXPECT_TRUE(empty.isSparse);
    EXPECT_FALSE(empty.isDataless);

    FileFacts withData = FileMeasurement::facts(headed);
    EXPECT_EQ(withData.logicalBytes, 1 << 20);
    // How many blocks hold the head is up to the file system, so only a lower bound is checked.
    EXPECT_GE(withData.allocatedBytes, 4096);
    EXPECT_TRUE(withData.isSparse);

    struct stat direct {};
    ASSERT_EQ(::lstat(headed.c_str(), &direct), 0);
    EXPECT_EQ(withData.device, static_cast<std::uint64_t>(direct.st_dev));
    EXPECT_EQ(withData.inode, static_cast<std::uint64_t>(direct.st_ino));
    EXPECT_EQ(withData.linkCount, 1);
}

TEST(FileFactsOfPath, EmptyFileIsNotSparse) {
    test::TemporaryFolder folder;
    FileFacts facts = FileMeasurement::facts(folder.write("empty"));
    EXPECT_TRUE(facts.isRegularFile);
    EXPECT_EQ(facts.logicalBytes, 0);
    EXPECT_EQ(facts.allocatedBytes, 0);
    EXPECT_FALSE(facts.isSparse);
}

// Opening a FIFO for reading would wait for a writer, and none comes here, so the test would hang
// if the facts needed a blocking open.
TEST(FileFactsOfPath, FifoSetsNoTypeFlagAndDoesNotBlock) {
    test::TemporaryFolder folder;
    auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FileFacts facts = FileMeasurement::facts(fifo);
    EXPECT_FALSE(facts.isRegularFile);
    EXPECT_FALSE(facts.isDirectory);
    EXPECT_FALSE(facts.isSymbolicLink);
    EXPECT_FALSE(facts.isSparse);
}

TEST(FileFactsOfPath, SymbolicLinkToFolderIsTheLinkItself) {
    test::TemporaryFolder folder;
    auto target = folder.folder("a folder with a long enough name");
    auto link = folder / "link";
    std::filesystem::create_directory_symlink(target, link);

    FileFacts facts = FileMeasurement::facts(link);
    EXPECT_TRUE(facts.isSymbolicLink);
    EXPECT_FALSE(facts.isDirectory);
    EXPECT_FALSE(facts.isRegularFile);
    // The size of a link is the length of the path stored in it, and the link was made with the
    // target's full path.
    EXPECT_EQ(facts.logicalBytes, static_cast<std::int64_t>(target.native().size()));
    struct stat ofTarget {};
    ASSERT_EQ(::stat(target.c_str(), &ofTarget), 0);
    EXPECT_NE(facts.inode, static_cast<std::uint64_t>(ofTarget.st_ino));
}

TEST(FileFactsOfPath, FailuresCarryPathAndErrorNumber) {
    test::TemporaryFolder folder;
    auto file = folder.write("plain", "x");
    struct Case {
        std::filesystem::path path;
        int expected;
    };
    // The second path goes through a regular file as if it were a folder, which gives ENOTDIR
    // instead of ENOENT.
    const Case cases[] = {
        {folder / "missing", ENOENT},
        {file / "below a file", ENOTDIR},
    };
    for (const auto& c : cases) {
        test::expectThrows<FileMeasurementError>(
            [&] { FileMeasurement::facts(c.path); },
            [&](const FileMeasurementError& error) {
                EXPECT_EQ(error.path(), c.path.native());
                EXPECT_EQ(error.errnoValue(), c.expected);
                EXPECT_EQ(error, FileMeasurementError::statFailed(c.path.native(), c.expected));
            });
    }
}

TEST(FileFactsOfPath, MissingPathDescriptionIsTheStatFailedText) {
    test::TemporaryFolder folder;
    auto missing = folder / "gone";
    test::expectThrows<EngineError>([&] { FileMeasurement::facts(missing); },
                                    [&](const EngineError& error) {
                                        EXPECT_EQ(error.description(),
                                                  L("error.file.stat_failed", missing.string(), ENOENT));
                                        EXPECT_STREQ(error.what(), "FileMeasurementError.statFailed");
                                    });
}

TEST(FileFactsOfPath, DescriptionShowsPathsThatAreNotUtf8) {
    // The byte E9 alone is not valid UTF-8; the description replaces it with U+FFFD, whose UTF-8
    // form is EF BF BD.
    auto error = FileMeasurementError::statFailed(std::string("/tmp/caf\xE9"), ENOENT);
    EXPECT_EQ(error.path(), "/tmp/caf\xE9") << "the path itself is kept byte for byte";
    EXPECT_EQ(error.description(), L("error.file.stat_failed", "/tmp/caf\xEF\xBF\xBD", ENOENT));
}
