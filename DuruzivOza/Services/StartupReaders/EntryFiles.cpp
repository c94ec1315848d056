#include "Services/StartupReaders/EntryFiles.h"

#include "Platform/RegularFile.h"

#include <algorithm>
#include <system_error>

namespace duruzivoza::EntryFiles {

std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    if (error) {
        return {};
    }
    for (std::filesystem::directory_iterator end; iterator != end; iterator.increment(error)) {
        if (error) {
            break;
        }
        auto path = iterator->path();
        if (!path.filename().string().starts_with('.')) {
            entries.push_back(std::move(path));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return entries;
}

std::variant<std::string, StartupJob::ParseFailure> read(const std::filesystem::path& file) {
    std::error_code error;
    auto target = file;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) {
        target = std::filesystem::canonical(file, error);
        if (error) {
            return StartupJob::ParseFailure::unreadable(error.value());
        }
    }
    RegularFile::ReadOptions options;
    options.maxBytes = 1024 * 1024;
    options.followsLink = false;
    auto reading = RegularFile::readTellingError(target, options);
    if (!reading.contents) {
        return StartupJob::ParseFailure::unreadable(reading.posixCode);
    }
    return std::move(*reading.contents);
}

} // namespace duruzivoza::EntryFiles
