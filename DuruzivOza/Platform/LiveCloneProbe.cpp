#include "Platform/LiveCloneProbe.h"

#include "Platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <limits>

namespace duruzivoza {
namespace {

static_assert(FileExtent::last == FIEMAP_EXTENT_LAST);
static_assert(FileExtent::unknownLocation == FIEMAP_EXTENT_UNKNOWN);
static_assert(FileExtent::delayedAllocation == FIEMAP_EXTENT_DELALLOC);
static_assert(FileExtent::encoded == FIEMAP_EXTENT_ENCODED);
static_assert(FileExtent::dataEncrypted == FIEMAP_EXTENT_DATA_ENCRYPTED);
static_assert(FileExtent::notAligned == FIEMAP_EXTENT_NOT_ALIGNED);
static_assert(FileExtent::dataInline == FIEMAP_EXTENT_DATA_INLINE);
static_assert(FileExtent::dataTail == FIEMAP_EXTENT_DATA_TAIL);
static_assert(FileExtent::unwritten == FIEMAP_EXTENT_UNWRITTEN);
static_assert(FileExtent::merged == FIEMAP_EXTENT_MERGED);
static_assert(FileExtent::shared == FIEMAP_EXTENT_SHARED);

// statfs magic numbers (linux/magic.h and the file systems' own sources).
constexpr std::uint32_t ext4Magic = 0xEF53; // ext2, ext3 and ext4
constexpr std::uint32_t tmpfsMagic = 0x01021994;
constexpr std::uint32_t ramfsMagic = 0x858458F6;
constexpr std::uint32_t msdosMagic = 0x4D44; // FAT and vfat
constexpr std::uint32_t exfatMagic = 0x2011BAB0;
constexpr std::uint32_t ntfsMagic = 0x5346544E;
constexpr std::uint32_t ntfs3Magic = 0x7366746E;
constexpr std::uint32_t isofsMagic = 0x9660;
constexpr std::uint32_t udfMagic = 0x15013346;
constexpr std::uint32_t squashfsMagic = 0x73717368;
constexpr std::uint32_t erofsMagic = 0xE0F5E1E2;
constexpr std::uint32_t cramfsMagic = 0x28CD3D45;
constexpr std::uint32_t romfsMagic = 0x7275;
constexpr std::uint32_t hfsMagic = 0x4244;
constexpr std::uint32_t hfsplusMagic = 0x482B;
constexpr std::uint32_t f2fsMagic = 0xF2F52010;
constexpr std::uint32_t jfsMagic = 0x3153464A;
constexpr std::uint32_t reiserfsMagic = 0x52654973;
constexpr std::uint32_t minixMagic = 0x137F;
constexpr std::uint32_t minix2Magic = 0x2468;
constexpr std::uint32_t minix3Magic = 0x4D5A;
constexpr std::uint32_t procMagic = 0x9FA0;
constexpr std::uint32_t sysfsMagic = 0x62656572;

constexpr std::uint32_t btrfsMagic = 0x9123683E;
constexpr std::uint32_t xfsMagic = 0x58465342;
constexpr std::uint32_t ocfs2Magic = 0x7461636F;
constexpr std::uint32_t bcachefsMagic = 0xCA451A4E;
constexpr std::uint32_t overlayMagic = 0x794C7630;

std::int64_t allocatedBytesOf(const struct stat& record) {
    auto blocks = static_cast<std::int64_t>(record.st_blocks);
    if (blocks <= 0) {
        return 0;
    }
    if (blocks > std::numeric_limits<std::int64_t>::max() / 512) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return blocks * 512;
}

// What keeps extent positions of one file system apart from another's. A btrfs
// file system spans all its subvolumes (each with its own st_dev, and clones
// may cross them), so its own id is used; elsewhere the device.
std::uint64_t volumeKeyOf(int descriptor, std::uint32_t fileSystemType, const struct stat& record) {
    if (fileSystemType == btrfsMagic) {
        btrfs_ioctl_fs_info_args info{};
        if (::ioctl(descriptor, BTRFS_IOC_FS_INFO, &info) == 0) {
            std::uint64_t key = 0;
            for (std::size_t index = 0; index < sizeof(info.fsid); ++index) {
                key = key * 131 + info.fsid[index];
            }
            return key;
        }
    }
    return static_cast<std::uint64_t>(record.st_dev);
}

} // namespace

LiveCloneProbe::Strategy LiveCloneProbe::strategy(std::int64_t fileSystemType) {
    switch (static_cast<std::uint32_t>(fileSystemType)) {
    case ext4Magic:
    case tmpfsMagic:
    case ramfsMagic:
    case msdosMagic:
    case exfatMagic:
    case ntfsMagic:
    case ntfs3Magic:
    case isofsMagic:
    case udfMagic:
    case squashfsMagic:
    case erofsMagic:
    case cramfsMagic:
    case romfsMagic:
    case hfsMagic:
    case hfsplusMagic:
    case f2fsMagic:
    case jfsMagic:
    case reiserfsMagic:
    case minixMagic:
    case minix2Magic:
    case minix3Magic:
    case procMagic:
    case sysfsMagic:
        return Strategy::notCloned;
    case btrfsMagic:
    case xfsMagic:
    case ocfs2Magic:
    case bcachefsMagic:
    case overlayMagic:
        return Strategy::sharedExtents;
    default:
        return Strategy::unanswerable;
    }
}

CloneLookup LiveCloneProbe::read(const std::filesystem::path& path) const {
    // O_PATH opens nothing: a FIFO or device is never touched, a link is itself.
    UniqueDescriptor entry(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.isOpen()) {
        return CloneLookup::unknown();
    }
    struct stat record {};
    struct statfs fileSystem {};
    if (::fstat(entry.get(), &record) != 0 || ::fstatfs(entry.get(), &fileSystem) != 0) {
        return CloneLookup::unknown();
    }
    auto fileSystemType = static_cast<std::uint32_t>(fileSystem.f_type);
    switch (strategy(fileSystem.f_type)) {
    case Strategy::unanswerable:
        return CloneLookup::unknown();
    case Strategy::notCloned:
        return CloneLookup::notCloned(record.st_ino, allocatedBytesOf(record));
    case Strategy::sharedExtents:
        break;
    }
    if (!S_ISREG(record.st_mode)) {
        // Only regular files share data through reflinks.
        return CloneLookup::notCloned(record.st_ino, allocatedBytesOf(record));
    }
    UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || opened.st_dev != record.st_dev ||
        opened.st_ino != record.st_ino) {
        return CloneLookup::unknown();
    }
    ExtentTally tally;
    if (!mapExtents(file.get(), [&tally](const FileExtent& extent) { tally.add(extent); })) {
        return CloneLookup::unknown();
    }
    return tally.lookup(volumeKeyOf(file.get(), fileSystemType, opened), opened.st_ino, allocatedBytesOf(opened));
}

