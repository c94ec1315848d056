#pragma once

#include "Model/SecurityReadings.h"
#include "Modules/Security/PersistenceAudit.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The text raw value (the case name) and the localized label of a trait.
std::string_view rawValue(BehaviourTrait trait);
std::optional<BehaviourTrait> behaviourTrait(std::string_view rawValue);
std::string label(BehaviourTrait trait);

// Weighs one audited launchd job for signs of unwanted persistence.
class BehaviourAssessor {
public:
    // `applications` are the installed bundles (or, on this system, the
    // folders installed applications fill), each accounting for what lies
    // inside it; `programs` are installed applications' programs, each
    // accounting for itself. Their paths are resolved once here.
    BehaviourAssessor(const std::vector<std::filesystem::path>& applications, std::chrono::system_clock::time_point now,
                      const std::vector<std::filesystem::path>& programs = {});

    // Touches the file system only to resolve links of the program path.
    BehaviourAssessment assess(const PersistenceRecord& record) const;

    const std::vector<std::string>& applicationPaths() const { return applicationPaths_; }
    const std::vector<std::string>& programPaths() const { return programPaths_; }
    std::chrono::system_clock::time_point now() const { return now_; }

private:
    bool isAccountedForByAnApplication(const std::string& path) const;

    std::vector<std::string> applicationPaths_;
    std::vector<std::string> programPaths_;
    std::chrono::system_clock::time_point now_;
};

// Plain text tests of a launchd command line.
namespace CommandInspection {

// A decoder or a pipe into a shell anywhere in the joined command, or one
// argument of 24 or more base64 characters mixing upper case, lower case and
// digits.
bool hidesWhatItSays(const std::vector<std::string>& command);

// An argument with "://", or one holding a dotted IPv4 address.
bool namesANetworkDestination(const std::vector<std::string>& command);

// A token of the argument (split at "/", "=", ",", " " and ":") is four
// dot-separated decimal numbers of at most 255.
bool containsAnAddress(std::string_view argument);

// A folder above the program (not its own name) begins with "." and has at
// least two characters.
bool isInAHiddenDirectory(const std::string& path);

} // namespace CommandInspection
} // namespace duruzivoza
