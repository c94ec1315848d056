#pragma once

#include "Store/Overview/RateText.h"

#include <string>

namespace deruzev {

// The main figure of a gauge: a finished text, a pair of rates, or nothing
// measured yet, or a reading that failed.
struct GaugeFigure {
    enum class Case { stated, rates, pending, unreadable };

    Case kind = Case::pending;
    std::string text;  // stated only
    RateText received; // rates only
    RateText sent;     // rates only

    static GaugeFigure stated(std::string text) { return {Case::stated, std::move(text), {}, {}}; }
    static GaugeFigure rates(RateText received, RateText sent) {
        return {Case::rates, {}, std::move(received), std::move(sent)};
    }
    static GaugeFigure pending() { return {Case::pending, {}, {}, {}}; }
    static GaugeFigure unreadable() { return {Case::unreadable, {}, {}, {}}; }

    friend bool operator==(const GaugeFigure&, const GaugeFigure&) = default;
};

} // namespace deruzev
