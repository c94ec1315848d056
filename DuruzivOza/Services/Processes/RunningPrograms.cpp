#include "Services/Processes/RunningPrograms.h"

#include <algorithm>
#include <system_error>

namespace duruzivoza {

std::string RunningPrograms::resolvedText(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) {
        resolved = path.lexically_normal();
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::optional<std::vector<RunningProcess>> RunningPrograms::processes(const std::filesystem::path& folder) const {
    try {
        return processes(folder, processes_.snapshot());
    } catch (const ProcessListError&) {
        return std::nullopt;
    }
}

std::vector<RunningProcess> RunningPrograms::processes(const std::filesystem::path& folder,
                                                       const std::vector<RunningProcess>& snapshot) {
    const std::string folderText = resolvedText(folder);
    const std::string prefix = folderText + "/";
    std::vector<RunningProcess> found;
    for (const auto& process : snapshot) {
        if (process.path.empty() || process.ownedByAnotherUser) {
            continue;
        }
        const std::string path = resolvedText(process.path);
        if (path == folderText || path.starts_with(prefix)) {
            found.push_back(process);
        }
    }
    return found;
}

RunningStatus RunningPrograms::status(const std::filesystem::path& folder) const {
    try {
        return status(folder, processes_.snapshot());
    } catch (const ProcessListError&) {
        return RunningStatus::unknown();
    }
}

RunningStatus RunningPrograms::status(const std::filesystem::path& folder,
                                      const std::vector<RunningProcess>& snapshot) {
    auto found = processes(folder, snapshot);
    if (!found.empty()) {
        return RunningStatus::running(found.front().name);
    }
    bool incomplete = std::any_of(snapshot.begin(), snapshot.end(), [&](const RunningProcess& process) {
        return process.executableUnreadable && !process.ownedByAnotherUser && mightRun(process, folder);
    });
    return incomplete ? RunningStatus::unknown() : RunningStatus::notRunning();
}

bool RunningPrograms::mightRun(const RunningProcess& process, const std::filesystem::path& folder) {
    std::error_code error;
    const auto type = std::filesystem::status(folder, error).type();
    if (type == std::filesystem::file_type::directory || type == std::filesystem::file_type::not_found ||
        type == std::filesystem::file_type::none || process.name.empty()) {
        // Anything could run from a folder, or from a place not seen.
        return true;
    }
    // The kernel keeps the first 15 bytes of the name the program was
    // started by.
    constexpr std::size_t commandNameLength = 15;
    const auto cut = [](const std::filesystem::path& path) {
        return path.filename().string().substr(0, commandNameLength);
    };
    const auto name = process.name.substr(0, commandNameLength);
    return name == cut(folder) || name == cut(std::filesystem::path(resolvedText(folder)));
}

bool RunningPrograms::isRunning(const std::filesystem::path& folder) const {
    return status(folder).kind() != RunningStatus::Kind::notRunning;
}

} // namespace duruzivoza
