#include "Platform/CodeSigning.h"

namespace duruzivoza {
namespace {

// No code-signing service exists here: nothing can be made or read.
class UnavailableCodeSigning final : public CodeSigning {
public:
    Creation makeStaticCode(const std::filesystem::path&) const override { return {unimplementedStatus, {}}; }
    std::int32_t checkBasicValidity(const StaticCode&) const override { return unimplementedStatus; }
    std::int32_t checkRequirement(const StaticCode&, std::string_view) const override { return unimplementedStatus; }
    std::optional<std::string> leafCertificateSubject(const StaticCode&) const override { return std::nullopt; }
    std::optional<std::string> teamIdentifier(const StaticCode&) const override { return std::nullopt; }
    std::vector<std::string> applicationGroups(const StaticCode&) const override { return {}; }
};

} // namespace

std::shared_ptr<const CodeSigning> CodeSigning::live() {
    static const auto service = std::make_shared<const UnavailableCodeSigning>();
    return service;
}

} // namespace duruzivoza
