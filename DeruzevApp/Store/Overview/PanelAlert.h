#pragma once

#include "Store/Shell/WindowState.h"

#include <optional>
#include <string>
#include <variant>

namespace deruzev {

// One alert at the top of the menu-bar panel.
struct PanelAlert {
    enum class Severity { info = 0, warning = 1, critical = 2 };

    // What choosing the alert does.
    struct Action {
        struct Open {
            WindowDestination destination;
            friend bool operator==(const Open&, const Open&) = default;
        };
        struct ShowUpdate {
            friend bool operator==(const ShowUpdate&, const ShowUpdate&) = default;
        };
        struct FreeMemory {
            friend bool operator==(const FreeMemory&, const FreeMemory&) = default;
        };
        std::variant<Open, ShowUpdate, FreeMemory> value;

        static Action open(WindowDestination destination) { return {Open{std::move(destination)}}; }
        static Action showUpdate() { return {ShowUpdate{}}; }
        static Action freeMemory() { return {FreeMemory{}}; }
        friend bool operator==(const Action&, const Action&) = default;
    };

    std::string id; // the alert's kind: "memory", "disk", "battery.low" ...
    Severity severity = Severity::info;
    std::string symbol;
    std::string text;
    std::optional<Action> action;

    friend bool operator==(const PanelAlert&, const PanelAlert&) = default;
};

} // namespace deruzev
