#pragma once

#include "Platform/CloneProbe.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace duruzivoza {

// The clone question on Linux. The file system the entry lives on decides how
// it is answered:
// - file systems that cannot share data between files (ext4, tmpfs, FAT ...):
//   not cloned, without asking further;
// - file systems with reflinks (btrfs, XFS, OCFS2, bcachefs, and overlay, which
//   hands the question to the file system below): the file's extent map
//   (FS_IOC_FIEMAP), turned into an identity by ExtentTally;
// - any other file system, or any failed call: unknown.
// Keeps no state; safe to use from any thread.
class LiveCloneProbe final : public CloneProbe {
public:
    enum class Strategy { notCloned, sharedExtents, unanswerable };

    // The strategy for a file system type as statfs reports it (f_type).
    static Strategy strategy(std::int64_t fileSystemType);

    CloneLookup read(const std::filesystem::path& path) const override;

    // False only on file systems whose strategy is notCloned.
    bool volumeMayShareData(const std::filesystem::path& path) const override;

    // Hands every extent of the file open as `descriptor` to `visit`, in file
    // order, in batches of 64 (the file is not synced first). False when the
    // file system refuses the query or its answers make no progress; `visit`
    // may then have seen part of the map.
    static bool mapExtents(int descriptor, const std::function<void(const FileExtent&)>& visit);

    // One shared instance, for constructors' defaults.
    static std::shared_ptr<const CloneProbe> shared();
};

} // namespace duruzivoza
