#pragma once

#include "Measurement/VolumeGain.h"
#include "Measurement/VolumeProbe.h"
#include "Measurement/VolumeTarget.h"
#include "Platform/VolumeSource.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza::VolumeCapacity {

// Which volume holds a path and how full it is, as `source` reads it.
// Everything is read afresh on every call. A symbolic link belongs to the volume it lies on.

// The mount point of the volume holding the path; absent when the path or the
// mount table cannot be read.
std::optional<std::filesystem::path> volumeURL(const std::filesystem::path& path, const VolumeSource& source);

// The label of that volume; absent when it has none or cannot be read.
std::optional<std::string> volumeName(const std::filesystem::path& path, const VolumeSource& source);

// Free bytes an ordinary user may still fill on the volume holding the path.
// Throws VolumeReadError when the reading fails, VolumeCapacityError when it
// gives no figure.
std::int64_t availableBytes(const std::filesystem::path& path, const VolumeSource& source);

// The volume's total capacity; fails like availableBytes.
std::int64_t totalBytes(const std::filesystem::path& path, const VolumeSource& source);

// Reads the free space of every target, runs the operation once (also when
// there are no targets), reads again and answers one gain per target in
// target order. A target whose first reading failed is not read again; a
// failed reading becomes the gain's failure text. Never throws.
std::vector<VolumeGain> measureGains(const std::vector<VolumeTarget>& targets, const VolumeProbe& probe,
                                     const std::function<void()>& operation);

} // namespace duruzivoza::VolumeCapacity
