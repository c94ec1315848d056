#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {

// A shallow listing of one folder, as the AI residue module reads folders:
// entries in the order the system gives them, or the error that stopped it.
// Nothing is followed or examined; a FIFO or device fails at once.
struct FolderListing {
    std::vector<std::filesystem::path> entries{};
    // 0 when the folder was listed; otherwise the error number.
    int errnoValue = 0;

    bool succeeded() const { return errnoValue == 0; }
    // The system's message for the error.
    std::string errorDescription() const;

    // Hidden entries (names beginning with ".") are left out when
    // `includesHidden` is false. With `followsLink` false a symbolic link is
    // not listed (it fails with ENOTDIR), so a walk below a folder never
    // leaves it through a link.
    static FolderListing of(const std::filesystem::path& folder, bool includesHidden = true, bool followsLink = true);
};

// Whether something exists at the path, a final symbolic link followed (a
// dangling link does not count).
bool somethingExists(const std::filesystem::path& path);

// Whether the path itself (not followed) is a folder.
bool isRealFolder(const std::filesystem::path& path);

} // namespace duruzivoza
