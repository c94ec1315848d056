#pragma once

namespace duruzivoza::BrowserGroup {

// The group ids of the browser privacy rows: one per browser, and the notes.
inline constexpr const char* safari = "browser.group.safari";
inline constexpr const char* chrome = "browser.group.chrome";
inline constexpr const char* chromium = "browser.group.chromium";
inline constexpr const char* brave = "browser.group.brave";
inline constexpr const char* edge = "browser.group.edge";
inline constexpr const char* firefox = "browser.group.firefox";
inline constexpr const char* notes = "browser.group.notes";

} // namespace duruzivoza::BrowserGroup
