#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deruzev {

// The main window's seven tabs and the modules each one shows. The raw value
// is stored by the window state, so it never changes.
enum class AppTab { overview, cleanup, applications, space, memory, network, maintenance };

namespace AppTabs {

const std::array<AppTab, 7>& allCases();
std::optional<AppTab> fromRawValue(std::string_view raw);
std::string_view rawValue(AppTab tab);

// "tab." + raw value, and that followed by ".purpose".
std::string titleKey(AppTab tab);
std::string purposeKey(AppTab tab);
// Localized, looked up on every read.
std::string title(AppTab tab);
std::string purpose(AppTab tab);

// The module ids the tab shows, in display order.
const std::vector<std::string>& moduleIDs(AppTab tab);

// The tab that shows a module; `cleanup` for an id no tab holds.
AppTab tab(std::string_view moduleID);

} // namespace AppTabs
} // namespace deruzev
