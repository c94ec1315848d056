#include "Model/RiskTier.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string_view labelKey(RiskTier tier) {
    switch (tier) {
    case RiskTier::on:
        return "risk.on";
    case RiskTier::off:
        return "risk.off";
    case RiskTier::locked:
        return "risk.locked";
    case RiskTier::info:
        return "risk.info";
    }
    return "risk.info";
}

std::string label(RiskTier tier) { return L(labelKey(tier)); }

} // namespace duruzivoza
