#include "Platform/CloneIdentity.h"
#include "Platform/LiveCloneProbe.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <vector>

using namespace duruzivoza;

namespace {

constexpr std::uint32_t sharedExtent = FileExtent::shared;
constexpr std::uint64_t cloneVolume = 77;
constexpr std::uint64_t cloneInode = 1234;

std::uint64_t idOf(const CloneLookup& lookup) { return lookup.identity().value().id; }

LiveCloneProbe::Strategy strategyHere(const std::filesystem::path& path) {
    struct statfs fileSystem {};
    if (::statfs(path.c_str(), &fileSystem) != 0) {
        return LiveCloneProbe::Strategy::unanswerable;
    }
    return LiveCloneProbe::strategy(fileSystem.f_type);
}

} // namespace

TEST(CloneIdentityFromExtents, MapsExtentListsToIdentities) {
    struct Case {
        const char* name;
        std::vector<FileExtent> extents;
        std::int64_t allocated;
        std::optional<std::uint32_t> referenceCount; // absent: unknown
        std::int64_t privateBytes;
    };
    const Case cases[] = {
        {"no extents", {}, 0, 1, 0},
        {"one private extent", {{0, 8192, 4096, FileExtent::last}}, 4096, 1, 4096},
        {"all shared",
         {{0, 8192, 4096, sharedExtent}, {4096, 65536, 4096, sharedExtent | FileExtent::last}},
         8192,
         2,
         0},
        {"partly shared", {{0, 8192, 4096, sharedExtent}, {4096, 65536, 12288, FileExtent::last}}, 16384, 2, 12288},
        {"delayed data is private",
         {{0, 8192, 4096, sharedExtent}, {4096, 0, 4096, FileExtent::unknownLocation | FileExtent::delayedAllocation}},
         8192,
         2,
         4096},
        {"compressed private extents hold at most the allocated bytes",
         {{0, 8192, 131072, FileExtent::encoded}, {131072, 65536, 4096, sharedExtent}},
         36864,
         2,
         36864},
        {"shared extent at an unknown place",
         {{0, 0, 4096, sharedExtent | FileExtent::unknownLocation}},
         4096,
         std::nullopt,
         0},
        {"zero-length shared extent is ignored", {{0, 8192, 0, sharedExtent}, {0, 16384, 4096, 0}}, 4096, 1, 4096},
        {"not cloned uses the allocated size", {{0, 8192, 4096, FileExtent::encoded}}, 1024, 1, 1024},
        {"negative allocated size", {{0, 8192, 4096, sharedExtent}}, -5, 2, 0},
    };
    for (const auto& c : cases) {
        CloneLookup lookup = CloneIdentity::fromExtents(c.extents, cloneVolume, cloneInode, c.allocated);
        if (!c.referenceCount) {
            EXPECT_EQ(lookup, CloneLookup::unknown()) << c.name;
            continue;
        }
        ASSERT_TRUE(lookup.isIdentified()) << c.name;
        EXPECT_EQ(lookup.identity()->referenceCount, *c.referenceCount) << c.name;
        EXPECT_EQ(lookup.identity()->privateBytes, c.privateBytes) << c.name;
        if (*c.referenceCount == 1) {
            EXPECT_EQ(lookup.identity()->id, cloneInode) << c.name;
        }
    }
}

TEST(CloneIdentityFromExtents, FamilyIdFollowsTheFirstSharedExtent) {
    std::vector<FileExtent> original{{0, 1 << 20, 4096, sharedExtent}, {4096, 2 << 20, 4096, sharedExtent}};
    std::vector<FileExtent> fullClone = original;
    std::vector<FileExtent> rewrittenHead{{0, 9 << 20, 4096, 0}, {4096, 2 << 20, 4096, sharedExtent}};
    std::vector<FileExtent> outOfOrder{{4096, 2 << 20, 4096, sharedExtent}, {0, 1 << 20, 4096, sharedExtent}};

    auto id = idOf(CloneIdentity::fromExtents(original, cloneVolume, 1, 8192));
    EXPECT_EQ(idOf(CloneIdentity::fromExtents(fullClone, cloneVolume, 2, 8192)), id) << "clones share the family id";
    EXPECT_EQ(idOf(CloneIdentity::fromExtents(outOfOrder, cloneVolume, 3, 8192)), id) << "file order, not list order";
    EXPECT_NE(idOf(CloneIdentity::fromExtents(rewrittenHead, cloneVolume, 4, 8192)), id);
    EXPECT_NE(idOf(CloneIdentity::fromExtents(original, cloneVolume + 1, 1, 8192)), id)
        << "the same position on another file system is another family";
}

