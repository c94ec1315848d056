#pragma once

#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/OtherPlatform/BundleFolders.h"
#include "Modules/Uninstaller/OtherPlatform/SystemTraces.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza::test {

// A machine in a temporary folder: a home with its Library and a system root
// with its Applications folder.
struct UninstallerMachine {
    TemporaryFolder folder;
    std::filesystem::path home = folder.folder("home");
    std::filesystem::path root = folder.folder("root");
    std::filesystem::path apps = folder.folder("root/Applications");
    std::filesystem::path support = folder.folder("home/Library/Application Support");
    RunningStatus running = RunningStatus::notRunning();
    std::vector<KeychainEntry> keychain{};
    bool useLiveProcesses = false;
    // The other platform's records of extensions, plug-ins and job files.
    bool readsSystemTraces = true;

    UninstallerCleaner cleaner(std::vector<std::filesystem::path> targets,
                               std::map<std::string, std::vector<std::string>> remembered = {},
                               std::vector<std::filesystem::path> copies = {},
                               std::optional<std::vector<std::filesystem::path>> directories = std::nullopt) const {
        UninstallerSeams seams;
        if (!useLiveProcesses) {
            seams.runningStatus = [status = running](const std::filesystem::path&) { return status; };
        }
        seams.volumeOf = [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); };
        BundleFolders::install(seams, CodeSigning::live());
        if (readsSystemTraces) {
            SystemTraces::install(seams, home, root, true);
        }
        return UninstallerCleaner(std::move(targets), home, root, std::move(directories),
                                  KeychainInventory([entries = keychain] { return entries; }), true,
                                  std::move(remembered), std::move(copies), {}, seams);
    }

    // A bundle in the system's Applications folder.
    std::filesystem::path install(const std::string& name, const std::string& identifier) const {
        return writeBundle(folder, "root/Applications/" + name + ".app", identifier);
    }
};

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
