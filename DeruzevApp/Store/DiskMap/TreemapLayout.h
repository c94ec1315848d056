#pragma once

#include <QRectF>
#include <cstdint>
#include <vector>

namespace deruzev {

// One tile of a treemap: the position of its size in the input list, and its
// rectangle in the coordinates of the rectangle that was filled.
struct TreemapSlice {
    int index = 0;
    QRectF rect;

    // Exact: QRectF's own comparison is fuzzy, and a layout is either the
    // same to the bit or it is not.
    friend bool operator==(const TreemapSlice& left, const TreemapSlice& right) {
        return left.index == right.index && left.rect.x() == right.rect.x() && left.rect.y() == right.rect.y() &&
               left.rect.width() == right.rect.width() && left.rect.height() == right.rect.height();
    }
};

// The squarified treemap: sizes in, one rectangle per positive size out, each
// with an area proportional to its size and as close to square as the method
// allows. Pure: no state, no rounding; equal input gives equal output.
namespace TreemapLayout {

// One slice per value above 0 (0 and negative values get none), sorted by
// index. Empty when no value is positive or the rectangle has no width or no
// height (NaN counts as none).
std::vector<TreemapSlice> slices(const std::vector<std::int64_t>& values, const QRectF& rect);

} // namespace TreemapLayout
} // namespace deruzev
