#pragma once

#include "Services/Commands/CommandRunning.h"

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

inline constexpr const char* tool = "/usr/bin/hdiutil";

// Runs `hdiutil info -plist` through the runner and reads the images' paths.
// On any failure (the tool does not start or exits non-zero, its output is no
// property list of the expected shape) writes one error line to the
// measurement log and answers absent.
std::optional<Paths> paths(const CommandRunning& runner);

// The image paths of the tool's property-list output: absent when it is not
// a dictionary holding an "images" array of dictionaries. An image without a
// text "image-path" is skipped. Nothing is logged.
std::optional<Paths> parse(std::string_view output);

// The files attached through loop devices: each "<sysfs>/block/loop*/loop/backing_file".
// Absent (with one log line) when the block devices cannot be listed or a
// bound device's backing file cannot be read.
std::optional<Paths> loopBackingFiles(const std::filesystem::path& sysfsRoot = "/sys");

// The live query here: the loop devices' backing files.
std::optional<Paths> live();

} // namespace AttachedDiskImages
} // namespace duruzivoza
