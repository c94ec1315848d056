#include "Model/Finding.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::optional<std::string_view> labelKey(FindingStanding standing) {
    switch (standing) {
    case FindingStanding::signed_:
        return "security.standing.signed";
    case FindingStanding::unvouched:
        return "security.standing.unvouched";
    case FindingStanding::suspicious:
        return "security.standing.suspicious";
    case FindingStanding::withdrawn:
        return "security.standing.withdrawn";
    case FindingStanding::notChecked:
        return "security.standing.not_checked";
    case FindingStanding::stated:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> label(FindingStanding standing) {
    if (auto key = labelKey(standing)) {
        return L(*key);
    }
    return std::nullopt;
}

FindingStanding standingOf(const ApplicationFinding& finding, const ProgramSignature& signature) {
    if (signature.kind() == ProgramSignature::Kind::gated) {
        return FindingStanding::notChecked;
    }
    switch (finding.kind()) {
    case ApplicationFinding::Kind::notarisationRevoked:
        return FindingStanding::withdrawn;
    case ApplicationFinding::Kind::notarisationAbsent:
    case ApplicationFinding::Kind::none:
        return FindingStanding::signed_;
    case ApplicationFinding::Kind::signatureBroken:
    case ApplicationFinding::Kind::contentsAltered:
    case ApplicationFinding::Kind::contentsMissing:
    case ApplicationFinding::Kind::unsigned_:
    case ApplicationFinding::Kind::anonymous:
    case ApplicationFinding::Kind::unreadable:
        return FindingStanding::unvouched;
    }
    return FindingStanding::unvouched;
}

FindingStanding standingOf(const ProgramSignature& signature, const BehaviourAssessment& assessment) {
    if (assessment.isSuspicious()) {
        return FindingStanding::suspicious;
    }
    switch (signature.kind()) {
    case ProgramSignature::Kind::identified:
    case ProgramSignature::Kind::apple:
        return FindingStanding::signed_;
    case ProgramSignature::Kind::gated:
        return FindingStanding::notChecked;
    case ProgramSignature::Kind::broken:
    case ProgramSignature::Kind::unreadable:
    case ProgramSignature::Kind::adHoc:
    case ProgramSignature::Kind::unsigned_:
    case ProgramSignature::Kind::script:
    case ProgramSignature::Kind::missing:
        return FindingStanding::unvouched;
    }
    return FindingStanding::unvouched;
}

} // namespace duruzivoza
