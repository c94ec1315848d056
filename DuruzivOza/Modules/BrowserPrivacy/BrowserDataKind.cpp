#include "Modules/BrowserPrivacy/BrowserDataKind.h"

#include "Support/Localization.h"

namespace duruzivoza::BrowserDataKinds {
namespace {

struct Facts {
    std::string_view raw;
    std::string_view title;
    // Empty: no warning.
    std::string_view warning;
    RiskTier risk;
};

constexpr std::array<Facts, 16> facts{{
    {"httpCache", "browser.kind.http_cache.title", "", RiskTier::on},
    {"serviceWorkers", "browser.kind.service_workers.title", "", RiskTier::on},
    {"icons", "browser.kind.icons.title", "", RiskTier::on},
    {"cookies", "browser.kind.cookies.title", "browser.warning.cookies", RiskTier::off},
    {"history", "browser.kind.history.title", "browser.warning.history", RiskTier::off},
    {"bounceTracking", "browser.kind.bounce_tracking.title", "browser.warning.bounce_tracking", RiskTier::off},
    {"siteStorage", "browser.kind.site_storage.title", "browser.warning.site_storage", RiskTier::off},
    {"sessions", "browser.kind.sessions.title", "browser.warning.sessions", RiskTier::off},
    {"passwords", "browser.kind.passwords.title", "browser.warning.passwords", RiskTier::locked},
    {"autofill", "browser.kind.autofill.title", "browser.warning.autofill", RiskTier::locked},
    {"bookmarks", "browser.kind.bookmarks.title", "browser.warning.bookmarks", RiskTier::locked},
    {"settings", "browser.kind.settings.title", "browser.warning.settings", RiskTier::locked},
    {"extensions", "browser.kind.extensions.title", "browser.warning.extensions", RiskTier::locked},
    {"wallet", "browser.kind.wallet.title", "browser.warning.wallet", RiskTier::locked},
    {"onDeviceModel", "browser.kind.on_device_model.title", "browser.warning.on_device_model", RiskTier::off},
    {"trackingProtection", "browser.kind.tracking_protection.title", "browser.warning.tracking_protection",
     RiskTier::off},
}};

const Facts& of(BrowserDataKind kind) { return facts[static_cast<std::size_t>(kind)]; }

} // namespace

const std::array<BrowserDataKind, 16>& allCases() {
    static constexpr std::array<BrowserDataKind, 16> cases{
        BrowserDataKind::httpCache,     BrowserDataKind::serviceWorkers,
        BrowserDataKind::icons,         BrowserDataKind::cookies,
        BrowserDataKind::history,       BrowserDataKind::bounceTracking,
        BrowserDataKind::siteStorage,   BrowserDataKind::sessions,
        BrowserDataKind::passwords,     BrowserDataKind::autofill,
        BrowserDataKind::bookmarks,     BrowserDataKind::settings,
        BrowserDataKind::extensions,    BrowserDataKind::wallet,
        BrowserDataKind::onDeviceModel, BrowserDataKind::trackingProtection,
    };
    return cases;
}

std::string_view rawValue(BrowserDataKind kind) { return of(kind).raw; }

std::optional<BrowserDataKind> fromRawValue(std::string_view raw) {
    for (auto kind : allCases()) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view titleKey(BrowserDataKind kind) { return of(kind).title; }

std::string title(BrowserDataKind kind) { return L(titleKey(kind)); }

std::optional<std::string_view> warningKey(BrowserDataKind kind, BrowserEngine engine) {
    if (kind == BrowserDataKind::history) {
        switch (engine) {
        case BrowserEngine::webKit:
            return "browser.warning.history.safari";
        case BrowserEngine::gecko:
            return "browser.warning.history.firefox";
        case BrowserEngine::chromium:
            break;
        }
    }
    if (of(kind).warning.empty()) {
        return std::nullopt;
    }
    return of(kind).warning;
}

std::optional<std::string> warning(BrowserDataKind kind, BrowserEngine engine) {
    auto key = warningKey(kind, engine);
    if (!key) {
        return std::nullopt;
    }
    return L(*key);
}

RiskTier risk(BrowserDataKind kind, BrowserEngine engine) {
    if (kind == BrowserDataKind::history && engine != BrowserEngine::chromium) {
        return RiskTier::locked;
    }
    return of(kind).risk;
}

} // namespace duruzivoza::BrowserDataKinds
