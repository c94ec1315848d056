#include "Store/Shell/WindowState.h"

namespace deruzev {
namespace {

constexpr std::string_view tabPrefix = "tab:";

} // namespace

std::string SidebarSelection::rawValue() const {
    switch (kind) {
    case Kind::history:
        return "history";
    case Kind::access:
        return "access";
    case Kind::tab:
        break;
    }
    return std::string(tabPrefix) + std::string(AppTabs::rawValue(tab));
}

std::optional<SidebarSelection> SidebarSelection::fromRawValue(std::string_view raw) {
    if (raw == "history") {
        return history();
    }
    if (raw == "access") {
        return access();
    }
    if (raw.starts_with(tabPrefix)) {
        if (auto tab = AppTabs::fromRawValue(raw.substr(tabPrefix.size()))) {
            return ofTab(*tab);
        }
    }
    return std::nullopt;
}

WindowState::WindowState(UserDefaults& defaults) : defaults_(&defaults) {
    if (auto stored = defaults.string(selectionKey)) {
        if (auto selection = SidebarSelection::fromRawValue(stored->toStdString())) {
            sidebarSelection_ = *selection;
        }
    }
}

void WindowState::setSidebarSelection(const SidebarSelection& selection) {
    const bool changed = !(selection == sidebarSelection_);
    sidebarSelection_ = selection;
    defaults_->set(selectionKey, QString::fromStdString(selection.rawValue()));
    if (changed) {
        emit sidebarSelectionChanged();
    }
}

void WindowState::setPaneModuleIDs(std::map<AppTab, std::string> ids) {
    if (ids == paneModuleIDs_) {
        return;
    }
    paneModuleIDs_ = std::move(ids);
    emit paneModuleIDsChanged();
}

void WindowState::setFocus(std::optional<ScreenFocus> focus) {
    if (focus == focus_) {
        return;
    }
    focus_ = std::move(focus);
    emit focusChanged();
}

void WindowState::setIsReportPresented(bool presented) {
    if (presented == isReportPresented_) {
        return;
    }
    isReportPresented_ = presented;
    emit isReportPresentedChanged();
}

void WindowState::open(const std::string& moduleID, std::optional<std::string> groupID) {
    const AppTab tab = AppTabs::tab(moduleID);
    // Written even when the tab already showed this pane, so a pane picker
    // that was moved away hears of it.
    paneModuleIDs_[tab] = moduleID;
    emit paneModuleIDsChanged();
    setSidebarSelection(SidebarSelection::ofTab(tab));
    setFocus(ScreenFocus{moduleID, std::move(groupID)});
}

std::optional<std::string> WindowState::paneModuleID(AppTab tab) const {
    if (auto found = paneModuleIDs_.find(tab); found != paneModuleIDs_.end()) {
        return found->second;
    }
    if (tab == AppTab::overview || tab == AppTab::network || tab == AppTab::maintenance) {
        return std::nullopt;
    }
    const auto& ids = AppTabs::moduleIDs(tab);
    if (ids.empty()) {
        return std::nullopt;
    }
    return ids.front();
}

void WindowState::open(const WindowDestination& destination, const std::function<void()>& show) {
    if (const auto* module = std::get_if<WindowDestination::Module>(&destination.value)) {
        open(module->moduleID, module->groupID);
    } else {
        const auto& screen = std::get<WindowDestination::Screen>(destination.value);
        setSidebarSelection(screen.selection);
        // A fresh empty focus, so the screen scrolls to its top even when it
        // was already shown.
        focus_.reset();
        setFocus(ScreenFocus{});
    }
    if (show) {
        show();
    }
}

} // namespace deruzev

#include "moc_WindowState.cpp"
