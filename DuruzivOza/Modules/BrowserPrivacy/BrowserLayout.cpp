#include "Modules/BrowserPrivacy/BrowserLayout.h"

#include "Modules/BrowserPrivacy/LinuxBrowserPlaces.h"

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

using Paths = std::vector<fs::path>;

void append(Paths& to, const Paths& more) { to.insert(to.end(), more.begin(), more.end()); }

Paths joined(std::initializer_list<Paths> parts) {
    Paths all;
    for (const auto& part : parts) {
        append(all, part);
    }
    return all;
}

Paths under(const fs::path& folder, std::initializer_list<const char*> names) {
    Paths paths;
    for (const char* name : names) {
        paths.push_back(folder / name);
    }
    return paths;
}

} // namespace

Paths BrowserLayout::database(const fs::path& store) {
    Paths files{store};
    for (const char* suffix : {"-journal", "-wal", "-shm", "-lock"}) {
        auto file = store;
        file += suffix;
        files.push_back(std::move(file));
    }
    return files;
}

Paths BrowserLayout::inProfiles(const std::vector<std::string>& names) const {
    Paths paths;
    for (const auto& profile : profiles) {
        for (const auto& name : names) {
            paths.push_back(profile.supportURL / name);
        }
    }
    return paths;
}

Paths BrowserLayout::inProfiles(std::initializer_list<const char*> names) const {
    return inProfiles(std::vector<std::string>(names.begin(), names.end()));
}

Paths BrowserLayout::inDataFolders(std::initializer_list<const char*> names) const {
    Paths paths;
    for (const auto& folder : browser.dataDirectories()) {
        append(paths, under(folder, names));
    }
    return paths;
}

Paths BrowserLayout::inCaches(std::initializer_list<const char*> names) const {
    Paths paths;
    for (const auto& profile : profiles) {
        for (const char* name : names) {
            paths.push_back(profile.cacheURL / name);
        }
    }
    return paths;
}

Paths BrowserLayout::inProfileDatabases(const std::vector<std::string>& names) const {
    Paths paths;
    for (const auto& profile : profiles) {
        for (const auto& name : names) {
            append(paths, database(profile.supportURL / name));
        }
    }
    return paths;
}

Paths BrowserLayout::inProfileDatabases(std::initializer_list<const char*> names) const {
    return inProfileDatabases(std::vector<std::string>(names.begin(), names.end()));
}

Paths BrowserLayout::candidates(BrowserDataKind kind) const {
    switch (browser.engine) {
    case BrowserEngine::chromium:
        return chromium(kind);
    case BrowserEngine::webKit:
        return webKit(kind);
    case BrowserEngine::gecko:
        return gecko(kind);
    }
    return {};
}

Paths BrowserLayout::chromium(BrowserDataKind kind) const {
    Paths paths;
    switch (kind) {
    case BrowserDataKind::httpCache:
        paths = joined({inCaches({"Cache", "Code Cache"}),
                        inProfiles({"GPUCache", "DawnGraphiteCache", "DawnWebGPUCache", "GrShaderCache", "ShaderCache",
                                    "blob_storage"}),
                        inDataFolders({"GrShaderCache", "ShaderCache", "GraphiteDawnCache", "GPUPersistentCache"})});
        break;
    case BrowserDataKind::serviceWorkers:
        paths = inProfiles({"Service Worker"});
        break;
    case BrowserDataKind::icons:
        paths = inProfileDatabases({"Favicons"});
        break;
    case BrowserDataKind::cookies:
        paths = inProfileDatabases({"Cookies"});
        break;
    case BrowserDataKind::history:
        paths = joined({inProfileDatabases({"History", "Top Sites", "Shortcuts", "Network Action Predictor"}),
                        inProfiles({"Visited Links", "History Provider Cache"})});
        break;
    case BrowserDataKind::bounceTracking:
        paths = inProfileDatabases({"DIPS"});
        break;
    case BrowserDataKind::siteStorage:
        paths = inProfiles({"Local Storage", "IndexedDB", "File System", "WebStorage", "databases"});
        break;
    case BrowserDataKind::sessions:
        paths = inProfiles({"Sessions", "Session Storage"});
        break;
    case BrowserDataKind::passwords:
        paths = inProfileDatabases({"Login Data", "Login Data For Account"});
        break;
    case BrowserDataKind::autofill:
        paths = joined({inProfileDatabases({"Web Data", "Account Web Data"}), inProfiles({"AutofillStrikeDatabase"})});
        break;
    case BrowserDataKind::bookmarks:
        paths = inProfiles({"Bookmarks", "Bookmarks.bak"});
        break;
    case BrowserDataKind::settings:
        paths = joined({inProfiles({"Preferences", "Secure Preferences"}), inDataFolders({"Local State"})});
        break;
    case BrowserDataKind::extensions:
        paths = joined({inProfiles({"Extensions", "Local Extension Settings", "Extension State", "Extension Rules",
                                    "Extension Scripts"}),
                        inProfileDatabases({"Extension Cookies"})});
        break;
    case BrowserDataKind::wallet:
        if (browser.carriesCryptoWallet()) {
            paths = inProfiles({"BraveWallet"});
        }
        break;
    case BrowserDataKind::onDeviceModel:
        if (browser.carriesOnDeviceModel()) {
            paths = inDataFolders({"OptGuideOnDeviceModel", "OptGuideOnDeviceClassifierModel"});
        }
        break;
    case BrowserDataKind::trackingProtection:
        break;
    }
    // The places current builds here use besides those above.
    if (browser.isCounterpart) {
        append(paths, inProfiles(LinuxBrowserPlaces::chromiumEntries(kind)));
        append(paths, inProfileDatabases(LinuxBrowserPlaces::chromiumDatabases(kind)));
    }
    return paths;
}

