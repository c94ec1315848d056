#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>

namespace duruzivoza::FilePackage {

// The lower-case extensions of folders the user sees as one document,
// library or bundle. Built once.
const std::unordered_set<std::string>& extensions();

// Whether the last component's extension, lower-cased, is a package
// extension. Reads nothing: the path need not exist or be a folder.
bool isPackage(const std::filesystem::path& path);
bool isPackageName(std::string_view name);

} // namespace duruzivoza::FilePackage