TEST(CloneIdentityFromExtents, TallyOverBatchesEqualsOneList) {
    std::vector<FileExtent> extents{{0, 4096, 4096, 0}, {4096, 1 << 20, 4096, sharedExtent}, {8192, 12288, 8192, 0}};
    ExtentTally tally;
    tally.add(std::span(extents).first(1));
    tally.add(std::span(extents).subspan(1));
    EXPECT_EQ(tally.lookup(cloneVolume, cloneInode, 16384),
              CloneIdentity::fromExtents(extents, cloneVolume, cloneInode, 16384));
}

TEST(LiveCloneProbe, StrategyByFileSystemType) {
    using Strategy = LiveCloneProbe::Strategy;
    struct Case {
        std::int64_t type;
        Strategy expected;
    };
    const Case cases[] = {
        {0xEF53, Strategy::notCloned},                                    // ext4
        {0x01021994, Strategy::notCloned},                                // tmpfs
        {0x9123683E, Strategy::sharedExtents},                            // btrfs
        {static_cast<std::int32_t>(0x9123683E), Strategy::sharedExtents}, // btrfs, as a signed word
        {0x58465342, Strategy::sharedExtents},                            // XFS
        {0x6969, Strategy::unanswerable},                                 // NFS
        {0x65735546, Strategy::unanswerable},                             // FUSE
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiveCloneProbe::strategy(c.type), c.expected) << std::hex << c.type;
    }
}

TEST(LiveCloneProbe, FreshFileHereIsNotCloned) {
    test::TemporaryFolder folder;
    auto file = folder.write("data", std::string(20000, 'd'));
    auto strategy = strategyHere(folder.path());
    CloneLookup lookup = CloneIdentity::read(file);
    if (strategy == LiveCloneProbe::Strategy::unanswerable) {
        EXPECT_EQ(lookup, CloneLookup::unknown());
        GTEST_SKIP() << "the temporary folder's file system cannot answer the clone question";
    }
    struct stat record {};
    ASSERT_EQ(::lstat(file.c_str(), &record), 0);
    ASSERT_TRUE(lookup.isIdentified());
    EXPECT_EQ(lookup.identity()->referenceCount, 1u);
    EXPECT_EQ(lookup.identity()->id, static_cast<std::uint64_t>(record.st_ino));
    EXPECT_EQ(lookup.identity()->privateBytes, static_cast<std::int64_t>(record.st_blocks) * 512);
}

TEST(LiveCloneProbe, LinksFifosAndMissingPaths) {
    test::TemporaryFolder folder;
    auto target = folder.write("target", "abc");
    auto link = folder / "link";
    std::filesystem::create_symlink(target, link);
    auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(CloneIdentity::read(folder / "missing"), CloneLookup::unknown());
    if (strategyHere(folder.path()) == LiveCloneProbe::Strategy::unanswerable) {
        GTEST_SKIP() << "the temporary folder's file system cannot answer the clone question";
    }
    struct stat ofLink {};
    ASSERT_EQ(::lstat(link.c_str(), &ofLink), 0);
    CloneLookup linkLookup = LiveCloneProbe().read(link);
    ASSERT_TRUE(linkLookup.isIdentified());
    EXPECT_EQ(linkLookup.identity()->id, static_cast<std::uint64_t>(ofLink.st_ino)) << "the link, not its target";
    EXPECT_EQ(linkLookup.identity()->referenceCount, 1u);

    CloneLookup fifoLookup = LiveCloneProbe().read(fifo); // must return, not wait for a writer
    ASSERT_TRUE(fifoLookup.isIdentified());
    EXPECT_EQ(fifoLookup.identity()->referenceCount, 1u);
}

TEST(LiveCloneProbe, ExtentMapOfAFileWithHoles) {
    test::TemporaryFolder folder;
    auto path = folder / "holes";
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    std::string block(65536, 'b');
    ASSERT_EQ(::pwrite(descriptor, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    ASSERT_EQ(::pwrite(descriptor, block.data(), block.size(), 4 << 20), static_cast<ssize_t>(block.size()));
    ASSERT_EQ(::fsync(descriptor), 0);

    std::vector<FileExtent> extents;
    bool answered = LiveCloneProbe::mapExtents(descriptor, [&](const FileExtent& e) { extents.push_back(e); });
    ::close(descriptor);
    if (!answered) {
        GTEST_SKIP() << "the temporary folder's file system has no extent map";
    }
    ASSERT_GE(extents.size(), 2u);
    EXPECT_EQ(extents.front().logicalOffset, 0u);
    EXPECT_EQ(extents.back().logicalOffset + extents.back().length, (4u << 20) + 65536u);
    EXPECT_NE(extents.back().flags & FileExtent::last, 0u);
    for (std::size_t index = 1; index < extents.size(); ++index) {
        EXPECT_GE(extents[index].logicalOffset, extents[index - 1].logicalOffset + extents[index - 1].length);
    }
}
