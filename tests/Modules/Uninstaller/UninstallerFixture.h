#pragma once

#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Support/PathIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza::test {

inline const CleanupItem* findRow(const ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The row with the id; an empty row (and a test failure) when there is none.
inline const CleanupItem& rowWith(const ScanResult& result, const std::string& id) {
    static const CleanupItem missing{};
    if (const auto* found = findRow(result, id)) {
        return *found;
    }
    ADD_FAILURE() << "no row " << id;
    return missing;
}

inline std::vector<std::string> rowIDs(const ScanResult& result) {
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        ids.push_back(item.id);
    }
    return ids;
}

inline std::string slugOf(const std::filesystem::path& path) {
    return PathIdentity::slug(InstalledApplications::locationKey(path));
}

} // namespace duruzivoza::test
