#include "Modules/Security/OtherPlatform/SystemProtectionInventory.h"

#include "Services/Commands/CommandError.h"
#include "Support/FileDates.h"
#include "Support/Localization.h"
#include "Support/PropertyList.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <system_error>

namespace duruzivoza {
namespace {

std::string lowerCased(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string lowered;
    unicode.toUTF8String(lowered);
    return lowered;
}

} // namespace

const std::filesystem::path& SystemProtectionInventory::spctlExecutable() {
    static const std::filesystem::path path("/usr/sbin/spctl");
    return path;
}

SystemProtectionInventory::SystemProtectionInventory(std::shared_ptr<const CommandRunning> runner,
                                                     std::filesystem::path systemRoot)
    : runner_(std::move(runner)), systemRoot_(std::move(systemRoot)) {}

SystemProtectionReport SystemProtectionInventory::read(std::stop_token stop) const {
    SystemProtectionReport report;
    report.assessment = assessment(stop);
    report.components = {component(ProtectionComponent::Kind::signatures, "XProtect.bundle"),
                         component(ProtectionComponent::Kind::remediator, "XProtect.app"),
                         component(ProtectionComponent::Kind::removalTool, "MRT.app")};
    return report;
}

AssessmentState SystemProtectionInventory::assessment(std::stop_token stop) const {
    CommandOutput output;
    try {
        output = runner_->run(spctlExecutable(), {"--status"}, stop);
    } catch (const CommandError& error) {
        return AssessmentState::unknown(error.description());
    } catch (const std::exception& error) {
        return AssessmentState::unknown(error.what());
    }
    std::string text = lowerCased(validUtf8(output.standardOutput) + output.standardError);
    if (text.find("assessments enabled") != std::string::npos) {
        return AssessmentState::enabled();
    }
    if (text.find("assessments disabled") != std::string::npos) {
        return AssessmentState::disabled();
    }
    std::string trimmed(TextTrimming::trimmed(text));
    if (trimmed.empty()) {
        return AssessmentState::unknown(L("security.gatekeeper.no_answer"));
    }
    return AssessmentState::unknown(std::move(trimmed));
}

ProtectionComponent SystemProtectionInventory::component(ProtectionComponent::Kind kind,
                                                         std::string_view bundle) const {
    ProtectionComponent component;
    component.kind = kind;
    auto infoPlist = systemRoot_ / componentsFolder / bundle / "Contents" / "Info.plist";
    std::error_code error;
    if (!std::filesystem::exists(infoPlist, error)) {
        return component;
    }
    component.isInstalled = true;
    component.version = version(infoPlist);
    component.updatedAt = FileDates::modificationDate(infoPlist);
    return component;
}

std::optional<std::string> SystemProtectionInventory::version(const std::filesystem::path& infoPlist) {
    auto reading = PropertyList::read(infoPlist);
    const auto* plist = std::get_if<PropertyListValue>(&reading);
    if (plist == nullptr || plist->dictionary() == nullptr) {
        return std::nullopt;
    }
    const std::string* text = nullptr;
    if (const auto* shortVersion = plist->find("CFBundleShortVersionString"); shortVersion && shortVersion->text()) {
        text = shortVersion->text();
    } else if (const auto* bundleVersion = plist->find("CFBundleVersion"); bundleVersion && bundleVersion->text()) {
        text = bundleVersion->text();
    }
    if (text == nullptr || text->empty()) {
        return std::nullopt;
    }
    return *text;
}

} // namespace duruzivoza
