#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace duruzivoza {

// The rows of one child of a caches folder: the child itself, and for a
// versioned family (a folder of "<name>-<version>" entries) its superseded
// versions as a row apart. The caller says what a child's warning is.
namespace CacheChildRows {

using Warning = std::function<std::string(const std::string& name)>;

CleanupLocation child(const std::filesystem::path& child, std::vector<std::filesystem::path> removalPaths,
                      const Warning& warning);

// The family's current versions (and entries of no version) in its own row,
// the older versions in a second; one row when nothing is superseded.
std::vector<CleanupLocation> versionedFamily(const std::filesystem::path& family, const Warning& warning);

// Whether a child's name starts a versioned family.
bool isVersionedFamily(const std::string& name);

} // namespace CacheChildRows

} // namespace duruzivoza
