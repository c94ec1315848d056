#include "TestSupport/FakeCodeSigning.h"

namespace duruzivoza::test {

FakeCodeSigning::Entry FakeCodeSigning::entry(const std::filesystem::path& path) const {
    auto found = table.find(path);
    return found == table.end() ? Entry{} : found->second;
}

CodeSigning::Creation FakeCodeSigning::makeStaticCode(const std::filesystem::path& path) const {
    auto answer = entry(path);
    if (answer.creationStatus != successStatus || answer.givesNoCode) {
        return {answer.creationStatus, std::nullopt};
    }
    return {successStatus, StaticCode{path}};
}

std::int32_t FakeCodeSigning::checkBasicValidity(const StaticCode& code) const { return entry(code.path).validity; }

std::int32_t FakeCodeSigning::checkRequirement(const StaticCode& code, std::string_view requirement) const {
    auto answer = entry(code.path);
    if (auto fixed = answer.requirementStatus.find(std::string(requirement)); fixed != answer.requirementStatus.end()) {
        return fixed->second;
    }
    if (answer.validity != successStatus) {
        return answer.validity;
    }
    // -67050: the code does not satisfy the requirement.
    return answer.satisfies.contains(std::string(requirement)) ? successStatus : -67050;
}

std::optional<std::string> FakeCodeSigning::leafCertificateSubject(const StaticCode& code) const {
    return entry(code.path).leafSubject;
}

std::optional<std::string> FakeCodeSigning::teamIdentifier(const StaticCode& code) const {
    return entry(code.path).team;
}

std::vector<std::string> FakeCodeSigning::applicationGroups(const StaticCode& code) const {
    return entry(code.path).groups;
}

} // namespace duruzivoza::test
