#pragma once

#include "Store/Network/NetworkFlowFrame.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace deruzev {

// What the flow bands are drawn from, handed over whole on every update: the
// bands, the layout's arrangement, the keys of the bands that belong to the
// selection (none: nothing is selected) and two widths, the full width of the
// diagram and the width its node columns use now (narrower while the detail
// panel is open).
struct NetworkFlowBands {
    NetworkFlowFrame frame;
    std::vector<std::string> arrangement;
    std::optional<std::set<std::string>> litKeys;
    double width = 0;
    double chartWidth = 0;

    // The application column's width: the bands start at its inner edge.
    static constexpr double applicationColumn = 205;
    // The company column's width: the bands end at its inner edge.
    static constexpr double companyColumn = 125;
    // Nodes added, removed or reordered: the bands reshape over this spring.
    static constexpr std::chrono::milliseconds reshape{1400};
    // The detail panel opening or closing, a new lit set, a band fading out
    // after a plain redraw.
    static constexpr std::chrono::milliseconds fade{550};
    // A full rebuild waits this long after the last width change.
    static constexpr std::chrono::milliseconds settle{200};
    // The ripple's loop and the running light's sweep.
    static constexpr double rippleSeconds = 6;
    static constexpr double sweepSeconds = 3.2;
    // Fill opacity of a band, and of a band left out of a selection.
    static constexpr double fillOpacity = 0.32;
    static constexpr double ghostOpacity = 0.08;

    // What an update does, decided from the previous inputs and the new ones
    // alone. Building means shaping the bands for the new full width.
    struct Plan {
        enum class Redraw { none, jump, move };
        enum class Squeeze { none, jump, move };
        Redraw redraw = Redraw::none;
        // Rebuild once the width has stayed the same for `settle`.
        bool rebuildWhenSettled = false;
        Squeeze squeeze = Squeeze::none;
        bool recolour = false;

        friend bool operator==(const Plan&, const Plan&) = default;
    };
    // `resizing`: the window is in a live resize (reshapes then jump).
    static Plan plan(const NetworkFlowBands& before, const NetworkFlowBands& after, bool resizing = false);

    // Whether bands shaped for a width have room: the span between the two
    // columns must be positive.
    static bool hasRoom(double builtWidth) { return builtWidth - companyColumn > applicationColumn; }
    // The horizontal squeeze that makes bands built for `builtWidth` end at
    // the company column of `chartWidth`; none without room.
    static std::optional<double> squeezeFactor(double builtWidth, double chartWidth);
};

} // namespace deruzev
