/*
 * Gathers the files behind attached disk images by two independent routes that end in the same set
 * of canonical paths. One runs the disk-image tool and hands its property list to parse(); the
 * other walks the block devices under a sysfs root and reads each loop device's backing file.
 * live() takes the second route. In both, a failure that leaves the answer incomplete yields
 * absent, so an empty set means that the query worked and found nothing.
 */
#include "Modules/UserJunk/OtherPlatform/AttachedDiskImages.h"

#include "Platform/RegularFile.h"
#include "Services/AITools/FolderListing.h"
#include "Services/Commands/CommandError.h"
#include "Support/CleanerLog.h"
#include "Support/PathIdentity.h"
#include "Support/PropertyList.h"

#include <cerrno>
#include <exception>

namespace duruzivoza::AttachedDiskImages {

namespace fs = std::filesystem;

namespace {

void logFailure() { CleanerLog::measurement().error("hdiutil info could not be read", {}); }

} // namespace

std::optional<Paths> parse(std::string_view output) {
    auto root = PropertyList::parse(output);
    if (!root || !root->dictionary()) {
        return std::nullopt;
    }
    const auto* images = root->find("images");
    if (images == nullptr || images->array() == nullptr) {
        return std::nullopt;
    }
    // Checks every entry before collecting any: one that is no dictionary rejects the whole
    // output, while a dictionary without a usable path only drops out below.
    for (const auto& image : *images->array()) {
        if (image.dictionary() == nullptr) {
            return std::nullopt;
        }
    }
    Paths paths;
    for (const auto& image : *images->array()) {
        const auto* path = image.find("image-path");
        if (path != nullptr && path->text() != nullptr) {
            paths.insert(PathIdentity::canonical(fs::path(*path->text())));
        }
    }
    return paths;
}

std::optional<Paths> paths(const CommandRunning& runner) {
    CommandOutput output;
    try {
        output = runner.run(tool, {"info", "-plist"});
    } catch (const std::exception&) {
        logFailure();
        return std::nullopt;
    }
    // A tool that ran but failed is caught here, apart from the exception above, so its output
    // never reaches parse().
    if (!output.succeeded()) {
        logFailure();
        return std::nullopt;
    }
    auto found = parse(output.standardOutput);
    if (!found) {
        logFailure();
    }
    return found;
}

std::optional<Paths> loopBackingFiles(const fs::path& sysfsRoot) {
    auto devices = FolderListing::of(sysfsRoot / "block");
    if (!devices.succeeded()) {
        CleanerLog::measurement().error("loop devices could not be listed: %{public}s", {devices.errorDescription()});
        return std::nullopt;
    }
    Paths paths;
    for (const auto& device : devices.entries) {
        // Of "sda" and "loop0" only the second goes on.
        if (!device.filename().native().starts_with("loop")) {
            continue;
        }
        // Only a bound device has its "loop" folder.
        auto reading = RegularFile::readTellingError(device / "loop" / "backing_file",
                                                     {.maxBytes = 64 * 1024, .oversize = RegularFile::Oversize::fail});
        if (!reading.contents) {
            // These two codes mean there is no backing file to read, so the device is passed over.
            // Any other failure, including a file over 65536 bytes, drops even the paths already
            // gathered, since a partial set would look like a complete one.
            if (reading.posixCode == ENOENT || reading.posixCode == ENOTDIR) {
                continue;
            }
            CleanerLog::measurement().error("the backing file of %{public}s could not be read",
                                            {device.filename().native()});
            return std::nullopt;
        }
        std::string text = std::move(*reading.contents);
        // The newline that ends the sysfs text would otherwise become part of the path:
        // "/a/x.iso\n" has to be compared as "/a/x.iso".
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
