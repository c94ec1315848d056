#pragma once

#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/OtherPlatform/BundleFolders.h"
#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerCleaner.h"
#include "Modules/Uninstaller/OtherPlatform/SystemTraces.h"
#include "Modules/Uninstaller/UninstallerFixture.h"
#include "TestSupport/TemporaryFolder.h"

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

    BundleUninstallerCleaner
    cleaner(std::vector<std::filesystem::path> targets, std::map<std::string, std::vector<std::string>> remembered = {},
            std::vector<std::filesystem::path> copies = {},
            std::optional<std::vector<std::filesystem::path>> directories = std::nullopt) const {
        BundleUninstallerSeams seams;
        if (!useLiveProcesses) {
            seams.runningStatus = [status = running](const std::filesystem::path&) { return status; };
        }
        seams.volumeOf = [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); };
        BundleFolders::install(seams, CodeSigning::live());
        if (readsSystemTraces) {
            SystemTraces::install(seams, home, root, true);
        }
        return BundleUninstallerCleaner(std::move(targets), home, root, std::move(directories),
                                        KeychainInventory([entries = keychain] { return entries; }), true,
                                        std::move(remembered), std::move(copies), {}, seams);
    }

    // A bundle in the system's Applications folder.
    std::filesystem::path install(const std::string& name, const std::string& identifier) const {
        return writeBundle(folder, "root/Applications/" + name + ".app", identifier);
    }
};

} // namespace duruzivoza::test
