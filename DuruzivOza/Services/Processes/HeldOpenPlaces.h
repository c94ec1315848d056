#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// What the current user's running programs hold in the file system: the
// files they have open, their working folders and the files they have mapped
// (a font or shader cache read in place). A folder holding one of them is in
// use. This process itself is left out: its own scan opens files as it goes.
class HeldOpenPlaces {
public:
    // Held path (as the kernel names it: links resolved) -> the program
    // holding it (its short name).
    using Places = std::map<std::string, std::string>;

    HeldOpenPlaces() = default;
    explicit HeldOpenPlaces(Places places) : places_(std::move(places)) {}

    // The current user's processes under `procRoot`; a process that cannot be
    // read, or vanishes meanwhile, is passed over. Nothing when the folder
    // cannot be listed.
    static HeldOpenPlaces read(const std::filesystem::path& procRoot = "/proc");

    // The program holding something at or below `folderKey` (a path with links
    // resolved), the first in path order; none when nothing there is held.
    std::optional<std::string> holderOf(std::string_view folderKey) const;

    const Places& places() const { return places_; }

private:
    Places places_;
};

} // namespace duruzivoza
