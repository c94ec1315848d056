/*
 * Reads who signed an application bundle, which team it belongs to and whether its notarisation
 * holds, and words the outcome for display. The probe goes from the cheapest answer to the
 * costliest and returns early with whatever it has, so fields not reached keep their defaults: no
 * team, and notarisation not applicable.
 */
#include "Modules/Security/ApplicationSignature.h"

#include "Modules/Security/SecurityCatalogue.h"
#include "Support/Localization.h"

namespace duruzivoza {

std::string Notarisation::label() const {
    switch (kind_) {
    case Kind::unconfirmed:
        // The unavailable state is stored as an unconfirmed one with a particular status, so it
        // must be picked out before the general text that shows the number.
        if (isUnavailable()) {
            return L("security.notarisation.unavailable");
        }
        return L("security.notarisation.unconfirmed", std::to_string(status_));
    case Kind::notarised:
        return L("security.notarisation.notarised");
    case Kind::absent:
        return L("security.notarisation.absent");
    case Kind::revoked:
        return L("security.notarisation.revoked");
    case Kind::notApplicable:
        return L("security.notarisation.not_applicable");
    }
    return L("security.notarisation.not_applicable");
}

std::optional<std::int32_t> ApplicationSignature::sealStatus() const {
    if (notarisation.kind() == Notarisation::Kind::unconfirmed &&
        SecurityCatalogue::isSealStatus(notarisation.status())) {
        return notarisation.status();
    }
    return std::nullopt;
}

// programs_ is declared first and so initialised first; it takes its copy of the pointer before
// the move empties the parameter.
ApplicationSignatureProbe::ApplicationSignatureProbe(const std::filesystem::path& home,
                                                     std::shared_ptr<const CodeSigning> codeSigning)
    : programs_(home, codeSigning), codeSigning_(std::move(codeSigning)) {}

std::optional<std::string> ApplicationSignatureProbe::teamIdentifier(const CodeSigning& codeSigning,
                                                                     const CodeSigning::StaticCode& code) {
    auto team = codeSigning.teamIdentifier(code);
    if (!team || team->empty()) {
        return std::nullopt;
    }
    return team;
}

ApplicationSignature ApplicationSignatureProbe::read(const std::filesystem::path& url, bool isFromAppStore) const {
    ApplicationSignature result;
    result.signature = programs_.signature(url);
    auto kind = result.signature.kind();
    // A gated place is never opened, and a missing one has nothing to open.
    if (kind == ProgramSignature::Kind::gated || kind == ProgramSignature::Kind::missing) {
        return result;
    }
    auto creation = codeSigning_->makeStaticCode(url);
    // Without a code object the program signature still stands, but team and notarisation keep
    // their defaults.
    if (creation.status != CodeSigning::successStatus || !creation.code) {
        return result;
    }
    const auto& code = *creation.code;
    // Read before the next return, so App Store and apple bundles get their team too, although
    // their notarisation is not checked.
    result.teamIdentifier = teamIdentifier(*codeSigning_, code);
    if (isFromAppStore || (kind != ProgramSignature::Kind::identified && kind != ProgramSignature::Kind::adHoc)) {
        return result;
    }
    // Only the two known failures get a kind of their own: -67050 becomes absent and -66992
    // revoked. Any other nonzero status is kept inside unconfirmed, where sealStatus() and
    // findingOf() interpret it.
    std::int32_t status = codeSigning_->checkRequirement(code, CodeSigning::notarizedRequirement);
    if (status == CodeSigning::successStatus) {
        result.notarisation = Notarisation::notarised();
    } else if (status == requirementFailedStatus) {
        result.notarisation = Notarisation::absent();
    } else if (status == revokedNotarisationStatus) {
        result.notarisation = Notarisation::revoked();
    } else {
        result.notarisation = Notarisation::unconfirmed(status);
    }
    return result;
}

} // namespace duruzivoza
