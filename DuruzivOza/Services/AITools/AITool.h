#pragma once

#include "Services/AITools/AIToolHome.h"
#include "Services/AITools/ToolPresenceRule.h"

#include <string>
#include <vector>

namespace duruzivoza {

// One AI tool the residue module knows: its stable id (part of row ids), its
// display name, how to tell whether it is installed, and its places in the
// order they are examined. Two tools with the same id are the same tool.
struct AITool {
    std::string id{};
    std::string name{};
    ToolPresenceRule presence{};
    std::vector<AIToolHome> homes{};

    friend bool operator==(const AITool&, const AITool&) = default;
};

} // namespace duruzivoza
