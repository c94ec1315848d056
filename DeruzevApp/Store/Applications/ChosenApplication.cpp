#include "Store/Applications/ChosenApplication.h"

#include "Support/ApplicationDesktopEntry.h"
#include "Support/Localization.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace deruzev {
namespace fs = std::filesystem;
using duruzivoza::LinuxApplication;
using duruzivoza::LinuxApplicationKind;

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : real;
}

bool liesIn(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !folder.empty() && !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Whether the program an entry (or a command) starts is the application's.
bool startsApplication(const fs::path& program, const LinuxApplication& application) {
    if (program.empty()) {
        return false;
    }
    const auto runs = resolved(program);
    if (!application.program.empty() && !LinuxApplication::isLauncher(application.program.filename().string()) &&
        runs == resolved(application.program)) {
        return true;
    }
    if (application.location.empty()) {
        return false;
    }
    const auto place = resolved(application.location);
    return application.kind == LinuxApplicationKind::appImage    ? runs == place
           : application.kind == LinuxApplicationKind::userLocal ? liesIn(runs, place)
                                                                 : false;
}

ChosenApplication taken(const LinuxApplication& application, std::string name) {
    ChosenApplication chosen;
    chosen.target = application.entry;
    chosen.name = std::move(name);
    return chosen;
}

ChosenApplication refused(ChosenApplication::Refusal refusal, std::string name) {
    ChosenApplication chosen;
    chosen.refusal = refusal;
    chosen.name = std::move(name);
    return chosen;
}

} // namespace

bool ChosenApplication::isAppImage(const fs::path& file) { return LinuxApplication::isAppImage(file); }

ChosenApplication ChosenApplication::resolve(const fs::path& chosen, const std::vector<LinuxApplication>& installed,
                                             const InstalledApplicationIndex::OwnApplication& own,
                                             const fs::path& home) {
    auto path = chosen.lexically_normal();
    while (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    const std::string name = path.filename().string();
    std::error_code error;
    const auto status = fs::status(path, error);
    const auto real = resolved(path);

    if (fs::is_regular_file(status) && path.extension() == ".desktop") {
        if (path.stem() == own.desktopID) {
            return refused(Refusal::itself, name);
        }
        for (const auto& application : installed) {
            if (resolved(application.entry) == real || application.desktopID == path.stem().string()) {
                return taken(application, name);
            }
        }
        const auto entry = duruzivoza::ApplicationDesktopEntry::read(path);
        if (!entry || entry->string("Type") != "Application") {
            return refused(Refusal::notAnApplication, name);
        }
        const auto arguments = duruzivoza::ApplicationDesktopEntry::execArguments(entry->string("Exec").value_or(""));
        if (!arguments.empty() && arguments.front().starts_with('/')) {
            const fs::path program = arguments.front();
            if (own.executable && resolved(program) == resolved(*own.executable)) {
                return refused(Refusal::itself, name);
            }
            for (const auto& application : installed) {
                if (startsApplication(program, application)) {
                    return taken(application, name);
                }
            }
        }
        return refused(Refusal::notInstalled, name);
    }
    if (fs::is_regular_file(status) && isAppImage(path)) {
        if (own.executable && resolved(*own.executable) == real) {
            return refused(Refusal::itself, name);
        }
        for (const auto& application : installed) {
            if (application.kind == LinuxApplicationKind::appImage && !application.location.empty() &&
                resolved(application.location) == real) {
                return taken(application, name);
            }
        }
        // An AppImage no desktop entry names is an application all the same:
        // the file itself is the target.
        ChosenApplication image;
        image.target = path;
        image.name = name;
        return image;
    }
    if (fs::is_directory(status)) {
        for (const auto& application : installed) {
            if (application.kind == LinuxApplicationKind::userLocal && !application.location.empty() &&
                resolved(application.location) == real) {
                return taken(application, name);
            }
        }
        // A folder where applications of the home folder are kept is one
        // that is not installed; any other folder is no application.
        for (const auto* root : {"Applications", ".local/opt", "opt"}) {
            if (real.parent_path() == resolved(home / root)) {
                return refused(Refusal::notInstalled, name);
            }
        }
    }
    return refused(Refusal::notAnApplication, name);
}

std::string ChosenApplication::refusalText() const {
    switch (refusal) {
    case Refusal::notAnApplication:
        return duruzivoza::L("uninstall.target.refused");
    case Refusal::notInstalled:
        return duruzivoza::L("uninstall.target.refused.not_installed", name);
    case Refusal::itself:
        return duruzivoza::L("uninstall.target.refused.itself");
    }
    return duruzivoza::L("uninstall.target.refused");
}

} // namespace deruzev
