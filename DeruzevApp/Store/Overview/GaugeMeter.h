#pragma once

namespace deruzev {

// The bar under a gauge's figure.
struct GaugeMeter {
    enum class Tint { measured, attention };

    double fraction = 0; // the filled part, nominally 0...1
    Tint tint = Tint::measured;

    friend bool operator==(const GaugeMeter&, const GaugeMeter&) = default;
};

} // namespace deruzev