bool LiveCloneProbe::volumeMayShareData(const std::filesystem::path& path) const {
    struct statfs fileSystem {};
    if (::statfs(path.c_str(), &fileSystem) != 0) {
        return true;
    }
    return strategy(fileSystem.f_type) != Strategy::notCloned;
}

bool LiveCloneProbe::mapExtents(int descriptor, const std::function<void(const FileExtent&)>& visit) {
    constexpr std::size_t batch = 64;
    constexpr std::size_t bufferBytes = sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent);
    std::array<std::uint64_t, (bufferBytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t)> buffer{};
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    std::uint64_t start = 0;
    while (true) {
        std::memset(buffer.data(), 0, sizeof(buffer));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = 0;
        map->fm_extent_count = batch;
        if (::ioctl(descriptor, FS_IOC_FIEMAP, map) != 0) {
            return false;
        }
        std::uint32_t mapped = map->fm_mapped_extents;
        if (mapped == 0) {
            return true;
        }
        if (mapped > batch) {
            return false;
        }
        bool sawLast = false;
        for (std::uint32_t index = 0; index < mapped; ++index) {
            const struct fiemap_extent& extent = map->fm_extents[index];
            visit(FileExtent{extent.fe_logical, extent.fe_physical, extent.fe_length, extent.fe_flags});
            sawLast = sawLast || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        if (sawLast) {
            return true;
        }
        const struct fiemap_extent& lastMapped = map->fm_extents[mapped - 1];
        std::uint64_t next = lastMapped.fe_logical + lastMapped.fe_length;
        if (next <= start || next < lastMapped.fe_logical) {
            return false; // no progress, or an answer that wraps around
        }
        if (next >= FIEMAP_MAX_OFFSET) {
            return true;
        }
        start = next;
    }
}

std::shared_ptr<const CloneProbe> LiveCloneProbe::shared() {
    static const auto instance = std::make_shared<const LiveCloneProbe>();
    return instance;
}

} // namespace duruzivoza
