#pragma once

#include "Model/CleanupLocation.h"

#include <filesystem>
#include <vector>

namespace duruzivoza {

// The other platform's two fixed mail places: the attachments its mail
// application saved, and its mail storage (shown, never removed). The
// user-junk module takes them through UserJunkSeams::mailPlaces.
class UserJunkCatalogue {
public:
    explicit UserJunkCatalogue(std::filesystem::path homeDirectory);

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path mailDownloadsDirectory() const;
    std::filesystem::path mailStorageDirectory() const;

    // The mail downloads row, then the mail storage row.
    std::vector<CleanupLocation> locations() const;

private:
    std::filesystem::path home_;
};

} // namespace duruzivoza
