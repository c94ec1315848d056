#pragma once

#include "Modules/Cache/CacheCleaner.h"
#include "Modules/Cache/CacheFakes.h"
#include "Modules/Cache/OtherPlatform/LibraryCacheCleaner.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>

namespace duruzivoza::test {

// A cache cleaner over a home, a system root and two temporary folders in a
// test folder, with a fixed clock and injected claims; every volume is the
// home. The other platform's one adds its library places and a scripted
// simulator tool (absent unless told).
struct CacheFixture {
    using Date = std::chrono::system_clock::time_point;

    TemporaryFolder folder;
    std::filesystem::path home = folder.folder("home");
    std::filesystem::path systemRoot = folder.folder("root");
    std::filesystem::path temporary = folder.folder("tmp");
    std::vector<std::filesystem::path> temporaryDirectories{temporary};
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    Date now = std::chrono::system_clock::now();
    std::vector<std::filesystem::path> claimed;
    std::vector<std::filesystem::path> ownFolders;
    TemporaryThresholds thresholds = TemporaryThresholds::default_();
    bool scansProtectedFolders = false;
    std::optional<std::string> customDerivedData;

    CacheCleaner cleaner() const {
        CacheCleanerSeams seams;
        seams.claimedPaths = [claims = claimed] { return claims; };
        seams.applicationFolders = ownFolders;
        seams.volumeOf = [volume = home](const std::filesystem::path&) { return volume; };
        return CacheCleaner(
            home, systemRoot, temporaryDirectories, thresholds, scansProtectedFolders, [at = now] { return at; },
            std::move(seams));
    }

    // The same over the other platform's library places, build products and
    // simulator tool.
    LibraryCacheCleaner libraryCleaner() const {
        auto custom = customDerivedData;
        return LibraryCacheCleaner(cleaner(), systemRoot,
                                   DerivedDataDiscovery(home, [custom](const std::string&) { return custom; }),
                                   SimulatorInventory(runner));
    }

    // Sets the entry's own modification date (not following a link).
    void date(const std::filesystem::path& path, Date when) const {
        auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(since / 1'000'000'000);
        times[0].tv_nsec = static_cast<long>(since % 1'000'000'000);
        times[1] = times[0];
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
};

} // namespace duruzivoza::test
