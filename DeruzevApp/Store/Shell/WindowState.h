#pragma once

#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/AppTab.h"

#include <QObject>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace deruzev {

// A sidebar entry: one of the seven tabs, the removal history or the access page.
struct SidebarSelection {
    enum class Kind { tab, history, access };
    Kind kind = Kind::tab;
    AppTab tab = AppTab::overview; // meaningful for `tab` only

    static SidebarSelection ofTab(AppTab tab) { return {Kind::tab, tab}; }
    static SidebarSelection history() { return {Kind::history, AppTab::overview}; }
    static SidebarSelection access() { return {Kind::access, AppTab::overview}; }
    // Every entry, in the sidebar's order: the seven tabs, the history, the access page.
    static std::array<SidebarSelection, 9> every() {
        return {ofTab(AppTab::overview),
                ofTab(AppTab::cleanup),
                ofTab(AppTab::space),
                ofTab(AppTab::applications),
                ofTab(AppTab::memory),
                ofTab(AppTab::network),
                ofTab(AppTab::maintenance),
                history(),
                access()};
    }

    // "tab:" + the tab's raw value, "history" or "access".
    std::string rawValue() const;
    // Exact, case-sensitive reading of a raw value; nothing for anything else.
    static std::optional<SidebarSelection> fromRawValue(std::string_view raw);

    friend bool operator==(const SidebarSelection& a, const SidebarSelection& b) {
        return a.rawValue() == b.rawValue();
    }
};

// A pending scroll target in the main window.
struct ScreenFocus {
    std::optional<std::string> moduleID;
    std::optional<std::string> groupID;
    friend bool operator==(const ScreenFocus&, const ScreenFocus&) = default;
};

// A place a panel row, a gauge or a notice leads to.
struct WindowDestination {
    struct Screen {
        SidebarSelection selection;
        friend bool operator==(const Screen&, const Screen&) = default;
    };
    struct Module {
        std::string moduleID;
        std::optional<std::string> groupID;
        friend bool operator==(const Module&, const Module&) = default;
    };
    std::variant<Screen, Module> value;

    static WindowDestination screen(SidebarSelection selection) { return {Screen{selection}}; }
    static WindowDestination module(std::string moduleID, std::optional<std::string> groupID = std::nullopt) {
        return {Module{std::move(moduleID), std::move(groupID)}};
    }
    friend bool operator==(const WindowDestination&, const WindowDestination&) = default;
};

// The main window's navigation state, one per process. Only the sidebar
// selection outlives the process (under "window.sidebarSelection").
class WindowState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* selectionKey = "window.sidebarSelection";

    // Restores the stored selection; an absent or unreadable one gives the overview tab.
    explicit WindowState(UserDefaults& defaults);

    const SidebarSelection& sidebarSelection() const { return sidebarSelection_; }
    // Always stored; observers hear of it only when the raw value changes.
    void setSidebarSelection(const SidebarSelection& selection);

    const std::map<AppTab, std::string>& paneModuleIDs() const { return paneModuleIDs_; }
    void setPaneModuleIDs(std::map<AppTab, std::string> ids);

    const std::optional<ScreenFocus>& focus() const { return focus_; }
    void setFocus(std::optional<ScreenFocus> focus);

    bool isReportPresented() const { return isReportPresented_; }
    void setIsReportPresented(bool presented);

    // Selects the tab that lists the module, records it as that tab's pane and
    // asks for a scroll to the module (and group).
    void open(const std::string& moduleID, std::optional<std::string> groupID = std::nullopt);

    // The tab's chosen pane, else its first module; nothing for tabs without panes.
    std::optional<std::string> paneModuleID(AppTab tab) const;

    // Opens a destination, then brings the main window forward through `show`.
    void open(const WindowDestination& destination, const std::function<void()>& show);

signals:
    void sidebarSelectionChanged();
    void paneModuleIDsChanged();
    void focusChanged();
    void isReportPresentedChanged();

private:
    UserDefaults* defaults_;
    SidebarSelection sidebarSelection_;
    std::map<AppTab, std::string> paneModuleIDs_;
    std::optional<ScreenFocus> focus_;
    bool isReportPresented_ = false;
};

} // namespace deruzev
