/*
 * Finds the files behind loop devices by reading sysfs, and returns their canonical paths as a
 * set. The answer is all or nothing: one failure other than an unbound device discards what was
 * gathered, so a partial set never passes for a full one. An empty set means that no backing file
 * was found.
 */
#include "Modules/UserJunk/AttachedDiskImages.h"

#include "Platform/RegularFile.h"
#include "Services/AITools/FolderListing.h"
#include "Support/CleanerLog.h"
#include "Support/PathIdentity.h"

#include <cerrno>

namespace duruzivoza::AttachedDiskImages {

namespace fs = std::filesystem;

std::optional<Paths> loopBackingFiles(const fs::path& sysfsRoot) {
    auto devices = FolderListing::of(sysfsRoot / "block");
    if (!devices.succeeded()) {
        CleanerLog::measurement().error("loop devices could not be listed: %{public}s", {devices.errorDescription()});
        return std::nullopt;
    }
    Paths paths;
    for (const auto& device : devices.entries) {
        if (!device.filename().native().starts_with("loop")) {
            continue;
        }
        // Only a bound device has its "loop" folder.
        auto reading = RegularFile::readTellingError(device / "loop" / "backing_file",
                                                     {.maxBytes = 64 * 1024, .oversize = RegularFile::Oversize::fail});
        if (!reading.contents) {
            // These two codes mean that the device has no backing file entry, so it is skipped;
            // any other failure leaves the answer unknown.
            if (reading.posixCode == ENOENT || reading.posixCode == ENOTDIR) {
                continue;
            }
            CleanerLog::measurement().error("the backing file of %{public}s could not be read",
                                            {device.filename().native()});
            return std::nullopt;
        }
        std::string text = std::move(*reading.contents);
        // The line end that sysfs adds would otherwise become part of the path.
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (!text.empty()) {
            paths.insert(PathIdentity::canonical(fs::path(text)));
        }
    }
    return paths;
}

std::optional<Paths> live() { return loopBackingFiles(); }

} // namespace duruzivoza::AttachedDiskImages
