#pragma once

#include "Modules/UserJunk/AttachedDiskImages.h"
#include "Services/Commands/CommandRunning.h"

#include <optional>
#include <string_view>

// The other platform's disk-image tool, asked which images are attached.
namespace duruzivoza::DiskImageTool {

inline constexpr const char* tool = "/usr/bin/hdiutil";

// Runs `hdiutil info -plist` through the runner and reads the images' paths.
// On any failure (the tool does not start or exits non-zero, its output is no
// property list of the expected shape) writes one error line to the
// measurement log and answers absent.
std::optional<AttachedDiskImages::Paths> paths(const CommandRunning& runner);

// The image paths of the tool's property-list output: absent when it is not
// a dictionary holding an "images" array of dictionaries. An image without a
// text "image-path" is skipped. Nothing is logged.
std::optional<AttachedDiskImages::Paths> parse(std::string_view output);

} // namespace duruzivoza::DiskImageTool
