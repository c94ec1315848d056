#pragma once

#include "Platform/CodeSigning.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One plug-in bundle of the audio hardware layer.
struct AudioPlugIn {
    std::filesystem::path url;
    std::optional<std::string> bundleID;
    // Read only when signatures are read.
    std::optional<std::string> teamIdentifier;
    friend bool operator==(const AudioPlugIn&, const AudioPlugIn&) = default;
};

namespace AudioPlugInInventory {

std::filesystem::path directory(const std::filesystem::path& systemRoot);

// Each visible entry of the folder, sorted by name; none when the folder
// cannot be listed.
std::vector<AudioPlugIn> plugIns(const std::filesystem::path& directory, bool readsSignatures,
                                 const CodeSigning& codeSigning);

} // namespace AudioPlugInInventory
} // namespace duruzivoza
