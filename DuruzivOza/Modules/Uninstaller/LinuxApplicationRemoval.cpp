#include "Modules/Uninstaller/LinuxApplicationRemoval.h"

#include "Platform/RegularFile.h"
#include "Services/Commands/CommandError.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "Support/AsciiText.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace duruzivoza::LinuxApplicationRemoval {

namespace {

constexpr std::size_t procFileLimit = 64 * 1024;

} // namespace

Route route(const LinuxApplication& application) {
    switch (application.kind) {
    case LinuxApplicationKind::appImage:
    case LinuxApplicationKind::userLocal:
        return Route::trash;
    case LinuxApplicationKind::flatpak:
    case LinuxApplicationKind::snap:
    case LinuxApplicationKind::package:
        return Route::call;
    case LinuxApplicationKind::unknown:
        break;
    }
    return Route::notOffered;
}

std::optional<RemovalCommand> command(const LinuxApplication& application, bool runsAsRoot,
                                      const std::optional<std::filesystem::path>& packageRemover) {
    switch (application.kind) {
    case LinuxApplicationKind::flatpak:
        return RemovalCommand{"/usr/bin/flatpak",
                              {"uninstall", application.systemInstallation ? "--system" : "--user", "--noninteractive",
                               application.identifier}};
    case LinuxApplicationKind::snap:
        return RemovalCommand{"/usr/bin/snap", {"remove", application.identifier}};
    case LinuxApplicationKind::package:
        // The name comes from the package database: one that is not a
        // package name could be taken for an option.
        if (!isPackageName(application.packageName)) {
            return std::nullopt;
        }
        if (runsAsRoot) {
            return RemovalCommand{"/usr/bin/dpkg", {"--remove", "--", application.packageName}};
        }
        if (packageRemover) {
            return RemovalCommand{"/usr/bin/pkexec", {packageRemover->string(), application.packageName}};
        }
        return RemovalCommand{"/usr/bin/pkexec", {"/usr/bin/dpkg", "--remove", "--", application.packageName}};
    default:
        return std::nullopt;
    }
}

bool isPackageName(std::string_view name) {
    auto alphanumeric = [](char c) { return (c >= 'a' && c <= 'z') || isAsciiDigit(c); };
    return name.size() >= 2 && alphanumeric(name.front()) && std::all_of(name.begin(), name.end(), [&](char c) {
               return alphanumeric(c) || c == '+' || c == '-' || c == '.';
           });
}

std::optional<RemovalCommand> simulation(const std::string& packageName) {
    if (!isPackageName(packageName)) {
        return std::nullopt;
    }
    return RemovalCommand{"/usr/bin/apt-get", {"--simulate", "remove", "--", packageName}};
}

std::vector<std::string> removedPackages(std::string_view output) {
    std::vector<std::string> names;
    std::size_t position = 0;
    while (position < output.size()) {
        auto end = output.find('\n', position);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        auto line = output.substr(position, end - position);
        position = end + 1;
        if (!line.starts_with("Remv ")) {
            continue;
        }
        auto name = line.substr(5);
        name = name.substr(0, name.find(' '));
        name = name.substr(0, name.find(':'));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::optional<std::vector<std::string>> packagesRemovedWith(const CommandRunning& commands,
                                                            const std::string& packageName) {
    const auto asked = simulation(packageName);
    if (!asked) {
        return std::nullopt;
    }
    try {
        const auto output = commands.run(asked->executable, asked->arguments);
        if (!output.succeeded()) {
            return std::nullopt;
        }
        return removedPackages(output.standardOutput);
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

PackageStanding standing(const std::optional<DebianPackage>& package) {
    if (!package) {
        return PackageStanding::notInstalled;
    }
    if (package->held) {
        return PackageStanding::held;
    }
    if (package->essential) {
        return PackageStanding::essential;
    }
    if (package->markedProtected) {
        return PackageStanding::markedProtected;
    }
    if (package->priority == "required") {
        return PackageStanding::required;
    }
    if (package->priority == "important") {
        return PackageStanding::important;
    }
    return PackageStanding::removable;
}

std::optional<PackageStanding> packageStanding(const std::filesystem::path& systemRoot,
                                               const std::string& packageName) {
    const auto database = DebianPackageDatabase::readStatus(systemRoot);
    if (!database.isAvailable()) {
        return std::nullopt;
    }
    return standing(database.package(packageName));
}

RunningStatus sandboxStatus(const LinuxApplication& application, const std::filesystem::path& procRoot,
                            unsigned userID) {
    if (application.kind != LinuxApplicationKind::flatpak && application.kind != LinuxApplicationKind::snap) {
        return RunningStatus::notRunning();
    }
    const bool isFlatpak = application.kind == LinuxApplicationKind::flatpak;
    const auto readSandbox = LinuxApplicationProcesses::procReader(procRoot);
    std::error_code error;
    std::filesystem::directory_iterator processes(procRoot, error);
    if (error) {
        return RunningStatus::unknown();
    }
    for (std::filesystem::directory_iterator end; processes != end; processes.increment(error)) {
        if (error) {
            return RunningStatus::unknown();
        }
        const auto name = processes->path().filename().string();
        if (!isAsciiDigits(name)) {
            continue;
        }
        struct stat facts {};
        if (::stat(processes->path().c_str(), &facts) != 0 || facts.st_uid != userID) {
            continue; // gone, or another user's
        }
        std::int32_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) {
            continue;
        }
        const auto sandbox = readSandbox(pid);
        if ((isFlatpak ? sandbox.flatpak : sandbox.snap) == application.identifier) {
            auto command = RegularFile::read(processes->path() / "comm", {.maxBytes = procFileLimit});
            std::string shown = command ? *command : application.name;
            while (!shown.empty() && shown.back() == '\n') {
                shown.pop_back();
            }
            return RunningStatus::running(shown);
        }
    }
    return RunningStatus::notRunning();
}

} // namespace duruzivoza::LinuxApplicationRemoval
