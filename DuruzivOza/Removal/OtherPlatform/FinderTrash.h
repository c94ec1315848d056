#pragma once

#include "Removal/OtherPlatform/FinderTrashError.h"
#include "Removal/TrashRoute.h"
#include "Services/Commands/CommandRunning.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Moves an item to the Trash by asking Finder, through the system's script
// tool with a short script that deletes the item and reports where it now
// lies. The item's path reaches the script only as its argument, never as
// part of the script text. A model of another platform's route, built and
// tested with a fake runner; the live route (Live::trashRoute()) moves the
// item through the desktop Trash instead.
class FinderTrash {
public:
    static inline const std::filesystem::path osascript{"/usr/bin/osascript"};
    static constexpr std::array<std::string_view, 7> scriptLines{
        "on run argv",
        "set bundleAlias to (POSIX file (item 1 of argv)) as alias",
        "with timeout of 600 seconds",
        "tell application \"Finder\" to set movedItem to delete bundleAlias",
        "end timeout",
        "tell application \"Finder\" to return POSIX path of (movedItem as alias)",
        "end run",
    };

    // Through Finder, with the given command runner.
    explicit FinderTrash(std::shared_ptr<const CommandRunning> commands);

    // Moves the item and answers its place in the Trash (a folder's place
    // ends with a slash), or nothing when none was reported. Throws
    // FinderTrashError when the script tool ran and failed, and passes on the
    // command runner's own errors (CommandError::launchFailed) unchanged.
    std::optional<std::filesystem::path> move(const std::filesystem::path& url) const;

    // The removal's route through this script.
    TrashRoute route() const;

    // The fifteen arguments: "-e" and a line, for each script line, then the
    // item's plain path.
    static std::vector<std::string> arguments(const std::filesystem::path& url);

    // The error the tool's standard error stands for: -128 cancelled, -1743
    // not allowed, anything else failed with the trimmed message.
    static FinderTrashError error(std::string_view standardError);

    // The decimal number between the last "(" and a ")" that ends the
    // message, if any.
    static std::optional<std::int64_t> code(std::string_view message);

    const std::shared_ptr<const CommandRunning>& commands() const { return commands_; }

private:
    std::shared_ptr<const CommandRunning> commands_;
};

} // namespace duruzivoza
