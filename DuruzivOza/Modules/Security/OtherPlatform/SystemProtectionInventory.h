#pragma once

#include "Modules/Security/SystemProtectionInventory.h"
#include "Services/Commands/CommandRunning.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace duruzivoza {

// The other platform's reader of its malware protections: its assessment
// tool and its protection components' bundles.
// Only reads; never throws.
class SystemProtectionInventory {
public:
    // Absolute: it does not follow the system root.
    static const std::filesystem::path& spctlExecutable();
    // Where the components' bundles lie, under the system root.
    static constexpr std::string_view componentsFolder = "Library/Apple/System/Library/CoreServices";

    SystemProtectionInventory(std::shared_ptr<const CommandRunning> runner, std::filesystem::path systemRoot);

    SystemProtectionReport read(std::stop_token stop = {}) const;
    // Asks the tool for "--status". A tool that cannot be started (as here,
    // where it does not exist) is `unknown` with the launch error.
    AssessmentState assessment(std::stop_token stop = {}) const;

    // "CFBundleShortVersionString" when it is text, else "CFBundleVersion";
    // an empty text is no version.
    static std::optional<std::string> version(const std::filesystem::path& infoPlist);

private:
    ProtectionComponent component(ProtectionComponent::Kind kind, std::string_view bundle) const;

    std::shared_ptr<const CommandRunning> runner_;
    std::filesystem::path systemRoot_;
};

} // namespace duruzivoza
