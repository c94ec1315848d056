// A file reveal for views whose tests do not look at what is shown: it shows
// nothing and notes each item and folder it was asked for.
#pragma once

#include "Interface/Frame/FileReveal.h"

#include <filesystem>
#include <vector>

namespace deruzev::test {

struct QuietReveal final : FileReveal {
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> folders;

    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    void showFolder(const std::filesystem::path& folder) override { folders.push_back(folder); }
};

} // namespace deruzev::test
