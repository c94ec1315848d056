#pragma once

#include "Store/Overview/GaugeFigure.h"
#include "Store/Overview/GaugeMeter.h"
#include "Store/Shell/WindowState.h"

#include <array>
#include <optional>
#include <string>

namespace deruzev {

// One live gauge ready to draw.
struct MenuGauge {
    // The identity of a gauge, in display order.
    enum class Kind { processor, graphics, memory, disk, network, battery };
    static constexpr std::array<Kind, 6> allKinds{Kind::processor, Kind::graphics, Kind::memory,
                                                  Kind::disk,      Kind::network,  Kind::battery};

    Kind id = Kind::processor;
    std::string title;
    std::string symbolName;
    GaugeFigure figure;
    std::optional<GaugeMeter> meter;   // absent for the network gauge
    std::optional<std::string> detail; // one line of explanation (help text)
    std::optional<WindowDestination> destination;
    std::optional<std::string> chip; // a short extra fact

    friend bool operator==(const MenuGauge&, const MenuGauge&) = default;
};

} // namespace deruzev
