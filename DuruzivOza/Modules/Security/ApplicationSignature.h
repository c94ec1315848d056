#pragma once

#include "Model/SecurityReadings.h"
#include "Platform/CodeSigning.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace duruzivoza {

// Whether the notarisation service vouches for a bundle.
class Notarisation {
public:
    enum class Kind { unconfirmed, notarised, absent, revoked, notApplicable };

    // The check could not be made, or failed for another reason; `status` is
    // the code-signing service's result.
    static Notarisation unconfirmed(std::int32_t status) { return {Kind::unconfirmed, status}; }
    static Notarisation notarised() { return {Kind::notarised, 0}; }
    static Notarisation absent() { return {Kind::absent, 0}; }
    static Notarisation revoked() { return {Kind::revoked, 0}; }
    static Notarisation notApplicable() { return {Kind::notApplicable, 0}; }
    // The system has no notarisation service to ask: `unconfirmed` with the
    // code-signing service's "not implemented" status.
    static Notarisation unavailable() { return unconfirmed(CodeSigning::unimplementedStatus); }

    bool isUnavailable() const { return kind_ == Kind::unconfirmed && status_ == CodeSigning::unimplementedStatus; }

    Kind kind() const { return kind_; }
    // The status of `unconfirmed`; 0 otherwise.
    std::int32_t status() const { return status_; }

    std::string label() const;

    friend bool operator==(const Notarisation&, const Notarisation&) = default;

private:
    Notarisation(Kind kind, std::int32_t status) : kind_(kind), status_(status) {}

    Kind kind_;
    std::int32_t status_;
};

// Who vouches for one application bundle.
struct ApplicationSignature {
    ProgramSignature signature = ProgramSignature::missing();
    // Absent when there is no static code, no signing information or no
    // non-empty team identifier.
    std::optional<std::string> teamIdentifier{};
    Notarisation notarisation = Notarisation::notApplicable();

    // The status of an `unconfirmed` notarisation that says a sealed resource
    // was changed, is missing or is not sealed.
    std::optional<std::int32_t> sealStatus() const;

    friend bool operator==(const ApplicationSignature&, const ApplicationSignature&) = default;
};

// Reads an application bundle's signature, team and notarisation. Keeps no
// state of its own and is safe to call from several threads at once.
class ApplicationSignatureProbe {
public:
    // The requirement is not satisfied (errSecCSReqFailed).
    static constexpr std::int32_t requirementFailedStatus = -67050;
    // The notarisation was revoked (errSecCSRevokedNotarization).
    static constexpr std::int32_t revokedNotarisationStatus = -66992;

    // `home` is the user whose personal folders are never opened.
    ApplicationSignatureProbe(const std::filesystem::path& home, std::shared_ptr<const CodeSigning> codeSigning);

    // The program signature first; a gated or missing bundle is not opened
    // again. The notarisation check (which validates every sealed resource,
    // without network) runs only for developer and ad hoc signatures of
    // bundles that did not come from the App Store. Never throws.
    ApplicationSignature read(const std::filesystem::path& url, bool isFromAppStore) const;

    // The team identifier of an already made static code object; nothing
    // for an empty one.
    static std::optional<std::string> teamIdentifier(const CodeSigning& codeSigning,
                                                     const CodeSigning::StaticCode& code);

private:
    ProgramSignatureProbe programs_;
    std::shared_ptr<const CodeSigning> codeSigning_;
};

} // namespace duruzivoza
