#include "Modules/Uninstaller/OtherPlatform/AudioPlugInInventory.h"

#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"
#include "Services/AITools/FolderListing.h"

#include <algorithm>

namespace duruzivoza::AudioPlugInInventory {

std::filesystem::path directory(const std::filesystem::path& systemRoot) {
    return systemRoot / "Library/Audio/Plug-Ins/HAL";
}

std::vector<AudioPlugIn> plugIns(const std::filesystem::path& directory, bool readsSignatures,
                                 const CodeSigning& codeSigning) {
    auto listing = FolderListing::of(directory, /*includesHidden=*/false);
    if (!listing.succeeded()) {
        return {};
    }
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [](const std::filesystem::path& a, const std::filesystem::path& b) {
                         return a.filename().string() < b.filename().string();
                     });
    std::vector<AudioPlugIn> result;
    for (const auto& entry : listing.entries) {
        AudioPlugIn plugIn{entry, ApplicationBundleReader::bundleIdentifier(entry), std::nullopt};
        if (readsSignatures) {
            const auto creation = codeSigning.makeStaticCode(entry);
            if (creation.status == CodeSigning::successStatus && creation.code) {
                auto team = codeSigning.teamIdentifier(*creation.code);
                if (team && !team->empty()) {
                    plugIn.teamIdentifier = std::move(team);
                }
            }
        }
        result.push_back(std::move(plugIn));
    }
    return result;
}

} // namespace duruzivoza::AudioPlugInInventory