Paths BrowserLayout::webKit(BrowserDataKind kind) const {
    if (!browser.containerDirectory) {
        return {};
    }
    const fs::path& s = browser.supportDirectory;
    const fs::path& c = browser.cacheDirectory;
    const fs::path& k = *browser.containerDirectory;
    const fs::path w = k / "WebKit/WebsiteData";
    switch (kind) {
    case BrowserDataKind::httpCache:
        return {c / "WebKit/NetworkCache", c / browser.containerIdentifier,
                k / "HTTPStorages" / browser.containerIdentifier};
    case BrowserDataKind::serviceWorkers:
        return {c / "WebKit/CacheStorage", w / "ServiceWorkers"};
    case BrowserDataKind::icons:
        return under(
            s, {"Favicon Cache", "Touch Icons Cache", "Template Icons", "Link Presentation Icons", "Metadata Cache"});
    case BrowserDataKind::cookies:
        return {k / "Cookies/Cookies.binarycookies"};
    case BrowserDataKind::history:
        return joined({database(s / "History.db"), {s / "HistoryIndex.sq3"}});
    case BrowserDataKind::siteStorage:
        return {w / "LocalStorage", w / "IndexedDB", s / "LocalStorage", s / "Databases"};
    case BrowserDataKind::sessions:
        return joined({under(s, {"RecentlyClosedTabs.plist", "LastSession.plist"}), database(s / "SafariTabs.db")});
    case BrowserDataKind::autofill:
        return joined(
            {{s / "Form Values"}, database(s / "AutoFillCorrections.db"), database(s / "CloudAutoFillCorrections.db")});
    case BrowserDataKind::bookmarks:
        return under(s, {"Bookmarks.plist", "AutomaticBookmarksBackup.html"});
    case BrowserDataKind::settings:
        return joined({database(s / "PerSitePreferences.db"),
                       under(s, {"SitesAllowedToAutoplay.plist", "PerSiteZoomPreferences.plist"})});
    case BrowserDataKind::trackingProtection:
        return {w / "ResourceLoadStatistics"};
    case BrowserDataKind::bounceTracking:
    case BrowserDataKind::passwords:
    case BrowserDataKind::extensions:
    case BrowserDataKind::wallet:
    case BrowserDataKind::onDeviceModel:
        return {};
    }
    return {};
}

Paths BrowserLayout::gecko(BrowserDataKind kind) const {
    switch (kind) {
    case BrowserDataKind::httpCache: {
        Paths paths;
        for (const auto& profile : profiles) {
            paths.push_back(profile.cacheURL / "cache2");
            paths.push_back(profile.cacheURL / "startupCache");
            paths.push_back(profile.supportURL / "startupCache");
        }
        return paths;
    }
    case BrowserDataKind::icons:
        return inProfileDatabases({"favicons.sqlite"});
    case BrowserDataKind::cookies:
        return inProfileDatabases({"cookies.sqlite"});
    case BrowserDataKind::history:
        return inProfileDatabases({"places.sqlite"});
    case BrowserDataKind::siteStorage:
        return joined({inProfiles({"storage", "ls-archive.sqlite"}), inProfileDatabases({"webappsstore.sqlite"})});
    case BrowserDataKind::sessions:
        return inProfiles({"sessionstore-backups", "sessionstore.jsonlz4", "recovery.jsonlz4"});
    case BrowserDataKind::passwords:
        return joined({inProfiles({"logins.json", "logins-backup.json"}), inProfileDatabases({"key4.db"})});
    case BrowserDataKind::autofill:
        return joined({inProfileDatabases({"formhistory.sqlite"}), inProfiles({"autofill-profiles.json"})});
    case BrowserDataKind::settings:
        return joined({inProfiles({"prefs.js"}), inProfileDatabases({"permissions.sqlite", "content-prefs.sqlite"})});
    case BrowserDataKind::extensions:
        return inProfiles({"extensions", "extension-store", "extension-settings.json", "extension-preferences.json"});
    case BrowserDataKind::serviceWorkers:
    case BrowserDataKind::bounceTracking:
    case BrowserDataKind::bookmarks:
    case BrowserDataKind::wallet:
    case BrowserDataKind::onDeviceModel:
    case BrowserDataKind::trackingProtection:
        return {};
    }
    return {};
}

std::vector<BrowserLayout::CountedStore> BrowserLayout::countable(BrowserDataKind kind) const {
    std::vector<std::pair<std::string, std::string>> stores;
    if (browser.engine == BrowserEngine::chromium && kind == BrowserDataKind::passwords) {
        stores.push_back({"Login Data", "logins"});
    } else if (browser.engine == BrowserEngine::chromium && kind == BrowserDataKind::cookies) {
        stores.push_back({"Cookies", "cookies"});
        if (browser.isCounterpart) {
            for (const auto& store : LinuxBrowserPlaces::chromiumCountedStores(kind)) {
                stores.push_back({store.file, store.table});
            }
        }
    } else if (browser.engine == BrowserEngine::gecko && kind == BrowserDataKind::cookies) {
        stores.push_back({"cookies.sqlite", "moz_cookies"});
    }
    std::vector<CountedStore> counted;
    for (const auto& profile : profiles) {
        for (const auto& [file, table] : stores) {
            counted.push_back({profile.supportURL / file, table});
        }
    }
    return counted;
}

} // namespace duruzivoza
