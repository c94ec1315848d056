#include "Services/LinuxApplications/LinuxApplication.h"

#include "Platform/RegularFile.h"
#include "Services/LinuxApplications/NameToken.h"
#include "Support/AsciiText.h"

#include <algorithm>
#include <array>

namespace duruzivoza {
namespace {

constexpr std::array<std::pair<LinuxApplicationKind, std::string_view>, 6> kindNames{{
    {LinuxApplicationKind::flatpak, "flatpak"},
    {LinuxApplicationKind::snap, "snap"},
    {LinuxApplicationKind::appImage, "appImage"},
    {LinuxApplicationKind::userLocal, "userLocal"},
    {LinuxApplicationKind::package, "package"},
    {LinuxApplicationKind::unknown, "unknown"},
}};

constexpr std::array<std::string_view, 18> launchers{"flatpak", "snap",   "env",     "sh",   "bash", "dash",
                                                     "zsh",     "python", "python3", "perl", "ruby", "java",
                                                     "node",    "wine",   "mono",    "gjs",  "exec", "xdg-open"};

// Machine architectures an AppImage's file name ends with.
constexpr std::array<std::string_view, 10> architectures{"x86_64", "x86-64", "amd64", "aarch64", "arm64",
                                                         "armhf",  "armv7l", "i386",  "i686",    "x64"};

bool isSeparator(char c) { return c == '-' || c == '_'; }

} // namespace

std::string_view rawValue(LinuxApplicationKind kind) {
    for (const auto& [value, name] : kindNames) {
        if (value == kind) {
            return name;
        }
    }
    return "unknown";
}

std::optional<LinuxApplicationKind> linuxApplicationKind(std::string_view raw) {
    for (const auto& [value, name] : kindNames) {
        if (name == raw) {
            return value;
        }
    }
    return std::nullopt;
}

bool LinuxApplication::isLauncher(std::string_view fileName) {
    return std::find(launchers.begin(), launchers.end(), fileName) != launchers.end() ||
           (fileName.starts_with("python") && fileName.size() <= 10);
}

std::optional<std::string> LinuxApplication::vendorToken() const {
    auto pieces = ApplicationBundle::identifierPieces(identifier);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    return NameToken::normalise(pieces[1]);
}

std::vector<std::string> LinuxApplication::tokens() const {
    std::vector<std::string> sources;
    auto pieces = ApplicationBundle::identifierPieces(identifier);
    if (!pieces.empty()) {
        sources.emplace_back(pieces.back());
    }
    sources.push_back(unlocalizedName);
    sources.push_back(startupWMClass);
    if (!program.empty() && !isLauncher(program.filename().string())) {
        sources.push_back(program.filename().string());
    }
    sources.push_back(packageName);

    const auto vendor = vendorToken();
    std::vector<std::string> result;
    auto add = [&](std::string token) {
        if (!token.empty() && std::find(result.begin(), result.end(), token) == result.end()) {
            result.push_back(std::move(token));
        }
    };
    for (const auto& source : sources) {
        auto token = NameToken::normalise(source);
        if (token.empty()) {
            continue;
        }
        add(token);
        if (vendor && !vendor->empty() && *vendor != token && token.starts_with(*vendor)) {
            add(token.substr(vendor->size()));
        }
    }
    return result;
}

std::vector<std::string> LinuxApplication::identifiers() const {
    std::vector<std::string> result;
    if (ApplicationBundle::isUsableIdentifier(identifier)) {
        result.push_back(identifier);
    }
    if (desktopID != identifier && ApplicationBundle::isUsableIdentifier(desktopID)) {
        result.push_back(desktopID);
    }
    return result;
}

bool LinuxApplication::claims(std::string_view other) const {
    for (const auto& own : identifiers()) {
        if (other == own || (other.size() > own.size() && other.starts_with(own) && other[own.size()] == '.')) {
            return true;
        }
    }
    return false;
}

bool LinuxApplication::claimsCaselessly(std::string_view other) const {
    const auto asked = asciiLowered(other);
    for (const auto& own : identifiers()) {
        const auto mine = asciiLowered(own);
        if (asked == mine || (asked.size() > mine.size() && asked.starts_with(mine) && asked[mine.size()] == '.')) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LinuxApplication::remembered() const {
    auto result = identifiers();
    auto fact = [&](std::string_view tag, const std::string& value) {
        if (!value.empty()) {
            result.push_back(std::string(tag) + "/" + value);
        }
    };
    fact("desktop", desktopID);
    fact("kind", std::string(rawValue(kind)));
    fact("name", unlocalizedName.empty() ? name : unlocalizedName);
    fact("class", startupWMClass);
    fact("program", program.string());
    fact("location", location.string());
    fact("package", packageName);
    fact("icon", icon);
    fact("version", version);
    return result;
}

LinuxApplication LinuxApplication::fromRemembered(const std::filesystem::path& entry,
                                                  const std::vector<std::string>& remembered) {
    LinuxApplication application;
    application.entry = entry;
    // Only a desktop entry's name is a desktop id (an AppImage's is not).
    if (entry.extension() == ".desktop") {
        application.desktopID = entry.stem().string();
    }
    // What an AppImage's file name says is a name, never its identifier.
    const auto named = appImageName(entry.filename().string()).name;
    const bool isEntry = entry.extension() == ".desktop";
    for (const auto& text : remembered) {
        const auto slash = text.find('/');
        if (slash == std::string::npos) {
            if (application.identifier.empty() && ApplicationBundle::isUsableIdentifier(text) &&
                (isEntry || text != named)) {
                application.identifier = text;
            }
            continue;
        }
        const std::string_view fact = std::string_view(text).substr(0, slash);
        std::string value = text.substr(slash + 1);
        if (fact == "desktop") {
            if (ApplicationBundle::isUsableIdentifier(value)) {
                application.desktopID = std::move(value);
            }
        } else if (fact == "kind") {
            application.kind = linuxApplicationKind(value).value_or(LinuxApplicationKind::unknown);
        } else if (fact == "name") {
            application.name = application.unlocalizedName = std::move(value);
        } else if (fact == "class") {
            application.startupWMClass = std::move(value);
        } else if (fact == "program") {
            application.program = std::move(value);
        } else if (fact == "location") {
            application.location = std::move(value);
        } else if (fact == "package") {
            application.packageName = std::move(value);
        } else if (fact == "icon") {
            application.icon = std::move(value);
        } else if (fact == "version") {
            application.version = std::move(value);
        }
    }
    if (application.identifier.empty()) {
        application.identifier = application.desktopID;
    }
    if (application.name.empty()) {
        application.name = application.desktopID.empty() ? named : application.desktopID;
    }
    return application;
}

bool LinuxApplication::isAppImage(const std::filesystem::path& file) {
    if (endsWithCaseless(file.filename().string(), ".AppImage")) {
        return true;
    }
    RegularFile::ReadOptions options;
    options.maxBytes = 16;
    options.oversize = RegularFile::Oversize::truncate;
    const auto head = RegularFile::read(file, options);
    return head && head->size() >= 11 &&
           head->compare(0, 4,
                         "\x7f"
                         "ELF") == 0 &&
           (*head)[8] == 'A' && (*head)[9] == 'I' && ((*head)[10] == 1 || (*head)[10] == 2);
}

LinuxApplication::AppImageName LinuxApplication::appImageName(std::string_view fileName) {
    std::string_view stem = fileName;
    if (endsWithCaseless(stem, ".AppImage")) {
        stem.remove_suffix(std::string_view(".AppImage").size());
    }
    for (const auto architecture : architectures) {
        if (stem.size() > architecture.size() && endsWithCaseless(stem, architecture) &&
            isSeparator(stem[stem.size() - architecture.size() - 1])) {
            stem.remove_suffix(architecture.size() + 1);
            break;
        }
    }
    AppImageName result;
    // A piece at 0 or 1 would leave no name before it.
    for (std::size_t at = 2; at < stem.size(); ++at) {
        if (!isSeparator(stem[at - 1])) {
            continue;
        }
        const bool prefixed =
            (stem[at] == 'v' || stem[at] == 'V') && at + 1 < stem.size() && isAsciiDigit(stem[at + 1]);
        if (isAsciiDigit(stem[at]) || prefixed) {
            result.name = std::string(stem.substr(0, at - 1));
            result.version = std::string(stem.substr(prefixed ? at + 1 : at));
            if (!ApplicationBundle::isUsableIdentifier(result.name)) {
                result.name = std::string(fileName);
                result.version.clear();
            }
            return result;
        }
    }
    result.name = std::string(stem.empty() ? fileName : stem);
    if (!ApplicationBundle::isUsableIdentifier(result.name)) {
        result.name = std::string(fileName);
    }
    return result;
}

LinuxApplication LinuxApplication::fromAppImage(const std::filesystem::path& file) {
    LinuxApplication application;
    application.entry = application.program = application.location = file;
    application.kind = LinuxApplicationKind::appImage;
    auto named = appImageName(file.filename().string());
    application.name = application.unlocalizedName = std::move(named.name);
    application.version = std::move(named.version);
    return application;
}

ApplicationBundle LinuxApplication::bundle() const {
    ApplicationBundle record;
    record.url = entry;
    record.name = name.empty() ? desktopID : name;
    auto ids = identifiers();
    if (!ids.empty()) {
        record.bundleID = ids.front();
        record.nestedIDs.assign(ids.begin() + 1, ids.end());
    }
    return record;
}

} // namespace duruzivoza
