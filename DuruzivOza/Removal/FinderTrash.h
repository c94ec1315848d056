#pragma once

#include "Removal/FinderTrashError.h"
#include "Removal/Trash.h"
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
// part of the script text.
//
// Where there is no Finder (this system), the live route
// (Live::finderTrash()) moves the item through the desktop Trash instead,
// which reports the new place the same way.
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

    // Through the desktop Trash.
    static FinderTrash throughTrash(std::shared_ptr<const Trash> trash);

    // Moves the item and answers its place in the Trash (a folder's place
    // ends with a slash), or nothing when none was reported. Throws
    // FinderTrashError when the script tool ran and failed, and passes on the
    // command runner's own errors (CommandError::launchFailed) and the
    // desktop Trash's (TrashError) unchanged.
    std::optional<std::filesystem::path> move(const std::filesystem::path& url) const;
    // Moves an entry verified just before: through the desktop Trash, with
    // one rename from its open parent; through Finder, by its place with the
    // links above it resolved (a script can only name a path).
    std::optional<std::filesystem::path> move(const VerifiedEntry& entry) const;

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
    FinderTrash(std::shared_ptr<const CommandRunning> commands, std::shared_ptr<const Trash> trash)
        : commands_(std::move(commands)), trash_(std::move(trash)) {}

    std::shared_ptr<const CommandRunning> commands_;
    std::shared_ptr<const Trash> trash_;
};

} // namespace duruzivoza
