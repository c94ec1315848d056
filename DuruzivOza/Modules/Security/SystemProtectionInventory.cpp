#include "Modules/Security/SystemProtectionInventory.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view rawValue(ProtectionComponent::Kind kind) {
    switch (kind) {
    case ProtectionComponent::Kind::signatures:
        return "signatures";
    case ProtectionComponent::Kind::remediator:
        return "remediator";
    case ProtectionComponent::Kind::removalTool:
        return "removalTool";
    }
    return "signatures";
}

std::string_view rawValue(ProtectionReading::Kind kind) {
    switch (kind) {
    case ProtectionReading::Kind::accessControl:
        return "access-control";
    case ProtectionReading::Kind::lockdown:
        return "lockdown";
    case ProtectionReading::Kind::secureBoot:
        return "secure-boot";
    case ProtectionReading::Kind::signatureDatabases:
        return "signature-databases";
    }
    return "access-control";
}

std::optional<ProtectionComponent::Kind> protectionComponentKind(std::string_view text) {
    for (auto kind : {ProtectionComponent::Kind::signatures, ProtectionComponent::Kind::remediator,
                      ProtectionComponent::Kind::removalTool}) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
