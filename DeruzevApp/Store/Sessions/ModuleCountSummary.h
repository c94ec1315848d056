#pragma once

#include <string>
#include <vector>

namespace deruzev {

// One figure of a count strip (startup items, security findings).
struct CountFigure {
    std::string id;
    int value = 0;
    std::string label;
    bool isAccented = false;

    friend bool operator==(const CountFigure&, const CountFigure&) = default;
};

// The figures of a module that counts things rather than bytes, with the
// line shown under them.
struct ModuleCountSummary {
    std::vector<CountFigure> figures;
    std::string caption;

    friend bool operator==(const ModuleCountSummary&, const ModuleCountSummary&) = default;
};

} // namespace deruzev
