#pragma once

#include "Model/RiskTier.h"
#include "Modules/BrowserPrivacy/BrowserEngine.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// The sixteen kinds of browser data, one row each per browser. The order is
// the order of a browser's rows.
enum class BrowserDataKind {
    httpCache,
    serviceWorkers,
    icons,
    cookies,
    history,
    bounceTracking,
    siteStorage,
    sessions,
    passwords,
    autofill,
    bookmarks,
    settings,
    extensions,
    wallet,
    onDeviceModel,
    trackingProtection,
};

namespace BrowserDataKinds {

const std::array<BrowserDataKind, 16>& allCases();
// The case name ("trackingProtection").
std::string_view rawValue(BrowserDataKind kind);
// The kind of a case name; none for any other text.
std::optional<BrowserDataKind> fromRawValue(std::string_view raw);

std::string_view titleKey(BrowserDataKind kind);
// The localized title.
std::string title(BrowserDataKind kind);
// The warning key for an engine; none for the three cache-like kinds.
std::optional<std::string_view> warningKey(BrowserDataKind kind, BrowserEngine engine);
// The localized warning.
std::optional<std::string> warning(BrowserDataKind kind, BrowserEngine engine);
RiskTier risk(BrowserDataKind kind, BrowserEngine engine);

} // namespace BrowserDataKinds

} // namespace duruzivoza
