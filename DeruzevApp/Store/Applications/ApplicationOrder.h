#pragma once

#include "Services/LinuxApplications/ApplicationBundle.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace deruzev {

class InstalledApplicationIndex;

// The order of the picker's installed applications, kept in the settings
// under "uninstall.order".
enum class ApplicationOrder { name, size, installed };

namespace ApplicationOrders {

inline constexpr const char* defaultsKey = "uninstall.order";

// In segment order.
inline constexpr std::array<ApplicationOrder, 3> allCases{ApplicationOrder::name, ApplicationOrder::size,
                                                          ApplicationOrder::installed};

// "name", "size", "installed".
std::string_view rawValue(ApplicationOrder order);
// The order of exactly one of the raw values (case counts); nothing otherwise.
std::optional<ApplicationOrder> fromRawValue(std::string_view raw);
// The segment's label key.
std::string_view labelKey(ApplicationOrder order);

// The list in the order: by name it stays as given (the index's order); by
// size the largest measured bundle first; by installation the most recent
// first. Equal keys keep their places, and bundles without a size or date
// come last in the given order.
std::vector<duruzivoza::ApplicationBundle> sorted(ApplicationOrder order,
                                                  std::vector<duruzivoza::ApplicationBundle> applications,
                                                  const InstalledApplicationIndex& index);

} // namespace ApplicationOrders
} // namespace deruzev
