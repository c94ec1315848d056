#include "Services/StartupReaders/DisabledJobList.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string DisabledJobListError::description() const {
    return L(kind_ == Kind::unreadable ? "startup.disabled_list.unreadable" : "startup.disabled_list.malformed", path_);
}

const char* DisabledJobListError::what() const noexcept {
    return kind_ == Kind::unreadable ? "DisabledJobListError.unreadable" : "DisabledJobListError.malformed";
}

StartupSwitchState DisabledJobList::state(const std::string& label, StartupScope domain) const {
    auto table = entries.find(domain);
    if (table == entries.end()) {
        return StartupSwitchState::unrecorded;
    }
    auto entry = table->second.find(label);
    if (entry == table->second.end()) {
        return StartupSwitchState::unrecorded;
    }
    return entry->second ? StartupSwitchState::disabled : StartupSwitchState::enabled;
}

std::vector<std::string> DisabledJobList::labels(StartupScope domain) const {
    std::vector<std::string> found;
    if (auto table = entries.find(domain); table != entries.end()) {
        for (const auto& [label, value] : table->second) {
            found.push_back(label);
        }
    }
    return found; // the map's order: plain byte order
}

} // namespace duruzivoza
