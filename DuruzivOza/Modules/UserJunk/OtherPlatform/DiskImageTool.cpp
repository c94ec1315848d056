/*
 * Asks the disk-image tool for its attached images in two steps: paths() runs the command and owns
 * all logging, parse() only interprets the text. Each way to fail passes through one logFailure()
 * call and ends in absent, which callers must keep apart from an empty set.
 */
#include "Modules/UserJunk/OtherPlatform/DiskImageTool.h"

#include "Services/Commands/CommandError.h"
#include "Support/CleanerLog.h"
#include "Support/PathIdentity.h"
#include "Support/PropertyList.h"

#include <exception>

namespace duruzivoza::DiskImageTool {

namespace fs = std::filesystem;
using Paths = AttachedDiskImages::Paths;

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
    // This pass runs to its end before anything is collected, so a malformed entry late in the
    // array cannot leave a partial result.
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
    if (!output.succeeded()) {
        logFailure();
        return std::nullopt;
    }
    // parse() is silent, so its failure is logged here.
    auto found = parse(output.standardOutput);
    if (!found) {
        logFailure();
    }
    return found;
}

} // namespace duruzivoza::DiskImageTool
