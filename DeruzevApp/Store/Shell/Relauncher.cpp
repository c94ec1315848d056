#include "Store/Shell/Relauncher.h"

#include "Platform/ExecutableLocation.h"
#include "Store/Shell/CommandLine.h"
#include "Support/CleanerLog.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cerrno>
#include <thread>

namespace deruzev {

std::optional<unsigned long long> RelaunchMarker::startTimeOf(pid_t pid, const duruzivoza::ProcessList& processes) {
    const auto identity = processes.identity(pid);
    if (!identity) {
        return std::nullopt;
    }
    return identity->startTime;
}

std::optional<RelaunchMarker> RelaunchMarker::current(const duruzivoza::ProcessList& processes) {
    const pid_t self = ::getpid();
    const auto start = startTimeOf(self, processes);
    if (!start) {
        return std::nullopt;
    }
    return RelaunchMarker{self, *start};
}

std::string RelaunchMarker::argument() const {
    return std::string(AppRelauncher::markerPrefix) + std::to_string(pid) + ":" + std::to_string(startTime);
}

std::optional<RelaunchMarker> RelaunchMarker::parse(const std::string& argument) {
    const std::string prefix = AppRelauncher::markerPrefix;
    if (argument.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    const auto rest = argument.substr(prefix.size());
    const auto colon = rest.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
        return std::nullopt;
    }
    auto digits = [](const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; };
    const auto pidText = rest.substr(0, colon), startText = rest.substr(colon + 1);
    if (!digits(pidText) || !digits(startText) || pidText.size() > 9 || startText.size() > 19) {
        return std::nullopt;
    }
    RelaunchMarker marker{static_cast<pid_t>(std::stol(pidText)), std::stoull(startText)};
    if (marker.pid <= 0) {
        return std::nullopt;
    }
    return marker;
}

std::optional<RelaunchMarker> RelaunchMarker::find(const std::vector<std::string>& arguments) {
    std::optional<RelaunchMarker> found;
    for (const auto& argument : arguments) {
        if (auto marker = parse(argument)) {
            found = marker;
        }
    }
    return found;
}

bool RelaunchMarker::isAlive(const duruzivoza::ProcessList& processes) const {
    const auto start = startTimeOf(pid, processes);
    return start && *start == startTime;
}

bool RelaunchMarker::waitForEnd(std::chrono::milliseconds limit, const duruzivoza::ProcessList& processes) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // Opened on the right process only if it is still the one named.
        bool ended = !isAlive(processes);
        while (!ended) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
            ended = ready > 0 || (ready < 0 && errno != EINTR);
        }
        ::close(fd);
        return ended || !isAlive(processes);
    }
#endif
    while (isAlive(processes)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

AppRelauncher::Parts AppRelauncher::live(std::function<void()> syncSettings, std::function<void()> quit,
                                         duruzivoza::ProcessList processes) {
    Parts parts;
    parts.self = [processes = std::move(processes)] { return RelaunchMarker::current(processes); };
    parts.syncSettings = std::move(syncSettings);
    parts.quit = std::move(quit);
    parts.program = duruzivoza::ExecutableLocation::executable().value_or(std::filesystem::path());
    const auto arguments = QCoreApplication::arguments();
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        parts.arguments.push_back(arguments[index].toStdString());
    }
    parts.start = startDetached;
    return parts;
}

std::optional<std::string> AppRelauncher::startDetached(const std::filesystem::path& program,
                                                        const std::vector<std::string>& arguments) {
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    QStringList list;
    for (const auto& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    process.setArguments(list);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return process.errorString().toStdString();
    }
    return std::nullopt;
}

std::vector<std::string> AppRelauncher::relaunchArguments(const std::vector<std::string>& original,
                                                          const RelaunchMarker& self) {
    std::vector<std::string> arguments;
    for (const auto& argument : original) {
        // The new instance opens its window: the user is looking at the old one.
        if (argument.rfind(markerPrefix, 0) != 0 && argument != CommandLine::backgroundOption) {
            arguments.push_back(argument);
        }
    }
    arguments.push_back(self.argument());
    return arguments;
}

void AppRelauncher::relaunch(const std::function<void(const std::string&)>& onFailure) {
    if (parts_.syncSettings) {
        parts_.syncSettings();
    }
    std::optional<std::string> error;
    const auto self = parts_.self ? parts_.self() : std::nullopt;
    if (!self) {
        error = "this process cannot be named to its successor";
    } else if (parts_.program.empty() || !parts_.program.is_absolute()) {
        error = "the running program's location is unknown";
    } else {
        error = parts_.start(parts_.program, relaunchArguments(parts_.arguments, *self));
    }
    if (error) {
        duruzivoza::CleanerLog::app().error("relaunch failed: %{private}s", {*error});
        onFailure(*error);
        return;
    }
    parts_.quit();
}

} // namespace deruzev
