#include "Store/Shell/AppTab.h"

#include "Support/Localization.h"

namespace deruzev::AppTabs {
namespace {

constexpr std::array<std::string_view, 7> rawValues{"overview", "cleanup", "applications", "space",
                                                    "memory",   "network", "maintenance"};

} // namespace

const std::array<AppTab, 7>& allCases() {
    static const std::array<AppTab, 7> cases{AppTab::overview, AppTab::cleanup, AppTab::applications, AppTab::space,
                                             AppTab::memory,   AppTab::network, AppTab::maintenance};
    return cases;
}

std::optional<AppTab> fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == raw) {
            return allCases()[i];
        }
    }
    return std::nullopt;
}

std::string_view rawValue(AppTab tab) { return rawValues[static_cast<std::size_t>(tab)]; }

std::string titleKey(AppTab tab) { return "tab." + std::string(rawValue(tab)); }
std::string purposeKey(AppTab tab) { return titleKey(tab) + ".purpose"; }

std::string title(AppTab tab) {
    switch (tab) {
    case AppTab::overview:
        return duruzivoza::L("tab.overview");
    case AppTab::cleanup:
        return duruzivoza::L("tab.cleanup");
    case AppTab::applications:
        return duruzivoza::L("tab.applications");
    case AppTab::space:
        return duruzivoza::L("tab.space");
    case AppTab::memory:
        return duruzivoza::L("tab.memory");
    case AppTab::network:
        return duruzivoza::L("tab.network");
    case AppTab::maintenance:
        return duruzivoza::L("tab.maintenance");
    }
    return {};
}

std::string purpose(AppTab tab) {
    switch (tab) {
    case AppTab::overview:
        return duruzivoza::L("tab.overview.purpose");
    case AppTab::cleanup:
        return duruzivoza::L("tab.cleanup.purpose");
    case AppTab::applications:
        return duruzivoza::L("tab.applications.purpose");
    case AppTab::space:
        return duruzivoza::L("tab.space.purpose");
    case AppTab::memory:
        return duruzivoza::L("tab.memory.purpose");
    case AppTab::network:
        return duruzivoza::L("tab.network.purpose");
    case AppTab::maintenance:
        return duruzivoza::L("tab.maintenance.purpose");
    }
    return {};
}

const std::vector<std::string>& moduleIDs(AppTab tab) {
    static const std::array<std::vector<std::string>, 7> ids{{
        {},
        {"cache", "user-junk", "ai-residue", "project-artifacts", "docker", "browser-privacy"},
        {"uninstaller", "startup", "security", "ai-permissions"},
        {"disk-map", "large-and-duplicate"},
        {"memory", "dev-servers"},
        {},
        {},
    }};
    return ids[static_cast<std::size_t>(tab)];
}

AppTab tab(std::string_view moduleID) {
    for (AppTab candidate : allCases()) {
        for (const auto& id : moduleIDs(candidate)) {
            if (id == moduleID) {
                return candidate;
            }
        }
    }
    return AppTab::cleanup;
}

} // namespace deruzev::AppTabs
