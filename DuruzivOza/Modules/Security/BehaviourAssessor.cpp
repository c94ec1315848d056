#include "Modules/Security/BehaviourAssessor.h"

#include "Modules/Security/SecurityCatalogue.h"
#include "Support/AsciiText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>
#include <array>

namespace duruzivoza {

std::string_view rawValue(BehaviourTrait trait) {
    switch (trait) {
    case BehaviourTrait::unsigned_:
        return "unsigned";
    case BehaviourTrait::writableLocation:
        return "writableLocation";
    case BehaviourTrait::script:
        return "script";
    case BehaviourTrait::obfuscatedArguments:
        return "obfuscatedArguments";
    case BehaviourTrait::networkDestination:
        return "networkDestination";
    case BehaviourTrait::recentlyAppeared:
        return "recentlyAppeared";
    case BehaviourTrait::noMatchingApplication:
        return "noMatchingApplication";
    case BehaviourTrait::hiddenDirectory:
        return "hiddenDirectory";
    }
    return "unsigned";
}

std::optional<BehaviourTrait> behaviourTrait(std::string_view text) {
    for (BehaviourTrait trait : allBehaviourTraits) {
        if (rawValue(trait) == text) {
            return trait;
        }
    }
    return std::nullopt;
}

std::string label(BehaviourTrait trait) {
    switch (trait) {
    case BehaviourTrait::unsigned_:
        return L("security.trait.unsigned");
    case BehaviourTrait::writableLocation:
        return L("security.trait.writable_location");
    case BehaviourTrait::script:
        return L("security.trait.script");
    case BehaviourTrait::obfuscatedArguments:
        return L("security.trait.obfuscated_arguments");
    case BehaviourTrait::networkDestination:
        return L("security.trait.network_destination");
    case BehaviourTrait::recentlyAppeared:
        return L("security.trait.recently_appeared");
    case BehaviourTrait::noMatchingApplication:
        return L("security.trait.no_matching_application");
    case BehaviourTrait::hiddenDirectory:
        return L("security.trait.hidden_directory");
    }
    return {};
}

BehaviourAssessor::BehaviourAssessor(const std::vector<std::filesystem::path>& applications,
                                     std::chrono::system_clock::time_point now,
                                     const std::vector<std::filesystem::path>& programs)
    : now_(now) {
    applicationPaths_.reserve(applications.size());
    for (const auto& application : applications) {
        applicationPaths_.push_back(PathIdentity::canonical(application));
    }
    programPaths_.reserve(programs.size());
    for (const auto& program : programs) {
        programPaths_.push_back(PathIdentity::canonical(program));
    }
}

bool BehaviourAssessor::isAccountedForByAnApplication(const std::string& path) const {
    std::string resolved = PathIdentity::canonical(path);
    if (std::find(programPaths_.begin(), programPaths_.end(), resolved) != programPaths_.end()) {
        return true;
    }
    return std::any_of(applicationPaths_.begin(), applicationPaths_.end(), [&](const std::string& application) {
        return resolved.size() > application.size() && resolved.starts_with(application) &&
               resolved[application.size()] == '/';
    });
}

BehaviourAssessment BehaviourAssessor::assess(const PersistenceRecord& record) const {
    std::vector<BehaviourTrait> traits;
    switch (record.item.signature.kind()) {
    case ProgramSignature::Kind::broken:
    case ProgramSignature::Kind::adHoc:
    case ProgramSignature::Kind::unsigned_:
        traits.push_back(BehaviourTrait::unsigned_);
        break;
    case ProgramSignature::Kind::script:
        traits.push_back(BehaviourTrait::script);
        break;
    case ProgramSignature::Kind::identified:
    case ProgramSignature::Kind::apple:
    case ProgramSignature::Kind::unreadable:
    case ProgramSignature::Kind::missing:
    case ProgramSignature::Kind::gated:
        break;
    }
    if (isWritable(record.writability)) {
        traits.push_back(BehaviourTrait::writableLocation);
    }
    const auto& command = record.item.job.command;
    if (CommandInspection::hidesWhatItSays(command)) {
        traits.push_back(BehaviourTrait::obfuscatedArguments);
    }
    if (CommandInspection::namesANetworkDestination(command)) {
        traits.push_back(BehaviourTrait::networkDestination);
    }
    if (SecurityCatalogue::isRecent(record.item.job.firstSeen, now_)) {
        traits.push_back(BehaviourTrait::recentlyAppeared);
    }
    if (record.programPath) {
        if (!isAccountedForByAnApplication(*record.programPath)) {
            traits.push_back(BehaviourTrait::noMatchingApplication);
        }
        if (CommandInspection::isInAHiddenDirectory(*record.programPath)) {
            traits.push_back(BehaviourTrait::hiddenDirectory);
        }
    }
    return BehaviourAssessment(traits);
}

namespace CommandInspection {
namespace {

constexpr std::array<std::string_view, 5> decoders{"base64", "openssl enc", "eval", "xxd -r", "uudecode"};
constexpr std::array<std::string_view, 6> pipesIntoAShell{"| sh", "|sh", "| bash", "|bash", "| zsh", "|zsh"};

bool isBase64Character(char c) { return isAsciiAlphanumeric(c) || c == '+' || c == '/' || c == '='; }

bool looksEncoded(std::string_view argument) {
    if (argument.size() < 24 || !std::all_of(argument.begin(), argument.end(), isBase64Character)) {
        return false;
    }
    bool upper = false, lower = false, digit = false;
    for (char c : argument) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
        digit = digit || isAsciiDigit(c);
    }
    return upper && lower && digit;
}

bool isOctet(std::string_view part) {
    if (!isAsciiDigits(part)) {
        return false;
    }
    unsigned value = 0;
    for (char c : part) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) {
            return false;
        }
    }
    return true;
}

bool isAddress(std::string_view token) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = token.find('.', start);
        std::string_view part =
            token.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!isOctet(part) || ++parts > 4) {
            return false;
        }
        if (end == std::string_view::npos) {
            return parts == 4;
        }
        start = end + 1;
    }
}

} // namespace

bool hidesWhatItSays(const std::vector<std::string>& command) {
    std::string joined;
    for (std::size_t index = 0; index < command.size(); ++index) {
        if (index > 0) {
            joined += ' ';
        }
        joined += command[index];
    }
    for (auto decoder : decoders) {
        if (joined.find(decoder) != std::string::npos) {
            return true;
        }
    }
    for (auto pipe : pipesIntoAShell) {
        if (joined.find(pipe) != std::string::npos) {
            return true;
        }
    }
    return std::any_of(command.begin(), command.end(),
                       [](const std::string& argument) { return looksEncoded(argument); });
}

bool containsAnAddress(std::string_view argument) {
    constexpr std::string_view separators = "/=, :";
    std::size_t start = 0;
    while (start <= argument.size()) {
        std::size_t end = argument.find_first_of(separators, start);
        std::string_view token =
            argument.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!token.empty() && isAddress(token)) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

bool namesANetworkDestination(const std::vector<std::string>& command) {
    return std::any_of(command.begin(), command.end(), [](const std::string& argument) {
        return argument.find("://") != std::string::npos || containsAnAddress(argument);
    });
}

bool isInAHiddenDirectory(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    for (const auto& component : folder) {
        const auto& text = component.native();
        if (text.size() >= 2 && text.front() == '.') {
            return true;
        }
    }
    return false;
}

} // namespace CommandInspection
} // namespace duruzivoza
