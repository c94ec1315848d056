#include "Services/StartupReaders/OtherPlatform/LaunchdDisabledList.h"

#include "Support/PropertyList.h"

#include <system_error>

namespace duruzivoza {

std::filesystem::path LaunchdDisabledList::directory(const std::filesystem::path& root) {
    return root / "var/db/com.apple.xpc.launchd";
}

std::filesystem::path LaunchdDisabledList::url(StartupScope domain, std::uint32_t userID,
                                               const std::filesystem::path& root) {
    if (domain == StartupScope::system) {
        return directory(root) / "disabled.plist";
    }
    return directory(root) / ("disabled." + std::to_string(userID) + ".plist");
}

DisabledJobList::Reading LaunchdDisabledList::read(std::uint32_t userID, const std::filesystem::path& root) {
    DisabledJobList::Reading reading;
    for (StartupScope domain : {StartupScope::user, StartupScope::system}) {
        auto file = url(domain, userID, root);
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            if (!error || error == std::errc::no_such_file_or_directory) {
                reading.list.entries[domain] = {};
                continue;
            }
            // The folder above cannot be searched: the file may well exist.
            reading.failures.push_back(DisabledJobListError::unreadable(file.string(), error.value()));
            continue;
        }
        auto parsed = PropertyList::read(file);
        if (const auto* failure = std::get_if<PropertyListFailure>(&parsed)) {
            reading.failures.push_back(DisabledJobListError::unreadable(file.string(), failure->posixCode));
            continue;
        }
        const auto* dictionary = std::get<PropertyListValue>(parsed).dictionary();
        std::map<std::string, bool> table;
        bool wellFormed = dictionary != nullptr;
        if (wellFormed) {
            for (const auto& [label, value] : *dictionary) {
                auto flag = value.boolean();
                if (!flag) {
                    wellFormed = false;
                    break;
                }
                table[label] = *flag;
            }
        }
        if (!wellFormed) {
            reading.failures.push_back(DisabledJobListError::malformed(file.string()));
            continue;
        }
        reading.list.entries[domain] = std::move(table);
    }
    return reading;
}

} // namespace duruzivoza
