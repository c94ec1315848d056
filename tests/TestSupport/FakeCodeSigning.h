#pragma once

#include "Platform/CodeSigning.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza::test {

// A code-signing service answering from a table keyed by path. A path not in
// the table answers like an unsigned file.
class FakeCodeSigning final : public CodeSigning {
public:
    struct Entry {
        std::int32_t creationStatus = successStatus;
        // Success reported without an object.
        bool givesNoCode = false;
        std::int32_t validity = unsignedStatus;
        // Requirement texts the code satisfies.
        std::set<std::string> satisfies{};
        // A requirement check that answers this status whatever else holds.
        std::map<std::string, std::int32_t> requirementStatus{};
        std::optional<std::string> leafSubject{};
        std::optional<std::string> team{};
        std::vector<std::string> groups{};
    };

    std::map<std::filesystem::path, Entry> table;

    Creation makeStaticCode(const std::filesystem::path& path) const override;
    std::int32_t checkBasicValidity(const StaticCode& code) const override;
    std::int32_t checkRequirement(const StaticCode& code, std::string_view requirement) const override;
    std::optional<std::string> leafCertificateSubject(const StaticCode& code) const override;
    std::optional<std::string> teamIdentifier(const StaticCode& code) const override;
    std::vector<std::string> applicationGroups(const StaticCode& code) const override;

private:
    Entry entry(const std::filesystem::path& path) const;
};

} // namespace duruzivoza::test
