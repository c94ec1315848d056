#pragma once

#include "Model/RawValue.h"
#include "Model/RiskTier.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// What an AI tool's folder holds. It decides the row's group, title, warning
// and risk. allCases() is the order the cleaner walks kinds in.
enum class AIDirectoryKind { modelWeights, cache, payload, record, workspace };

constexpr std::string_view rawValue(AIDirectoryKind kind) {
    switch (kind) {
    case AIDirectoryKind::modelWeights:
        return "modelWeights";
    case AIDirectoryKind::cache:
        return "cache";
    case AIDirectoryKind::payload:
        return "payload";
    case AIDirectoryKind::record:
        return "record";
    case AIDirectoryKind::workspace:
        return "workspace";
    }
    return "cache";
}

constexpr std::array<AIDirectoryKind, 5> allCases(std::type_identity<AIDirectoryKind>) {
    return {AIDirectoryKind::modelWeights, AIDirectoryKind::cache, AIDirectoryKind::payload, AIDirectoryKind::record,
            AIDirectoryKind::workspace};
}

// The kind's own group (never the residue group, which the cleaner uses for
// a tool that is gone).
std::string_view groupID(AIDirectoryKind kind);
// The row title, naming the tool.
std::string title(AIDirectoryKind kind, std::string_view toolName);
// The row warning: naming the tool when it is gone, a general one otherwise.
std::string warning(AIDirectoryKind kind, std::string_view toolName, bool ownerIsGone);
// Model weights are never preselected, records are always locked, and the
// rest is preselected only when its tool is gone.
RiskTier risk(AIDirectoryKind kind, bool ownerIsGone);

} // namespace duruzivoza
