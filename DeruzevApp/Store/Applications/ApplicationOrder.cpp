#include "Store/Applications/ApplicationOrder.h"

#include "Store/Applications/InstalledApplicationIndex.h"

#include <algorithm>
#include <cstdint>

namespace deruzev::ApplicationOrders {

std::string_view rawValue(ApplicationOrder order) {
    switch (order) {
    case ApplicationOrder::name:
        return "name";
    case ApplicationOrder::size:
        return "size";
    case ApplicationOrder::installed:
        return "installed";
    }
    return "name";
}

std::optional<ApplicationOrder> fromRawValue(std::string_view raw) {
    for (const auto order : allCases) {
        if (rawValue(order) == raw) {
            return order;
        }
    }
    return std::nullopt;
}

std::string_view labelKey(ApplicationOrder order) {
    switch (order) {
    case ApplicationOrder::name:
        return "uninstall.order.name";
    case ApplicationOrder::size:
        return "uninstall.order.size";
    case ApplicationOrder::installed:
        return "uninstall.order.installed";
    }
    return "uninstall.order.name";
}

namespace {

// Larger keys first, equal keys in their given places.
template <typename Key>
std::vector<duruzivoza::ApplicationBundle> byKeyDescending(std::vector<duruzivoza::ApplicationBundle> applications,
                                                           const Key& key) {
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const auto& left, const auto& right) { return key(right) < key(left); });
    return applications;
}

} // namespace

std::vector<duruzivoza::ApplicationBundle> sorted(ApplicationOrder order,
                                                  std::vector<duruzivoza::ApplicationBundle> applications,
                                                  const InstalledApplicationIndex& index) {
    switch (order) {
    case ApplicationOrder::name:
        return applications;
    case ApplicationOrder::size: {
        const auto& sizes = index.sizes();
        return byKeyDescending(std::move(applications), [&](const duruzivoza::ApplicationBundle& bundle) {
            const auto found = sizes.find(bundle.url.string());
            return found == sizes.end() ? std::int64_t{-1} : found->second;
        });
    }
    case ApplicationOrder::installed: {
        const auto& dates = index.installedDates();
        return byKeyDescending(std::move(applications), [&](const duruzivoza::ApplicationBundle& bundle) {
            const auto found = dates.find(bundle.url.string());
            return found == dates.end() ? InstalledApplicationIndex::Clock::time_point::min() : found->second;
        });
    }
    }
    return applications;
}

} // namespace deruzev::ApplicationOrders
