#include "Services/AITools/AIDirectoryKind.h"

#include "Services/AITools/AIGroup.h"
#include "Support/Localization.h"

namespace duruzivoza {

std::string_view groupID(AIDirectoryKind kind) {
    switch (kind) {
    case AIDirectoryKind::modelWeights:
        return AIGroup::models;
    case AIDirectoryKind::record:
        return AIGroup::records;
    case AIDirectoryKind::cache:
    case AIDirectoryKind::payload:
    case AIDirectoryKind::workspace:
        return AIGroup::tooling;
    }
    return AIGroup::tooling;
}

std::string title(AIDirectoryKind kind, std::string_view toolName) {
    switch (kind) {
    case AIDirectoryKind::modelWeights:
        return L("ai.row.models", toolName);
    case AIDirectoryKind::cache:
        return L("ai.row.cache", toolName);
    case AIDirectoryKind::payload:
        return L("ai.row.payload", toolName);
    case AIDirectoryKind::record:
        return L("ai.row.record", toolName);
    case AIDirectoryKind::workspace:
        return L("ai.row.workspace", toolName);
    }
    return L("ai.row.cache", toolName);
}

std::string warning(AIDirectoryKind kind, std::string_view toolName, bool ownerIsGone) {
    if (ownerIsGone) {
        switch (kind) {
        case AIDirectoryKind::modelWeights:
            return L("ai.gone.warning.models", toolName);
        case AIDirectoryKind::cache:
            return L("ai.gone.warning.cache", toolName);
        case AIDirectoryKind::payload:
            return L("ai.gone.warning.payload", toolName);
        case AIDirectoryKind::record:
            return L("ai.gone.warning.record", toolName);
        case AIDirectoryKind::workspace:
            return L("ai.gone.warning.workspace", toolName);
        }
    }
    switch (kind) {
    case AIDirectoryKind::modelWeights:
        return L("ai.warning.models");
    case AIDirectoryKind::cache:
        return L("ai.warning.cache");
    case AIDirectoryKind::payload:
        return L("ai.warning.payload");
    case AIDirectoryKind::record:
        return L("ai.warning.record");
    case AIDirectoryKind::workspace:
        return L("ai.warning.workspace");
    }
    return L("ai.warning.cache");
}

RiskTier risk(AIDirectoryKind kind, bool ownerIsGone) {
    switch (kind) {
    case AIDirectoryKind::modelWeights:
        return RiskTier::off;
    case AIDirectoryKind::record:
        return RiskTier::locked;
    case AIDirectoryKind::cache:
    case AIDirectoryKind::payload:
    case AIDirectoryKind::workspace:
        return ownerIsGone ? RiskTier::on : RiskTier::off;
    }
    return RiskTier::off;
}

} // namespace duruzivoza
