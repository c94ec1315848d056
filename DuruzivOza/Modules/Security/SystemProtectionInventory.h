#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Whether the system's assessment of downloaded programs is switched on.
class AssessmentState {
public:
    enum class Kind { unknown, enabled, disabled };

    // `detail` says why the state cannot be told (shown to the user).
    static AssessmentState unknown(std::string detail) { return {Kind::unknown, std::move(detail)}; }
    static AssessmentState enabled() { return {Kind::enabled, {}}; }
    static AssessmentState disabled() { return {Kind::disabled, {}}; }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    friend bool operator==(const AssessmentState&, const AssessmentState&) = default;

private:
    AssessmentState(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

// One of the system's own protection components.
struct ProtectionComponent {
    enum class Kind { signatures, remediator, removalTool };

    Kind kind = Kind::signatures;
    // Its property list exists.
    bool isInstalled = false;
    std::optional<std::string> version{};
    // When its property list's contents last changed.
    std::optional<std::chrono::system_clock::time_point> updatedAt{};

    friend bool operator==(const ProtectionComponent&, const ProtectionComponent&) = default;
};

std::string_view rawValue(ProtectionComponent::Kind kind);
std::optional<ProtectionComponent::Kind> protectionComponentKind(std::string_view rawValue);

// One reading of this system's own protections, where the assessment and
// the components above do not exist: the mandatory access control in force,
// kernel lockdown, Secure Boot and the malware scanner's signature databases.
struct ProtectionReading {
    enum class Kind { accessControl, lockdown, secureBoot, signatureDatabases };
    enum class State { on, off, unknown };

    Kind kind = Kind::accessControl;
    State state = State::unknown;
    // Why, in words (already localized).
    std::string reason{};
    // When the signature databases were last updated.
    std::optional<std::chrono::system_clock::time_point> updatedAt{};

    friend bool operator==(const ProtectionReading&, const ProtectionReading&) = default;
};

// "access-control", "lockdown", "secure-boot", "signature-databases": part of
// the row id.
std::string_view rawValue(ProtectionReading::Kind kind);

struct SystemProtectionReport {
    // Absent where the system has no such assessment (it is not asked).
    std::optional<AssessmentState> assessment = AssessmentState::unknown({});
    // The three components, in case order, where the system has them.
    std::vector<ProtectionComponent> components{};
    // This system's own protections, where it reads them instead.
    std::vector<ProtectionReading> readings{};

    friend bool operator==(const SystemProtectionReport&, const SystemProtectionReport&) = default;
};

} // namespace duruzivoza
