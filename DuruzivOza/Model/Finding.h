#pragma once

#include "Model/RawValue.h"
#include "Model/SecurityReadings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// What a security finding is about.
enum class FindingSubject { macosSetting, macosReading, application, startupItem, note };

constexpr std::string_view rawValue(FindingSubject subject) {
    switch (subject) {
    case FindingSubject::macosSetting:
        return "macosSetting";
    case FindingSubject::macosReading:
        return "macosReading";
    case FindingSubject::application:
        return "application";
    case FindingSubject::startupItem:
        return "startupItem";
    case FindingSubject::note:
        return "note";
    }
    return "note";
}

constexpr std::array<FindingSubject, 5> allCases(std::type_identity<FindingSubject>) {
    return {FindingSubject::macosSetting, FindingSubject::macosReading, FindingSubject::application,
            FindingSubject::startupItem, FindingSubject::note};
}

// The verdict of a security finding.
enum class FindingStanding { signed_, unvouched, suspicious, withdrawn, notChecked, stated };

constexpr std::string_view rawValue(FindingStanding standing) {
    switch (standing) {
    case FindingStanding::signed_:
        return "signed";
    case FindingStanding::unvouched:
        return "unvouched";
    case FindingStanding::suspicious:
        return "suspicious";
    case FindingStanding::withdrawn:
        return "withdrawn";
    case FindingStanding::notChecked:
        return "notChecked";
    case FindingStanding::stated:
        return "stated";
    }
    return "stated";
}

constexpr std::array<FindingStanding, 6> allCases(std::type_identity<FindingStanding>) {
    return {FindingStanding::signed_,   FindingStanding::unvouched,  FindingStanding::suspicious,
            FindingStanding::withdrawn, FindingStanding::notChecked, FindingStanding::stated};
}

// The label key of a standing; absent for `stated`, a plain statement.
std::optional<std::string_view> labelKey(FindingStanding standing);
std::optional<std::string> label(FindingStanding standing);

// The verdict on an installed application: a gated signature means it could
// not be checked, whatever the application finding says.
FindingStanding standingOf(const ApplicationFinding& finding, const ProgramSignature& signature);

// The verdict on the program a startup job runs: suspicious behaviour
// outranks any signature.
FindingStanding standingOf(const ProgramSignature& signature, const BehaviourAssessment& assessment);

// A security finding: what it is about and the verdict.
struct Finding {
    FindingSubject subject = FindingSubject::note;
    FindingStanding standing = FindingStanding::stated;

    friend bool operator==(const Finding&, const Finding&) = default;
};

} // namespace duruzivoza
