#pragma once

#include "Modules/BrowserPrivacy/BrowserDataKind.h"
#include "Modules/BrowserPrivacy/BrowserDescriptor.h"
#include "Modules/BrowserPrivacy/BrowserProfile.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace duruzivoza {

// Where each kind of one browser's data lives, from path names alone: the
// candidates of a kind (which the cleaner keeps when they exist) and the
// SQLite stores whose rows a kind counts. Nothing is opened or listed.
struct BrowserLayout {
    BrowserDescriptor browser{};
    std::vector<BrowserProfile> profiles{};

    struct CountedStore {
        std::filesystem::path url;
        std::string table;
        friend bool operator==(const CountedStore&, const CountedStore&) = default;
    };

    // The candidates of the browser's engine.
    std::vector<std::filesystem::path> candidates(BrowserDataKind kind) const;
    std::vector<std::filesystem::path> chromium(BrowserDataKind kind) const;
    std::vector<std::filesystem::path> webKit(BrowserDataKind kind) const;
    std::vector<std::filesystem::path> gecko(BrowserDataKind kind) const;

    // The stores counted for a kind, profile by profile.
    std::vector<CountedStore> countable(BrowserDataKind kind) const;

    // The names under each profile's data folder, profile by profile.
    std::vector<std::filesystem::path> inProfiles(std::initializer_list<const char*> names) const;
    std::vector<std::filesystem::path> inProfiles(const std::vector<std::string>& names) const;
    // The names under the browser's data folder and each sandbox's.
    std::vector<std::filesystem::path> inDataFolders(std::initializer_list<const char*> names) const;
    // The names under each profile's cache folder.
    std::vector<std::filesystem::path> inCaches(std::initializer_list<const char*> names) const;
    // The database files of the names under each profile's data folder.
    std::vector<std::filesystem::path> inProfileDatabases(std::initializer_list<const char*> names) const;
    std::vector<std::filesystem::path> inProfileDatabases(const std::vector<std::string>& names) const;
    // A store and its companions: the path, then "-journal", "-wal", "-shm"
    // and "-lock" appended to its last component.
    static std::vector<std::filesystem::path> database(const std::filesystem::path& store);
};

} // namespace duruzivoza
