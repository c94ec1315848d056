#pragma once

#include "Services/AITools/AIToolDirectory.h"
#include "Services/AITools/HomeOwnership.h"

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {

// One place of an AI tool: where it is, how it is confirmed to be the tool's,
// and the folders inside it that may be offered, in declaration order.
struct AIToolHome {
    // Relative to the user's home folder, or absolute when `isAbsolute`.
    std::string path{};
    HomeOwnership ownership{};
    std::vector<AIToolDirectory> directories{};
    bool isAbsolute = false;
    // The place lies in a folder every user may write to (the temporary
    // folder): it counts only when it is a real folder, not a link, owned by
    // the current user.
    bool mustBeOwnFolder = false;

    // The absolute path for an absolute place; otherwise `base` (the user's
    // home) with `path` appended as written.
    std::filesystem::path url(const std::filesystem::path& base) const;

    friend bool operator==(const AIToolHome&, const AIToolHome&) = default;
};

} // namespace duruzivoza
