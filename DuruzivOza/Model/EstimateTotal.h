#pragma once

#include "Support/SaturatingSum.h"

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <ranges>

namespace duruzivoza {

// Anything whose size can be summed: `displayedEstimateBytes()` (absent when
// the thing was not sized) and `isPartialMeasurement` (true when the figure is
// known to be too small), either a Boolean field or a nullary member.
template <typename T>
concept EstimatedFigure = requires(const T& figure) {
    { figure.displayedEstimateBytes() } -> std::convertible_to<std::optional<std::int64_t>>;
}
&&(
    requires(const T& figure) {
        { figure.isPartialMeasurement() } -> std::convertible_to<bool>;
    } ||
    requires(const T& figure) {
        { figure.isPartialMeasurement } -> std::convertible_to<bool>;
    });

namespace detail {
template <EstimatedFigure T>
bool isPartialEstimate(const T& figure) {
    if constexpr (requires {
                      { figure.isPartialMeasurement() } -> std::convertible_to<bool>;
                  }) {
        return figure.isPartialMeasurement();
    } else {
        return figure.isPartialMeasurement;
    }
}
} // namespace detail

// The sum of byte estimates shown for any collection of rows. `isLowerBound`
// is true when at least one summed figure was partial or absent.
struct EstimateTotal {
    std::int64_t bytes = 0;
    bool isLowerBound = false;

    static constexpr EstimateTotal zero() { return EstimateTotal{}; }

    // Adds one figure: known bytes are added; an absent or partial figure
    // makes the total a lower bound. A sum beyond the 64-bit range stops at
    // its limit rather than wrapping.
    constexpr void add(std::optional<std::int64_t> figureBytes, bool isPartial) {
        if (figureBytes) {
            bytes = saturatingAdd(bytes, *figureBytes);
        }
        isLowerBound = isLowerBound || isPartial || !figureBytes;
    }

    friend bool operator==(const EstimateTotal&, const EstimateTotal&) = default;
};

// Sums a collection (or single-pass sequence) in order; nothing sums to zero().
template <std::ranges::input_range Figures>
requires EstimatedFigure<std::ranges::range_value_t<Figures>> EstimateTotal estimateTotal(Figures&& figures) {
    EstimateTotal total = EstimateTotal::zero();
    for (const auto& figure : figures) {
        total.add(figure.displayedEstimateBytes(), detail::isPartialEstimate(figure));
    }
    return total;
}

// JSON form: an object with exactly "bytes" (integer) and "isLowerBound"
// (Boolean). Reading requires both keys with those types; anything else throws
// the JSON library's error (out_of_range for a missing key, type_error for a
// wrong type) to the caller; no default is substituted.
void to_json(nlohmann::json& json, const EstimateTotal& total);
void from_json(const nlohmann::json& json, EstimateTotal& total);

} // namespace duruzivoza
