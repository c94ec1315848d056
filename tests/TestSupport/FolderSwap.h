#pragma once

#include "Platform/CloneProbe.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace duruzivoza::test {

// Swaps the folder of `member` for a link to `elsewhere` (a folder holding an
// identical copy) while a scan reads the member, and puts it back later: a
// scan of the large-file module arms it when it reads its mount table, swaps
// the folder when the duplicate finder reads the member's clone family, and
// puts it back when the first row's volume is looked up, after the module
// recorded the member's entry and before any check of its rows.
struct FolderSwap {
    std::filesystem::path member;
    std::filesystem::path elsewhere;
    std::mutex mutex;
    bool armed = false;
    bool swapped = false;
    int swaps = 0;

    std::filesystem::path folder() const { return member.parent_path(); }
    std::filesystem::path aside() const { return folder().native() + ".aside"; }

    void arm() {
        std::lock_guard lock(mutex);
        armed = true;
    }
    void swapAt(const std::filesystem::path& read) {
        std::lock_guard lock(mutex);
        if (armed && read == member) {
            armed = false;
            std::filesystem::rename(folder(), aside());
            std::filesystem::create_directory_symlink(elsewhere, folder());
            swapped = true;
            ++swaps;
        }
    }
    void putBack() {
        std::lock_guard lock(mutex);
        if (swapped) {
            std::filesystem::remove(folder());
            std::filesystem::rename(aside(), folder());
            swapped = false;
        }
    }
};

// Answers "unknown" for every file, swapping the folder as it reads the
// member.
class SwappingCloneProbe final : public CloneProbe {
public:
    explicit SwappingCloneProbe(std::shared_ptr<FolderSwap> swap) : swap_(std::move(swap)) {}
    CloneLookup read(const std::filesystem::path& path) const override {
        swap_->swapAt(path);
        return CloneLookup::unknown();
    }

private:
    std::shared_ptr<FolderSwap> swap_;
};

} // namespace duruzivoza::test
