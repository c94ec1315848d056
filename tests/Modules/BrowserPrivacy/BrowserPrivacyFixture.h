#pragma once

#include "Modules/BrowserPrivacy/BrowserPrivacyCleaner.h"
#include "Modules/BrowserPrivacy/OtherPlatform/OtherPlatformBrowsers.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace duruzivoza::test {

// A home folder and a system root in a temporary folder, and the browser
// privacy cleaner over them with fake running and access answers.
struct BrowserMachine {
    TemporaryFolder folder;
    std::filesystem::path home = folder.folder("home");
    std::filesystem::path root = folder.folder("root");
    // Running answers by application path; notRunning when not named.
    std::map<std::string, RunningStatus> running;
    // Denied folders and their error numbers.
    std::map<std::filesystem::path, std::int32_t> denied;

    std::filesystem::path chromeSupport() const { return home / "Library/Application Support/Google/Chrome"; }

    BrowserPrivacyCleaner::Readers readers() const {
        BrowserPrivacyCleaner::Readers readers;
        readers.isRunning = [answers = running](const std::string& path) {
            auto found = answers.find(path);
            return found == answers.end() ? RunningStatus::notRunning() : found->second;
        };
        readers.denial = [refusals = denied](const std::filesystem::path& path) -> std::optional<std::int32_t> {
            auto found = refusals.find(path);
            if (found == refusals.end()) {
                return std::nullopt;
            }
            return found->second;
        };
        readers.linuxFolders = LinuxBrowserPlaces::Folders::inHome(home, root);
        readers.otherBrowsers = OtherPlatformBrowsers::descriptors;
        return readers;
    }

    BrowserPrivacyCleaner cleaner() const {
        return BrowserPrivacyCleaner(
            home, std::vector<std::filesystem::path>{root / "Applications", home / "Applications"}, readers());
    }

    // An application bundle folder under the root's or the home's Applications.
    std::filesystem::path application(const std::string& name, bool inHome = false) const {
        auto bundle = (inHome ? home : root) / "Applications" / (name + ".app");
        std::filesystem::create_directories(bundle / "Contents/MacOS");
        return bundle;
    }

    // A SQLite file with `rows` rows in `table`.
    static void database(const std::filesystem::path& file, const std::string& table, int rows) {
        std::filesystem::create_directories(file.parent_path());
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
        std::string sql = "CREATE TABLE \"" + table + "\"(v);";
        for (int row = 0; row < rows; ++row) {
            sql += "INSERT INTO \"" + table + "\" VALUES (" + std::to_string(row) + ");";
        }
        ASSERT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(connection);
    }
};

inline const CleanupItem* rowWithID(const ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The row with an id; throws (failing the test) when there is none.
inline const CleanupItem& rowOf(const ScanResult& result, const std::string& id) {
    if (const auto* item = rowWithID(result, id)) {
        return *item;
    }
    throw std::runtime_error("no row " + id);
}

inline std::vector<std::string> rowIDs(const ScanResult& result) {
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        ids.push_back(item.id);
    }
    return ids;
}

} // namespace duruzivoza::test
