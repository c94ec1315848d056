#pragma once

#include "Services/LinuxApplications/LinuxApplication.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// One audio plug-in a host finds in a plug-in folder: a file (a LADSPA or
// VST library, a CLAP file) or a folder (an LV2 or VST3 bundle, a maker's
// folder of VST libraries).
struct LinuxAudioPlugIn {
    std::filesystem::path url;
    // The plug-in folder it lies in.
    std::filesystem::path folder;
    // "ladspa", "lv2", "vst", "vst3" or "clap".
    std::string format;
    // In a folder of the whole machine (usr/local/lib/...), not the user's.
    bool isSystemWide = false;

    // The file name without the format's extension (".so", ".lv2", ".vst3",
    // ".clap"): what the plug-in is matched by.
    std::string name() const;

    friend bool operator==(const LinuxAudioPlugIn&, const LinuxAudioPlugIn&) = default;
};

// The audio plug-ins no package installed: the machine's folders
// usr/local/lib/{ladspa,lv2,vst,vst3,clap} under the system root, and the
// user's ~/.ladspa, ~/.lv2, ~/.vst, ~/.vst3 and ~/.clap. Reads folder
// listings only; nothing is opened or followed.
namespace LinuxAudioPlugIns {

// The folders with their format: the machine's first, then the user's.
std::vector<std::pair<std::filesystem::path, std::string>> folders(const std::filesystem::path& home,
                                                                   const std::filesystem::path& systemRoot);

// The visible entries of the folders, each folder's in name order. A folder
// that is missing, a link or cannot be listed gives nothing. Never throws.
std::vector<LinuxAudioPlugIn> read(const std::filesystem::path& home, const std::filesystem::path& systemRoot);

// The plug-ins that belong to `application` (ComponentNameMatch by the
// plug-in's name), in the order given.
std::vector<LinuxAudioPlugIn> of(const std::vector<LinuxAudioPlugIn>& plugIns, const LinuxApplication& application);

} // namespace LinuxAudioPlugIns
} // namespace duruzivoza
