#pragma once

#include "Modules/BrowserPrivacy/BrowserDescriptor.h"
#include "Modules/BrowserPrivacy/BrowserProfile.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One entry of Firefox's profile list ("profiles.ini").
struct GeckoProfileEntry {
    std::string name{};
    std::string path{};
    bool isRelative = true;

    friend bool operator==(const GeckoProfileEntry&, const GeckoProfileEntry&) = default;
};

// Finds a browser's profiles. Reads a folder listing, one marker file per
// profile folder, and Chromium's "Local State" or Firefox's profile list;
// never fails: an empty list means none was found.
class BrowserProfileInventory {
public:
    // The profiles of the data folder, then those of each sandbox folder
    // (BrowserDescriptor::sandboxFolders), each folder's in their order.
    std::vector<BrowserProfile> profiles(const BrowserDescriptor& browser) const;

    std::vector<BrowserProfile> chromiumProfiles(const BrowserDescriptor& browser) const;
    std::vector<BrowserProfile> webKitProfiles(const BrowserDescriptor& browser) const;
    std::vector<BrowserProfile> geckoProfiles(const BrowserDescriptor& browser) const;

    // Display names by profile folder name, from "Local State".
    std::map<std::string, std::string> chromiumProfileNames(const BrowserDescriptor& browser) const;
    // The same from the file's text; empty when it is not the expected JSON.
    static std::map<std::string, std::string> chromiumProfileNames(std::string_view localState);
    // The data folder's children that hold "Preferences", in listing order.
    std::vector<std::filesystem::path> chromiumProfileDirectories(const BrowserDescriptor& browser) const;

    // The [Profile…] sections of a profile list with a "Path", in file order.
    static std::vector<GeckoProfileEntry> geckoProfileEntries(std::string_view profilesIni);

    // Finder order of names: case-insensitive, runs of digits by value.
    static void sortByID(std::vector<BrowserProfile>& profiles);

private:
    // The profiles of the descriptor's own data folder, by its engine.
    std::vector<BrowserProfile> engineProfiles(const BrowserDescriptor& browser) const;
};

} // namespace duruzivoza
