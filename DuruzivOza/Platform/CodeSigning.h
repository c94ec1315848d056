#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The code-signing services the readers of programs and applications stand
// on: make a static code object for a path, check it, and read what its
// signature names. Statuses are the signed 32-bit result codes of the
// platform's code-signing service (0 success).
//
// This system has no code-signing service: the live implementation cannot
// make a static code object for any path and answers `unimplementedStatus`.
// Tests give a table keyed by path instead.
class CodeSigning {
public:
    // The code object of one path (a file, or a bundle folder signed as one).
    struct StaticCode {
        std::filesystem::path path;
        friend bool operator==(const StaticCode&, const StaticCode&) = default;
    };
    // The result of making a static code object: the status and, when it
    // succeeded, the object (a service may report success and give none).
    struct Creation {
        std::int32_t status = 0;
        std::optional<StaticCode> code{};
    };

    static constexpr std::int32_t successStatus = 0;
    // "Not implemented": what the live service answers here.
    static constexpr std::int32_t unimplementedStatus = -4;
    // The code carries no signature at all.
    static constexpr std::int32_t unsignedStatus = -67062;

    // Requirement texts the callers check.
    static constexpr std::string_view appleAnchorRequirement = "anchor apple";
    static constexpr std::string_view notarizedRequirement = "notarized";

    virtual ~CodeSigning() = default;

    virtual Creation makeStaticCode(const std::filesystem::path& path) const = 0;
    // The basic validity check: the signature and its structure, without
    // hashing the executable's pages or the sealed resources.
    virtual std::int32_t checkBasicValidity(const StaticCode& code) const = 0;
    // Whether the code satisfies a requirement given as text (for example
    // `appleAnchorRequirement`); a requirement that cannot be compiled gives
    // a non-zero status too.
    virtual std::int32_t checkRequirement(const StaticCode& code, std::string_view requirement) const = 0;
    // The subject summary of the leaf (first) certificate of the signature;
    // absent when the signing information or the certificates cannot be read
    // or there are none (ad hoc signatures carry none).
    virtual std::optional<std::string> leafCertificateSubject(const StaticCode& code) const = 0;
    // The signer's team identifier; absent when none can be read.
    virtual std::optional<std::string> teamIdentifier(const StaticCode& code) const = 0;
    // The application groups the signature's entitlements claim, in their
    // order; empty when none or unreadable.
    virtual std::vector<std::string> applicationGroups(const StaticCode& code) const = 0;

    // The service of this system (shared, safe from any thread).
    static std::shared_ptr<const CodeSigning> live();
};

} // namespace duruzivoza
