#include "Interface/Network/FlowBandRaster.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Where the processor has AVX2, the drawing runs on a second copy of itself
// made for it, picked once when the program loads: the runs of pixels then
// go eight (a plain fill) or four (the running light) at a time in one
// register. Elsewhere they go four and two at a time, as SSE2's registers
// hold: split into halves, the wider steps were slower there. The pixels
// are the same either way. Everything the drawing does per pixel is inlined
// into it, so that it all lands in the copy; the vectors wider than SSE2's
// are only handed between such inlined functions, so the warning that
// handing them over would differ without AVX does not apply. A third copy,
// for processors with AVX-512, takes the same steps; the compiler's choice
// of instructions there (comparisons into masks, for one) saves about 3 %.
#if defined(__x86_64__)
#define DERUZEV_ALSO_FOR_WIDER_REGISTERS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define DERUZEV_ALSO_FOR_WIDER_REGISTERS
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

namespace deruzev {
namespace {

using RasterColour = FlowBandRaster::Colour;

RasterColour rasterComponents(QRgb premultiplied) {
    return RasterColour{static_cast<float>(qBlue(premultiplied)), static_cast<float>(qGreen(premultiplied)),
                        static_cast<float>(qRed(premultiplied)), static_cast<float>(qAlpha(premultiplied))} /
           255.0f;
}

// Every channel of a pixel times `amount` / 255, rounded; two channels at a
// time.
QRgb rasterScaled(QRgb pixel, std::uint32_t amount) {
    QRgb low = (pixel & 0xff00ffu) * amount;
    low = ((low + ((low >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    QRgb high = ((pixel >> 8) & 0xff00ffu) * amount;
    high = (high + ((high >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return high | low;
}

using Quad = std::uint32_t __attribute__((vector_size(16)));
using Oct = std::uint32_t __attribute__((vector_size(32)));

// The same for four or eight pixels side by side, each pair of channels in
// 16-bit lanes, where no product or sum leaves its lane (SSE2 has no 32-bit
// multiply; the compiler would build each out of two).
template <typename Pixels, typename Halves>
[[gnu::always_inline]] inline Pixels scaledLanes(Pixels pixels, std::uint32_t amount) {
    const Halves factor = Halves{} + static_cast<std::uint16_t>(amount);
    const Pixels even = Pixels{} + 0xff00ffu;
    auto low = reinterpret_cast<Halves>(pixels & even) * factor;
    low = (low + (low >> 8) + 0x80) >> 8;
    auto high = reinterpret_cast<Halves>((pixels >> 8) & even) * factor;
    high = (high + (high >> 8) + 0x80) & 0xff00;
    return reinterpret_cast<Pixels>(high) | reinterpret_cast<Pixels>(low);
}

// `source` over `target`, both premultiplied.
inline QRgb rasterOver(QRgb source, QRgb target) { return source + rasterScaled(target, 255 - qAlpha(source)); }

// `source` over each of `count` pixels, eight at a time when `wide`, then
// four at a time.
[[gnu::always_inline]] inline void layOver(QRgb* pixels, std::size_t count, QRgb source, bool wide) {
    using Halves = std::uint16_t __attribute__((vector_size(32)));
    using QuadHalves = std::uint16_t __attribute__((vector_size(16)));
    const std::uint32_t keep = 255 - qAlpha(source);
    std::size_t index = 0;
    for (; wide && index + 8 <= count; index += 8) {
        Oct lanes;
        std::memcpy(&lanes, pixels + index, sizeof lanes);
        lanes = scaledLanes<Oct, Halves>(lanes, keep) + source;
        std::memcpy(pixels + index, &lanes, sizeof lanes);
    }
    for (; index + 4 <= count; index += 4) {
        Quad lanes;
        std::memcpy(&lanes, pixels + index, sizeof lanes);
        lanes = scaledLanes<Quad, QuadHalves>(lanes, keep) + source;
        std::memcpy(pixels + index, &lanes, sizeof lanes);
    }
    for (; index < count; ++index) {
        pixels[index] = rasterOver(source, pixels[index]);
    }
}

// The four channels of a pixel in 16-bit lanes.
using Four = std::uint16_t __attribute__((vector_size(8)));

// Pixels as bytes and as 16-bit lanes, two or four at a time, with each
// pixel's alpha lane spread over its four, and four lanes repeated for each.
struct TwoPixels {
    static constexpr std::size_t step = 2;
    using Bytes = std::uint8_t __attribute__((vector_size(8)));
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    [[gnu::always_inline]] static Lanes alphas(Lanes lanes) {
        return __builtin_shufflevector(lanes, lanes, 3, 3, 3, 3, 7, 7, 7, 7);
    }
    [[gnu::always_inline]] static Lanes spread(Four four) {
        return __builtin_shufflevector(four, four, 0, 1, 2, 3, 0, 1, 2, 3);
    }
};
struct FourPixels {
    static constexpr std::size_t step = 4;
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using Lanes = std::uint16_t __attribute__((vector_size(32)));
    [[gnu::always_inline]] static Lanes alphas(Lanes lanes) {
        return __builtin_shufflevector(lanes, lanes, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    }
    [[gnu::always_inline]] static Lanes spread(Four four) {
        return __builtin_shufflevector(four, four, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    }
};

// A gradient is laid over in finer steps than a plain colour, and rounded
// once: here in fixed point, each channel of the glow in 256ths of a step,
// what is left of the pixel below in 65536ths.
struct RasterGlow {
    std::array<std::uint32_t, 4> add{};
    std::uint32_t keep = 0;

    RasterGlow() = default;
    explicit RasterGlow(RasterColour glow) : keep(rounded((1.0f - std::clamp(glow[3], 0.0f, 1.0f)) * 65536.0f)) {
        for (std::size_t channel = 0; channel < 4; ++channel) {
            add[channel] = rounded(std::clamp(glow[channel], 0.0f, 1.0f) * 255.0f * 256.0f);
        }
    }
    // To the nearest whole number, halves up, as lround does for what is
    // not negative (the sum is exact in double), without the call.
    static std::uint32_t rounded(float value) { return static_cast<std::uint32_t>(static_cast<double>(value) + 0.5); }
    // The glow over a part of a pixel: `amount` 255ths.
    [[gnu::always_inline]] RasterGlow scaled(std::uint32_t amount) const {
        RasterGlow made = *this;
        for (auto& channel : made.add) {
            channel = (channel * amount + 127) / 255;
        }
        made.keep = 65536 - ((65536 - keep) * amount + 127) / 255;
        return made;
    }
    [[gnu::always_inline]] QRgb over(QRgb target) const {
        auto channel = [this](QRgb pixel, int shift, std::size_t index) {
            const std::uint32_t below = (pixel >> shift) & 0xffu;
            return std::min<std::uint32_t>(255, (add[index] + ((below * keep) >> 8) + 128) >> 8);
        };
        const std::uint32_t alpha = channel(target, 24, 3);
        return alpha << 24 | std::min(channel(target, 16, 2), alpha) << 16 |
               std::min(channel(target, 8, 1), alpha) << 8 | std::min(channel(target, 0, 0), alpha);
    }
    // The same over each of `count` pixels, two at a time in 16-bit lanes.
    // What is kept of the pixel below is split into 256ths and the rest, so
    // that no product leaves its lane; a sum that would is held at the top,
    // which still ends at 255 after the shift, as it does above.
    // Four pixels at a time when `wide`, then two.
    [[gnu::always_inline]] void overRun(QRgb* pixels, std::size_t count, bool wide) const {
        std::size_t index = 0;
        if (wide) {
            overLanes<FourPixels>(pixels, count, index);
        }
        overLanes<TwoPixels>(pixels, count, index);
        for (; index < count; ++index) {
            pixels[index] = over(pixels[index]);
        }
    }
    // Pixels from `index` on, `Width::step` at a time, as far as they go.
    template <typename Width>
    [[gnu::always_inline]] void overLanes(QRgb* pixels, std::size_t count, std::size_t& index) const {
        using Bytes = typename Width::Bytes;
        using Lanes = typename Width::Lanes;
        const auto whole = static_cast<std::uint16_t>(keep >> 8);
        const auto part = static_cast<std::uint16_t>(keep & 0xffu);
        const Lanes adds = Width::spread(Four{static_cast<std::uint16_t>(add[0]), static_cast<std::uint16_t>(add[1]),
                                              static_cast<std::uint16_t>(add[2]), static_cast<std::uint16_t>(add[3])});
        const Lanes half = Lanes{} + 128;
        auto saturated = [](Lanes a, Lanes b) __attribute__((always_inline)) {
            const Lanes sum = a + b;
            return sum < a ? Lanes{} + 0xffff : sum;
        };
        for (; index + Width::step <= count; index += Width::step) {
            Bytes bytes;
            std::memcpy(&bytes, pixels + index, sizeof bytes);
            const Lanes below = __builtin_convertvector(bytes, Lanes);
            const Lanes kept = below * whole + ((below * part) >> 8);
            Lanes made = saturated(saturated(adds, kept), half) >> 8;
            const Lanes alpha = Width::alphas(made);
            made = made > alpha ? alpha : made;
            bytes = __builtin_convertvector(made, Bytes);
            std::memcpy(pixels + index, &bytes, sizeof bytes);
        }
    }
};

// Copies a block of pixels, turned: `to(j, i)` = `from(i, j)` for every i in
// [i0, i1] and j in [j0, j1], where `from` runs along j and `to` along i
// (the image along a row, the column buffer along a column, or back). Four by
// four pixels are turned at a time in registers, and each line of `to` is
// written across the whole block before the next: a pixel at a time, or four
// lines at a time over and over, the stores would keep fetching the same
// cache lines again. The lines of `to` eight ahead are asked for before they
// are written: each row of the image lies on a page of its own, where the
// processor does not fetch ahead by itself, and a store to a line not in the
// cache waits for it to come from memory.
template <typename From, typename To>
[[gnu::always_inline]] inline void rasterTranspose(int i0, int i1, int j0, int j1, From from, To to) {
    constexpr int ahead = 8;
    constexpr int pixelsPerLine = 16;
    const int iEnd = i0 + (i1 - i0 + 1) / 4 * 4;
    const int jEnd = j0 + (j1 - j0 + 1) / 4 * 4;
    for (int j = j0; j < jEnd; j += 4) {
        if (j + ahead + 3 <= j1) {
            for (int line = j + ahead; line < j + ahead + 4; ++line) {
                for (int i = i0; i <= i1; i += pixelsPerLine) {
                    __builtin_prefetch(&to(line, i), 1, 3);
                }
                __builtin_prefetch(&to(line, i1), 1, 3);
            }
        }
        for (int i = i0; i < iEnd; i += 4) {
            Quad a, b, c, d;
            std::memcpy(&a, &from(i, j), sizeof a);
            std::memcpy(&b, &from(i + 1, j), sizeof b);
            std::memcpy(&c, &from(i + 2, j), sizeof c);
            std::memcpy(&d, &from(i + 3, j), sizeof d);
            const Quad ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            const Quad ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
            const Quad cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
            const Quad cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
            const Quad first = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
            const Quad second = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
            const Quad third = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
            const Quad fourth = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
            std::memcpy(&to(j, i), &first, sizeof first);
            std::memcpy(&to(j + 1, i), &second, sizeof second);
            std::memcpy(&to(j + 2, i), &third, sizeof third);
            std::memcpy(&to(j + 3, i), &fourth, sizeof fourth);
        }
        for (int within = 0; within < 4; ++within) {
            for (int i = iEnd; i <= i1; ++i) {
                to(j + within, i) = from(i, j + within);
            }
        }
    }
    for (int j = jEnd; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            to(j, i) = from(i, j);
        }
    }
}

// What std::floor gives, as a whole number, without the library call the
// baseline instruction set needs for it. Heights here are far within int.
// Above -2^20 the value is lifted by that much and truncated, one step fewer
// than correcting a truncation; a value less than 2^-32 below a whole number
// (and the lift's rounding) may then give that number, where the part of a
// pixel it leaves out is far below a 255th.
int rasterFloorToInt(double value) {
    constexpr double lift = 1 << 20;
    if (value > -lift) {
        return static_cast<int>(value + lift) - (1 << 20);
    }
    const int whole = static_cast<int>(value);
    return whole - (value < whole ? 1 : 0);
}

// An edge running straight through a whole pixel column, from height
// `left` at its left side to `left + slope` at its right; `inverse` is one
// over the slope's size, or 0 for an edge taken as level.
struct RasterStraight {
    double high = 0;
    double low = 0;
    double perRise = 0;
    // The rows it crosses.
    int first = 0;
    int last = 0;

    RasterStraight(double left, double slope, double inverse)
        : high(slope < 0 ? left + slope : left), low(slope < 0 ? left : left + slope), perRise(inverse),
          first(rasterFloorToInt(high)), last(rasterFloorToInt(low)) {}

    // The share of `row` lying below the edge: the mean, across the column,
    // of the edge's depth into the row held within 0..1. The depth runs
    // straight, so that is the difference of the held depth's integral
    // (d²/2 up to 1, d - 1/2 beyond) at both ends over the rise. A level
    // edge (or one taken as level, off by half its rise at most) cuts the
    // row at its height.
    double below(int row) const {
        if (first == last) {
            // Within the one row it crosses, the depth stays within 0..1:
            // its mean is the depth at the column's middle.
            return row < first ? 0.0 : row > last ? 1.0 : row + 1 - (high + low) / 2;
        }
        if (perRise == 0) {
            return std::clamp(row + 1 - high, 0.0, 1.0);
        }
        auto integral = [](double depth) {
            const double held = std::clamp(depth, 0.0, 1.0);
            return held * held / 2 + std::max(depth - 1, 0.0);
        };
        return (integral(row + 1 - high) - integral(row + 1 - low)) * perRise;
    }
};

bool rasterFinite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

// A painter places outline points to the nearest 64th of a pixel; so does
// this, to leave every edge pixel as it would.
double sixtyFourths(double value) {
    const double steps = value * 64;
    if (!(std::abs(steps) < 0x1p52)) {
        return std::round(steps) / 64;
    }
    // What std::round gives (halves away from zero), without the library
    // call: the whole part and the rest are both exact here.
    const auto whole = static_cast<double>(static_cast<std::int64_t>(steps));
    const double rest = steps - whole;
    return (whole + (rest >= 0.5 ? 1.0 : rest <= -0.5 ? -1.0 : 0.0)) / 64;
}

} // namespace

[[gnu::always_inline]] inline void FlowBandRaster::EdgeRows::finish() {
    if (spans.empty()) {
        first = 0;
        last = -1;
        total = 0;
        return;
    }
    if (spans.size() == 1) {
        // Most often the edge runs straight through the column within one
        // row.
        const Span& span = spans.front();
        const double row = std::floor(span.ya);
        if (span.yb >= row && span.yb < row + 1) {
            const double width = span.xb - span.xa;
            first = static_cast<int>(row);
            last = first;
            below.resize(1);
            below[0] = static_cast<float>(width * (row + 1 - (span.ya + span.yb) / 2));
            total = static_cast<float>(width);
            return;
        }
    }
    double lowest = spans.front().ya;
    double highest = lowest;
    for (const auto& span : spans) {
        lowest = std::min({lowest, span.ya, span.yb});
        highest = std::max({highest, span.ya, span.yb});
    }
    first = static_cast<int>(std::floor(lowest));
    last = static_cast<int>(std::floor(highest));
    const auto rows = static_cast<std::size_t>(last - first + 1);
    // The first half holds each row's own area below the edge, the second
    // the width of the edge within that row, which covers every row further
    // down.
    below.assign(2 * rows, 0.0f);
    auto piece = [&](double x0, double y0, double x1, double y1) {
        const double width = x1 - x0;
        if (!(width > 0)) {
            return;
        }
        const double middle = (y0 + y1) / 2;
        const int row = std::clamp(static_cast<int>(std::floor(middle)), first, last);
        const auto index = static_cast<std::size_t>(row - first);
        below[index] += static_cast<float>(width * (row + 1 - middle));
        below[rows + index] += static_cast<float>(width);
    };
    for (const auto& span : spans) {
        const double ya = span.ya;
        const double yb = span.yb;
        if (std::floor(ya) == std::floor(yb) || ya == yb) {
            piece(span.xa, ya, span.xb, yb);
            continue;
        }
        // Cut where the span crosses a row boundary.
        const double slope = (span.xb - span.xa) / (yb - ya);
        const double step = yb > ya ? 1 : -1;
        double boundary = yb > ya ? std::floor(ya) + 1 : std::ceil(ya) - 1;
        double x = span.xa;
        double y = ya;
        while (yb > ya ? boundary < yb : boundary > yb) {
            const double at = std::clamp(span.xa + (boundary - ya) * slope, x, span.xb);
            piece(x, y, at, boundary);
            x = at;
            y = boundary;
            boundary += step;
        }
        piece(x, y, span.xb, yb);
    }
    float carried = 0;
    for (std::size_t index = 0; index < rows; ++index) {
        below[index] += carried;
        carried += below[rows + index];
    }
    total = carried;
}

[[gnu::always_inline]] inline void FlowBandRaster::edges(Placed& band, double column) {
    top_.spans.clear();
    bottom_.spans.clear();
    const auto& points = band.upper;
    const double right = column + 1;
    for (std::size_t index = band.cursor; index + 1 < points.size() && points[index].x() < right; ++index) {
        const QPointF a = points[index];
        const QPointF b = points[index + 1];
        if (!(a.x() < b.x())) {
            continue;
        }
        const double xa = std::max(a.x(), column);
        const double xb = std::min(b.x(), right);
        if (!(xa < xb)) {
            continue;
        }
        // The part of a segment of either edge within the column (both
        // edges' points lie at the same x).
        auto span = [xa, xb](QPointF from, QPointF to) {
            const double slope = (to.y() - from.y()) / (to.x() - from.x());
            return EdgeRows::Span{xa, from.y() + (xa - from.x()) * slope, xb, from.y() + (xb - from.x()) * slope};
        };
        top_.spans.push_back(span(a, b));
        bottom_.spans.push_back(span(band.lower[index], band.lower[index + 1]));
    }
    top_.finish();
    bottom_.finish();
}

[[gnu::always_inline]] inline void FlowBandRaster::drawBand(Placed& band, int column, QRgb* pixels, int top, int bottom,
                                                            RasterColour shine) {
    if (!(band.left < column + 1 && band.right > column)) {
        return;
    }
    const QRgb fill = band.fill;
    const bool lightens = shine[3] > 0 && band.light > 0;
    const RasterGlow glow = lightens ? RasterGlow(shine * band.light) : RasterGlow();
    auto blend = [&](int row, float coverage) __attribute__((always_inline)) {
        // A painter's coverage runs to 256 and stops at 255.
        const auto amount = static_cast<std::uint32_t>(std::clamp(coverage * 256.0f + 0.5f, 0.0f, 255.0f));
        if (amount == 0) {
            return;
        }
        QRgb& target = pixels[row - top];
        target = rasterOver(band.fills[amount], target);
        if (lightens) {
            target = (amount == 255 ? glow : glow.scaled(amount)).over(target);
        }
    };
    auto layOverInside = [&](int first, int last) __attribute__((always_inline)) {
        QRgb* inside = pixels + (first - top);
        const auto rows = static_cast<std::size_t>(last - first + 1);
        layOver(inside, rows, fill, wideLanes_);
        if (lightens) {
            glow.overRun(inside, rows, wideLanes_);
        }
    };

    const auto& points = band.upper;
    while (band.cursor + 1 < points.size() && points[band.cursor + 1].x() <= column) {
        ++band.cursor;
    }
    if (band.cursor + 1 < points.size() && points[band.cursor].x() <= column &&
        points[band.cursor + 1].x() >= column + 1) {
        // Mostly one segment of each edge runs through the whole column.
        if (band.sloped != band.cursor) {
            band.sloped = band.cursor;
            auto slope = [](QPointF from, QPointF to) { return (to.y() - from.y()) / (to.x() - from.x()); };
            band.slopes = {slope(points[band.cursor], points[band.cursor + 1]),
                           slope(band.lower[band.cursor], band.lower[band.cursor + 1])};
            for (std::size_t edge = 0; edge < 2; ++edge) {
                // A nearly level edge is taken as level: over a tiny rise the
                // difference of integrals would be lost to rounding.
                const double rise = std::abs(band.slopes[edge]);
                band.perRises[edge] = rise > 1e-6 ? 1 / rise : 0;
            }
        }
        auto height = [column](QPointF from, double slope) { return from.y() + (column - from.x()) * slope; };
        const RasterStraight upper(height(points[band.cursor], band.slopes[0]), band.slopes[0], band.perRises[0]);
        const RasterStraight lower(height(band.lower[band.cursor], band.slopes[1]), band.slopes[1], band.perRises[1]);
        const int from = std::max(top, upper.first);
        const int to = std::min(bottom, std::max(upper.last, lower.last));
        if (upper.last < lower.first) {
            for (int row = from; row <= std::min(to, upper.last); ++row) {
                blend(row, static_cast<float>(upper.below(row)));
            }
            const int insideFirst = std::max(from, upper.last + 1);
            const int insideLast = std::min(to, lower.first - 1);
            if (insideFirst <= insideLast) {
                layOverInside(insideFirst, insideLast);
            }
            for (int row = std::max(from, lower.first); row <= to; ++row) {
                blend(row, static_cast<float>(1 - lower.below(row)));
            }
        } else {
            for (int row = from; row <= to; ++row) {
                blend(row, static_cast<float>(upper.below(row) - lower.below(row)));
            }
        }
        return;
    }

    edges(band, column);
    if (top_.last < top_.first) {
        return;
    }
    const int from = std::max(top, top_.first);
    const int to = std::min(bottom, std::max(bottom_.last, top_.last));
    if (from > to) {
        return;
    }
    // Rows the upper edge crosses, then the rows wholly inside, then those
    // the lower edge crosses.
    const int upperEnd = std::min(to, top_.last);
    for (int row = from; row <= upperEnd; ++row) {
        blend(row, top_.at(row) - bottom_.at(row));
    }
    const int insideEnd = std::min(to, bottom_.first - 1);
    const int insideFirst = std::max(from, upperEnd + 1);
    if (insideFirst <= insideEnd && top_.total >= 255.0f / 256.0f) {
        layOverInside(insideFirst, insideEnd);
    } else {
        for (int row = insideFirst; row <= insideEnd; ++row) {
            blend(row, top_.total);
        }
    }
    for (int row = std::max({from, upperEnd + 1, insideEnd + 1}); row <= to; ++row) {
        blend(row, top_.at(row) - bottom_.at(row));
    }
}

DERUZEV_ALSO_FOR_WIDER_REGISTERS void FlowBandRaster::rasterize(QImage& image, const QRect& clip,
                                                                const QTransform& toPixels, std::span<const Band> bands,
                                                                const Light& light, std::span<const QRgb> rowsBelow) {
    const QRect area = clip.intersected(image.rect());
    const int height = image.height();
    const bool laysBelow = !rowsBelow.empty();
    if (area.isEmpty() || !canDrawOn(image) || (laysBelow && rowsBelow.size() < static_cast<std::size_t>(height))) {
        return;
    }
    auto* bits = image.bits();
    const auto stride = image.bytesPerLine();
    auto line = [&](int row) { return reinterpret_cast<QRgb*>(bits + static_cast<std::ptrdiff_t>(row) * stride); };
    // Lays the rows' colours over columns `left`..`right` of rows
    // `first`..`last`, where no band is drawn.
    auto layBelow = [&](int first, int last, int left, int right) {
        if (!laysBelow || left > right) {
            return;
        }
        for (int row = first; row <= last; ++row) {
            std::fill_n(line(row) + left, right - left + 1, rowsBelow[static_cast<std::size_t>(row)]);
        }
    };
    if (bands.empty()) {
        layBelow(area.top(), area.bottom(), area.left(), area.right());
        return;
    }
    const double scaleX = toPixels.m11();
    const double scaleY = toPixels.m22();
    const double shiftX = toPixels.dx();
    const double shiftY = toPixels.dy();

    placed_.resize(bands.size());
    std::size_t count = 0;
    for (const auto& band : bands) {
        const double thickness = band.thickness * scaleY;
        if (band.upper.size() < 2 || !(thickness > 0) || (qAlpha(band.fill) == 0 && !(band.light > 0))) {
            continue;
        }
        auto& made = placed_[count];
        made.upper.clear();
        made.lower.clear();
        for (const auto& point : band.upper) {
            const double x = sixtyFourths(point.x() * scaleX + shiftX);
            const double y = point.y() * scaleY + shiftY;
            made.upper.emplace_back(x, sixtyFourths(y));
            made.lower.emplace_back(x, sixtyFourths(y + thickness));
        }
        if (!std::all_of(made.upper.begin(), made.upper.end(), rasterFinite) ||
            !std::all_of(made.lower.begin(), made.lower.end(), rasterFinite)) {
            continue;
        }
        if (scaleX < 0) {
            std::reverse(made.upper.begin(), made.upper.end());
            std::reverse(made.lower.begin(), made.lower.end());
        }
        made.fill = band.fill;
        for (std::uint32_t amount = 0; amount < made.fills.size(); ++amount) {
            made.fills[amount] = rasterScaled(band.fill, amount);
        }
        made.light = static_cast<float>(std::clamp(band.light, 0.0, 1.0));
        made.left = made.upper.front().x();
        made.right = made.upper.back().x();
        made.top = std::numeric_limits<double>::infinity();
        made.bottom = -made.top;
        for (std::size_t point = 0; point < made.upper.size(); ++point) {
            made.top = std::min(made.top, made.upper[point].y());
            made.bottom = std::max(made.bottom, made.lower[point].y());
        }
        made.cursor = 0;
        made.sloped = Placed::noSegment;
        ++count;
    }
    if (count == 0) {
        layBelow(area.top(), area.bottom(), area.left(), area.right());
        return;
    }

    // The light's colour at a column's centre, premultiplied.
    const double lightFrom = light.from * scaleX + shiftX;
    const double lightTo = light.to * scaleX + shiftX;
    const std::array<RasterColour, 3> stops{rasterComponents(qPremultiply(light.colours[0].rgba())),
                                            rasterComponents(qPremultiply(light.colours[1].rgba())),
                                            rasterComponents(qPremultiply(light.colours[2].rgba()))};
    auto lightAt = [&](int column) -> RasterColour {
        if (lightFrom == lightTo) {
            return RasterColour{};
        }
        const double t = (column + 0.5 - lightFrom) / (lightTo - lightFrom);
        if (!(t >= 0 && t <= 1)) {
            return RasterColour{};
        }
        const auto share = static_cast<float>(t < 0.5 ? 2 * t : 2 * t - 1);
        return t < 0.5 ? stops[0] + (stops[1] - stops[0]) * share : stops[1] + (stops[2] - stops[1]) * share;
    };

    double leftmost = std::numeric_limits<double>::infinity();
    double rightmost = -leftmost;
    for (std::size_t index = 0; index < count; ++index) {
        leftmost = std::min(leftmost, placed_[index].left);
        rightmost = std::max(rightmost, placed_[index].right);
    }
    const int firstColumn = std::max(area.left(), static_cast<int>(std::floor(leftmost)));
    const int lastColumn = std::min(area.right(), static_cast<int>(std::ceil(rightmost)) - 1);
    if (firstColumn > lastColumn) {
        layBelow(area.top(), area.bottom(), area.left(), area.right());
        return;
    }
    layBelow(area.top(), area.bottom(), area.left(), firstColumn - 1);
    layBelow(area.top(), area.bottom(), lastColumn + 1, area.right());

    // Columns are drawn in blocks, each block's pixels copied into a buffer
    // of columns and back a row at a time: walking the image down a column
    // would touch a new page with every row. Wide blocks write each row's
    // part back in one run of whole cache lines; the buffer still fits a
    // core's second-level cache for a window's height of rows.

    for (int blockStart = firstColumn; blockStart <= lastColumn; blockStart += blockWidth) {
        const int blockEnd = std::min(lastColumn, blockStart + blockWidth - 1);
        double reachTop = std::numeric_limits<double>::infinity();
        double reachBottom = -reachTop;
        for (std::size_t index = 0; index < count; ++index) {
            const auto& band = placed_[index];
            if (band.left < blockEnd + 1 && band.right > blockStart) {
                reachTop = std::min(reachTop, band.top);
                reachBottom = std::max(reachBottom, band.bottom);
            }
        }
        const bool reaches = reachTop <= reachBottom;
        const int rowFirst = reaches ? std::max(area.top(), static_cast<int>(std::floor(reachTop))) : 0;
        const int rowLast = reaches ? std::min(area.bottom(), static_cast<int>(std::ceil(reachBottom))) : -1;
        if (rowFirst > rowLast) {
            layBelow(area.top(), area.bottom(), blockStart, blockEnd);
            continue;
        }
        layBelow(area.top(), rowFirst - 1, blockStart, blockEnd);
        layBelow(rowLast + 1, area.bottom(), blockStart, blockEnd);
        const int lastInBlock = blockEnd - blockStart;
        // Each column of the buffer holds only the rows the bands reach in
        // this block, which keeps the buffer small.
        const auto rows = static_cast<std::size_t>(rowLast - rowFirst + 1);
        columns_.resize(std::max(columns_.size(), static_cast<std::size_t>(blockWidth) * rows));
        auto inImage = [&](int row, int column) -> QRgb& { return line(row)[blockStart + column]; };
        auto inBuffer = [&](int column, int row) -> QRgb& {
            return columns_[static_cast<std::size_t>(column) * rows + static_cast<std::size_t>(row - rowFirst)];
        };
        if (laysBelow) {
            const auto length = static_cast<std::size_t>(rowLast - rowFirst + 1) * sizeof(QRgb);
            for (int column = 0; column <= lastInBlock; ++column) {
                std::memcpy(&inBuffer(column, rowFirst), rowsBelow.data() + rowFirst, length);
            }
        } else {
            rasterTranspose(rowFirst, rowLast, 0, lastInBlock, inImage, inBuffer);
        }
        std::array<RasterColour, blockWidth> shines{};
        for (int column = blockStart; column <= blockEnd; ++column) {
            shines[static_cast<std::size_t>(column - blockStart)] = lightAt(column);
        }
        // Band after band over the whole block: every pixel still takes the
        // bands in their order, and a band's walk along its edges goes on
        // from one column to the next.
        for (std::size_t index = 0; index < count; ++index) {
            auto& band = placed_[index];
            const double blockLeft = blockStart;
            const double blockRight = blockEnd + 1;
            const int from = rasterFloorToInt(std::clamp(band.left, blockLeft, blockRight));
            const int to =
                std::min(blockEnd, rasterFloorToInt(std::ceil(std::clamp(band.right, blockLeft, blockRight))) - 1);
            for (int column = from; column <= to; ++column) {
                drawBand(band, column, columns_.data() + static_cast<std::size_t>(column - blockStart) * rows, rowFirst,
                         rowLast, shines[static_cast<std::size_t>(column - blockStart)]);
            }
        }
        rasterTranspose(0, lastInBlock, rowFirst, rowLast, inBuffer, inImage);
    }
}

namespace {

bool hasAvx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

FlowBandRaster::FlowBandRaster(Steps steps) : wideLanes_(steps == Steps::widest && hasAvx2()) {}

// The copies of `rasterize` are only called from here, below their
// definition: the compilers name the entry that picks one differently, and
// one of them only where the definition is seen.
void FlowBandRaster::draw(QImage& image, const QRect& clip, const QTransform& toPixels, std::span<const Band> bands,
                          const Light& light, std::span<const QRgb> rowsBelow) {
    rasterize(image, clip, toPixels, bands, light, rowsBelow);
}

bool FlowBandRaster::canDrawOn(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

} // namespace deruzev
