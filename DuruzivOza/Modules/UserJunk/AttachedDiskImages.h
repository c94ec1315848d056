#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace duruzivoza {

// Which disk images the system has attached at this moment, as canonical
// paths (links resolved, standardized), so an installer image in use is not
// offered for removal. Absent when the question could not be answered:
// unknown is not "nothing attached".
namespace AttachedDiskImages {

using Paths = std::set<std::string>;
// The query a user-junk scan makes; thread-safe.
using Query = std::function<std::optional<Paths>()>;

// The files attached through loop devices: each "<sysfs>/block/loop*/loop/backing_file".
// Absent (with one log line) when the block devices cannot be listed or a
// bound device's backing file cannot be read.
std::optional<Paths> loopBackingFiles(const std::filesystem::path& sysfsRoot = "/sys");

// The live query here: the loop devices' backing files.
std::optional<Paths> live();

} // namespace AttachedDiskImages
} // namespace duruzivoza
