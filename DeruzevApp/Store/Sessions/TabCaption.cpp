#include "Store/Sessions/TabCaption.h"

#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>

namespace deruzev::TabCaption {

std::string bytes(std::int64_t count) { return duruzivoza::ByteCountText::nonAdaptiveFile(count); }

std::string count(std::int64_t value) { return count(value, duruzivoza::Localization::localeIdentifier()); }

std::string count(std::int64_t value, const std::string& localeIdentifier) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(localeIdentifier.c_str()))
                               .grouping(UNUM_GROUPING_OFF)
                               .formatInt(value, status);
    std::string text;
    formatted.toString(status).toUTF8String(text);
    if (U_FAILURE(status) || text.empty()) {
        return std::to_string(value);
    }
    return text;
}

std::optional<std::string> badge(AppTab tab, const CleanerStore& store, const InstalledApplicationIndex& index) {
    switch (tab) {
    case AppTab::overview:
        if (const auto available = store.volume().availableBytes()) {
            return bytes(*available);
        }
        return std::nullopt;
    case AppTab::cleanup: {
        const auto modules = store.scan().modules(AppTab::cleanup);
        const bool anyReady = std::any_of(modules.begin(), modules.end(), [](const CleanerStore::Module& module) {
            return module.state.kind() == ModuleState::Kind::ready;
        });
        if (anyReady) {
            // Every module of the tab counts, not only the ready ones; a
            // lower bound is shown as the figure it has.
            const auto estimate = StoreFigures::estimatedBytes(modules).bytes;
            if (estimate < 1) {
                return std::nullopt;
            }
            return bytes(estimate);
        }
        if (const auto& last = store.scan().lastScan()) {
            return bytes(last->cleanupFound.bytes);
        }
        return std::nullopt;
    }
    case AppTab::applications:
        if (index.hasRead()) {
            return count(static_cast<std::int64_t>(index.applications().size()));
        }
        return std::nullopt;
    case AppTab::space:
    case AppTab::memory:
    case AppTab::network:
    case AppTab::maintenance:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> accessBadge(const CleanerStore& store) {
    if (store.scan().accessReport().isEmpty()) {
        return std::nullopt;
    }
    return count(static_cast<std::int64_t>(store.scan().accessReport().unreadableFileCount));
}

std::optional<std::string> badgeMeaning(AppTab tab) {
    switch (tab) {
    case AppTab::overview:
        return duruzivoza::L("sidebar.badge.free");
    case AppTab::cleanup:
        return duruzivoza::L("sidebar.badge.found");
    case AppTab::applications:
        return duruzivoza::L("sidebar.badge.applications");
    case AppTab::space:
    case AppTab::memory:
    case AppTab::network:
    case AppTab::maintenance:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string accessBadgeMeaning() { return duruzivoza::L("sidebar.badge.unreadable"); }

std::optional<std::string> accessText(const CleanerStore& store) {
    if (store.scan().hasScanned()) {
        if (store.scan().accessReport().isEmpty()) {
            return duruzivoza::L("access.empty.title");
        }
        return duruzivoza::L("access.count", static_cast<long long>(store.scan().accessReport().unreadableFileCount));
    }
    if (store.scan().isScanning()) {
        return std::nullopt;
    }
    return duruzivoza::L("ui.no_scan_yet");
}

} // namespace deruzev::TabCaption
