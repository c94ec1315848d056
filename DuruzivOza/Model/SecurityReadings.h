#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace duruzivoza {

// The security audit's reading of one installed application. The first three
// cases carry the status the code-signing check returned.
class ApplicationFinding {
public:
    enum class Kind {
        signatureBroken,
        contentsAltered,
        contentsMissing,
        unsigned_,
        anonymous,
        notarisationRevoked,
        notarisationAbsent,
        unreadable,
        none,
    };

    static ApplicationFinding signatureBroken(std::int32_t status) { return {Kind::signatureBroken, status}; }
    static ApplicationFinding contentsAltered(std::int32_t status) { return {Kind::contentsAltered, status}; }
    static ApplicationFinding contentsMissing(std::int32_t status) { return {Kind::contentsMissing, status}; }
    static ApplicationFinding unsigned_() { return {Kind::unsigned_, 0}; }
    static ApplicationFinding anonymous() { return {Kind::anonymous, 0}; }
    static ApplicationFinding notarisationRevoked() { return {Kind::notarisationRevoked, 0}; }
    static ApplicationFinding notarisationAbsent() { return {Kind::notarisationAbsent, 0}; }
    static ApplicationFinding unreadable() { return {Kind::unreadable, 0}; }
    static ApplicationFinding none() { return {Kind::none, 0}; }

    Kind kind() const { return kind_; }
    // The code-signing status of the three status-carrying cases; 0 otherwise.
    std::int32_t status() const { return status_; }

    friend bool operator==(const ApplicationFinding&, const ApplicationFinding&) = default;

private:
    ApplicationFinding(Kind kind, std::int32_t status) : kind_(kind), status_(status) {}

    Kind kind_;
    std::int32_t status_;
};

// The signature reading of one program.
class ProgramSignature {
public:
    enum class Kind { identified, broken, unreadable, apple, adHoc, unsigned_, script, missing, gated };

    static ProgramSignature identified(std::string name) { return {Kind::identified, std::move(name), 0}; }
    static ProgramSignature broken(std::int32_t status) { return {Kind::broken, {}, status}; }
    static ProgramSignature unreadable(std::int32_t status) { return {Kind::unreadable, {}, status}; }
    static ProgramSignature apple() { return {Kind::apple, {}, 0}; }
    static ProgramSignature adHoc() { return {Kind::adHoc, {}, 0}; }
    static ProgramSignature unsigned_() { return {Kind::unsigned_, {}, 0}; }
    static ProgramSignature script() { return {Kind::script, {}, 0}; }
    static ProgramSignature missing() { return {Kind::missing, {}, 0}; }
    static ProgramSignature gated() { return {Kind::gated, {}, 0}; }

    Kind kind() const { return kind_; }
    // The signer's name of `identified`; empty otherwise.
    const std::string& name() const { return name_; }
    // The code-signing status of `broken` and `unreadable`; 0 otherwise.
    std::int32_t status() const { return status_; }

    friend bool operator==(const ProgramSignature&, const ProgramSignature&) = default;

private:
    ProgramSignature(Kind kind, std::string name, std::int32_t status)
        : kind_(kind), name_(std::move(name)), status_(status) {}

    Kind kind_;
    std::string name_;
    std::int32_t status_;
};

// A trait that a startup job's program can show, each with its weight.
enum class BehaviourTrait {
    unsigned_,
    writableLocation,
    script,
    obfuscatedArguments,
    networkDestination,
    recentlyAppeared,
    noMatchingApplication,
    hiddenDirectory,
};

constexpr int weight(BehaviourTrait trait) {
    switch (trait) {
    case BehaviourTrait::unsigned_:
        return 3;
    case BehaviourTrait::writableLocation:
        return 2;
    case BehaviourTrait::script:
        return 1;
    case BehaviourTrait::obfuscatedArguments:
        return 3;
    case BehaviourTrait::networkDestination:
        return 2;
    case BehaviourTrait::recentlyAppeared:
        return 1;
    case BehaviourTrait::noMatchingApplication:
        return 1;
    case BehaviourTrait::hiddenDirectory:
        return 2;
    }
    return 0;
}

// Every trait, in case order.
inline constexpr std::array<BehaviourTrait, 8> allBehaviourTraits{BehaviourTrait::unsigned_,
                                                                  BehaviourTrait::writableLocation,
                                                                  BehaviourTrait::script,
                                                                  BehaviourTrait::obfuscatedArguments,
                                                                  BehaviourTrait::networkDestination,
                                                                  BehaviourTrait::recentlyAppeared,
                                                                  BehaviourTrait::noMatchingApplication,
                                                                  BehaviourTrait::hiddenDirectory};

// The traits a startup job's program showed, each at most once and in case
// order whatever was given (standingOf counts them). Suspicious takes both
// enough traits and enough weight.
class BehaviourAssessment {
public:
    static constexpr std::size_t traitsRequiredForSuspicion = 3;
    static constexpr int suspicionThreshold = 6;

    BehaviourAssessment() = default;
    BehaviourAssessment(const std::vector<BehaviourTrait>& given) {
        for (BehaviourTrait trait : allBehaviourTraits) {
            if (std::find(given.begin(), given.end(), trait) != given.end()) {
                traits_.push_back(trait);
            }
        }
    }
    BehaviourAssessment(std::initializer_list<BehaviourTrait> given)
        : BehaviourAssessment(std::vector<BehaviourTrait>(given)) {}

    const std::vector<BehaviourTrait>& traits() const { return traits_; }

    int score() const {
        int sum = 0;
        for (BehaviourTrait trait : traits_) {
            sum += weight(trait);
        }
        return sum;
    }

    bool isSuspicious() const { return traits_.size() >= traitsRequiredForSuspicion && score() >= suspicionThreshold; }

    friend bool operator==(const BehaviourAssessment&, const BehaviourAssessment&) = default;

private:
    std::vector<BehaviourTrait> traits_{};
};

} // namespace duruzivoza
