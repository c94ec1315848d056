#include "Store/Modules/ModuleRecovery.h"

#include "Platform/ProcessEnvironment.h"
#include "Platform/RegularFile.h"
#include "Platform/UserFolders.h"
#include "Store/Modules/ScanModule.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <sstream>
#include <system_error>

namespace deruzev {
namespace {

// Splits an Exec value into arguments by the desktop entry quoting rules.
std::optional<std::vector<std::string>> splitExec(const std::string& value) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < value.size() &&
                std::string_view("\"`$\\").find(value[i + 1]) != std::string_view::npos) {
                current.push_back(value[++i]);
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current.push_back(c);
            }
        } else if (c == '"') {
            inQuotes = true;
            hasArgument = true;
        } else if (c == ' ' || c == '\t') {
            if (hasArgument) {
                arguments.push_back(current);
                current.clear();
                hasArgument = false;
            }
        } else {
            current.push_back(c);
            hasArgument = true;
        }
    }
    if (inQuotes) {
        return std::nullopt;
    }
    if (hasArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

// Drops field codes: an argument that is only a field code goes; "%%" becomes "%".
std::vector<std::string> withoutFieldCodes(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (const auto& argument : arguments) {
        if (argument.size() == 2 && argument[0] == '%' && argument[1] != '%') {
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%' && i + 1 < argument.size()) {
                if (argument[i + 1] == '%') {
                    text.push_back('%');
                }
                ++i;
                continue;
            }
            text.push_back(argument[i]);
        }
        kept.push_back(text);
    }
    return kept;
}

} // namespace

std::optional<ModuleRecovery> ModuleRecovery::offer(std::string_view moduleID,
                                                    const std::optional<std::filesystem::path>& applicationEntry) {
    if (ScanModules::fromRawValue(moduleID) != ScanModule::docker || !applicationEntry) {
        return std::nullopt;
    }
    const std::filesystem::path entry = *applicationEntry;
    return ModuleRecovery{
        duruzivoza::L("docker.action.start"), [entry] {
            const auto arguments = command(entry);
            if (!arguments || arguments->empty()) {
                duruzivoza::CleanerLog::app().error("desktop entry %{private}s has no usable Exec line", {entry});
                return;
            }
            if (!start(*arguments)) {
                duruzivoza::CleanerLog::app().error("could not start %{private}s", {arguments->front()});
            }
        }};
}

bool ModuleRecovery::start(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return false;
    }
    // A program named without a folder is looked for on PATH once, here;
    // only its absolute path is started.
    QString program = QString::fromStdString(arguments.front());
    if (!program.startsWith('/')) {
        program = QStandardPaths::findExecutable(program);
    }
    if (program.isEmpty()) {
        return false;
    }
    QStringList rest;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        rest.append(QString::fromStdString(arguments[i]));
    }
    return QProcess::startDetached(program, rest);
}

std::optional<std::filesystem::path> ModuleRecovery::installedApplication() {
    const duruzivoza::XdgLocations locations(duruzivoza::UserFolders::home(), "/",
                                             duruzivoza::ProcessEnvironment::current());
    return installedApplication(locations, [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    });
}

std::optional<std::filesystem::path>
ModuleRecovery::installedApplication(const duruzivoza::XdgLocations& locations,
                                     const duruzivoza::DockerDesktop::ExistenceTest& exists) {
    if (!exists) {
        return std::nullopt;
    }
    for (const auto& base : locations.applicationDataFolders()) {
        const auto candidate = base / "applications" / desktopEntryName;
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ModuleRecovery::command(const std::filesystem::path& desktopEntry) {
    const auto contents = duruzivoza::RegularFile::read(desktopEntry, {.maxBytes = 1024 * 1024});
    if (!contents) {
        return std::nullopt;
    }
    std::stringstream lines(*contents);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("[")) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.starts_with("Exec")) {
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string::npos || line.substr(0, equals).find_first_not_of(" \t", 4) != std::string::npos) {
            continue;
        }
        auto value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // The key-file escapes of a string value come first.
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                const char next = value[i + 1];
                if (next == 's') {
                    unescaped.push_back(' ');
                    ++i;
                    continue;
                }
                if (next == 't') {
                    unescaped.push_back('\t');
                    ++i;
                    continue;
                }
                if (next == 'n' || next == 'r') {
                    ++i;
                    continue;
                }
                if (next == '\\') {
                    // One backslash, which the quoting rules read next ("\\\\"
                    // in the file is one literal backslash in a quoted argument).
                    unescaped.push_back('\\');
                    ++i;
                    continue;
                }
            }
            unescaped.push_back(value[i]);
        }
        auto arguments = splitExec(unescaped);
        if (!arguments) {
            return std::nullopt;
        }
        auto kept = withoutFieldCodes(*arguments);
        if (kept.empty()) {
            return std::nullopt;
        }
        return kept;
    }
    return std::nullopt;
}

} // namespace deruzev
