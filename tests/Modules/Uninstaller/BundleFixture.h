#pragma once

#include "Platform/CodeSigning.h"
#include "TestSupport/TemporaryFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::test {

// Writes "Contents/Info.plist" (XML) with the identifier under an application
// folder relative to the temporary folder, and returns the bundle's path.
inline std::filesystem::path writeBundle(const TemporaryFolder& folder, const std::string& relative,
                                         const std::string& identifier) {
    folder.write(relative + "/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                 "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                     identifier + "</string></dict></plist>\n");
    return folder / relative;
}

} // namespace duruzivoza::test

namespace duruzivoza::test {

// A code-signing service that counts every question before passing it on.
class CountingCodeSigning final : public CodeSigning {
public:
    explicit CountingCodeSigning(const CodeSigning& inner) : inner_(inner) {}

    mutable int calls = 0;

    Creation makeStaticCode(const std::filesystem::path& path) const override {
        ++calls;
        return inner_.makeStaticCode(path);
    }
    std::int32_t checkBasicValidity(const StaticCode& code) const override {
        ++calls;
        return inner_.checkBasicValidity(code);
    }
    std::int32_t checkRequirement(const StaticCode& code, std::string_view requirement) const override {
        ++calls;
        return inner_.checkRequirement(code, requirement);
    }
    std::optional<std::string> leafCertificateSubject(const StaticCode& code) const override {
        ++calls;
        return inner_.leafCertificateSubject(code);
    }
    std::optional<std::string> teamIdentifier(const StaticCode& code) const override {
        ++calls;
        return inner_.teamIdentifier(code);
    }
    std::vector<std::string> applicationGroups(const StaticCode& code) const override {
        ++calls;
        return inner_.applicationGroups(code);
    }

private:
    const CodeSigning& inner_;
};

} // namespace duruzivoza::test
