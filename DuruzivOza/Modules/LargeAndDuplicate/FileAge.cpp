#include "Modules/LargeAndDuplicate/FileAge.h"

#include "Support/FileDates.h"

namespace duruzivoza {

std::optional<FileAge> FileAgeReader::age(
    const std::filesystem::path& url,
    const std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>& dateAdded,
    const std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>&
        modificationDate) {
    if (dateAdded) {
        if (auto added = dateAdded(url)) {
            return FileAge{*added, false};
        }
    }
    if (modificationDate) {
        if (auto modified = modificationDate(url)) {
            return FileAge{*modified, true};
        }
    }
    return std::nullopt;
}

std::optional<FileAge> FileAgeReader::age(const std::filesystem::path& url) {
    return age(url, nullptr, &FileDates::modificationDate);
}

bool DatalessIOPolicy::apply() { return true; }

} // namespace duruzivoza
