#include "Modules/Uninstaller/LinuxAudioPlugIns.h"

#include "Modules/Uninstaller/ComponentNameMatch.h"
#include "Services/AITools/FolderListing.h"

#include <algorithm>
#include <array>

namespace duruzivoza {

namespace fs = std::filesystem;

std::string LinuxAudioPlugIn::name() const {
    auto text = url.filename().string();
    for (std::string_view extension : {".so", ".lv2", ".vst3", ".clap"}) {
        if (text.size() > extension.size() && text.ends_with(extension)) {
            text.resize(text.size() - extension.size());
            break;
        }
    }
    return text;
}

namespace LinuxAudioPlugIns {

namespace {

constexpr std::array<std::string_view, 5> formats{"ladspa", "lv2", "vst", "vst3", "clap"};

} // namespace

std::vector<std::pair<fs::path, std::string>> folders(const fs::path& home, const fs::path& systemRoot) {
    std::vector<std::pair<fs::path, std::string>> result;
    for (const auto format : formats) {
        result.emplace_back(systemRoot / "usr/local/lib" / format, std::string(format));
    }
    for (const auto format : formats) {
        result.emplace_back(home / ("." + std::string(format)), std::string(format));
    }
    return result;
}

std::vector<LinuxAudioPlugIn> read(const fs::path& home, const fs::path& systemRoot) {
    std::vector<LinuxAudioPlugIn> plugIns;
    const auto all = folders(home, systemRoot);
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& [folder, format] = all[index];
        auto listing = FolderListing::of(folder, false, false);
        if (!listing.succeeded()) {
            continue;
        }
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
        for (auto& entry : listing.entries) {
            plugIns.push_back({std::move(entry), folder, format, index < formats.size()});
        }
    }
    return plugIns;
}

std::vector<LinuxAudioPlugIn> of(const std::vector<LinuxAudioPlugIn>& plugIns, const LinuxApplication& application) {
    std::vector<LinuxAudioPlugIn> matched;
    std::copy_if(plugIns.begin(), plugIns.end(), std::back_inserter(matched), [&](const LinuxAudioPlugIn& plugIn) {
        return ComponentNameMatch::belongsTo(plugIn.name(), application);
    });
    return matched;
}

} // namespace LinuxAudioPlugIns
} // namespace duruzivoza
