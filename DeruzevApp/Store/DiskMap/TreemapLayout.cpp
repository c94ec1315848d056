/*
 * Divides a rectangle into slices whose areas are proportional to the given values, keeping them
 * close to square. slices() takes the values from largest to smallest and gathers them in a row
 * for as long as the row's worst aspect ratio does not grow. place() then cuts the finished row
 * off the free rectangle, and the next row is laid in what remains.
 */
#include "Store/DiskMap/TreemapLayout.h"

#include <algorithm>
#include <limits>

namespace deruzev::TreemapLayout {
namespace {

// The index points into the caller's values; the area is already scaled to the rectangle's units.
struct Entry {
    int index;
    double area;
};

// The row being filled. It keeps its running sum, smallest and largest area,
// so testing one more entry costs the same whatever the row's length. The sum
// is added in row order, exactly as summing the row afresh would.
struct Row {
    std::vector<Entry> entries;
    double sum = 0;
    double smallest = 0;
    double biggest = 0;

    void clear() {
        // Clearing a vector keeps its capacity, so the one reservation made in slices() serves
        // every row.
        entries.clear();
        sum = 0;
        smallest = 0;
        biggest = 0;
    }
    void append(const Entry& entry) {
        if (entries.empty()) {
            sum = entry.area;
            smallest = entry.area;
            biggest = entry.area;
        } else {
            sum = sum + entry.area;
            smallest = std::min(smallest, entry.area);
            biggest = std::max(biggest, entry.area);
        }
        entries.push_back(entry);
    }
};

constexpr double worst = std::numeric_limits<double>::max();

// The larger of the two aspect-ratio bounds of a row of `count` areas with
// this sum, smallest and largest, laid along `side`.
double worstRatio(std::size_t count, double sum, double smallest, double biggest, double side) {
    // The negated comparisons also catch NaN, which fails every comparison.
    if (!(side > 0) || count == 0 || !(sum > 0) || !(smallest > 0)) {
        return worst;
    }
    // Areas 6 and 6 along a side of 4 give s2 = 144 and q = 16, so a = 0.67 and b = 1.5: the row
    // is 3 thick and each slice 2 long.
    const double s2 = sum * sum;
    const double q = side * side;
    const double a = q * biggest / s2;
    const double b = s2 / (q * smallest);
    return a <= b ? b : a;
}

double nonNegative(double value) { return value >= 0 ? value : 0; }

// Lays the row along the free rectangle's shorter side (a band across the top
// of a tall rectangle, else a column at the left) and gives back what is left.
QRectF place(const Row& row, const QRectF& free, std::vector<TreemapSlice>& slices) {
    const double sum = row.sum;
    const double width = free.width();
    const double height = free.height();
    // An empty row has sum 0 and returns here, before size() - 1 could wrap around. With no free
    // space left, the row's entries get no slice.
    if (!(sum > 0) || !(width > 0) || !(height > 0)) {
        return free;
    }
    const double minX = free.x();
    const double minY = free.y();
    const double maxX = minX + width;
    const double maxY = minY + height;
    const std::size_t last = row.entries.size() - 1;
    if (height > width) {
        // The thickness gives the row its whole area across the full width; the cap keeps rounding
        // from pushing it past the bottom edge.
        const double t = std::min(height, sum / width);
        double cursor = minX;
        for (std::size_t i = 0; i < last; ++i) {
            const double next = std::min(maxX, cursor + row.entries[i].area / t);
            slices.push_back({row.entries[i].index, QRectF(cursor, minY, nonNegative(next - cursor), t)});
            cursor = next;
        }
        // The last slice takes whatever remains up to the edge, so rounding in the earlier ones
        // leaves no gap.
        slices.push_back({row.entries[last].index, QRectF(cursor, minY, nonNegative(maxX - cursor), t)});
        return QRectF(minX, minY + t, width, height - t);
    }
    const double t = std::min(width, sum / height);
    double cursor = minY;
    for (std::size_t i = 0; i < last; ++i) {
        const double next = std::min(maxY, cursor + row.entries[i].area / t);
        slices.push_back({row.entries[i].index, QRectF(minX, cursor, t, nonNegative(next - cursor))});
        cursor = next;
    }
    slices.push_back({row.entries[last].index, QRectF(minX, cursor, t, nonNegative(maxY - cursor))});
    return QRectF(minX + t, minY, width - t, height);
}

} // namespace

// For 6, 6, 4 in a 4 by 4 rectangle the scale is 1. The second 6 improves the worst ratio from
// 2.67 to 1.5, but the 4 would raise it to 4, so the two sixes form a column 3 wide and the 4
// fills the remaining 1 by 4.
std::vector<TreemapSlice> slices(const std::vector<std::int64_t>& values, const QRectF& rect) {
    struct Kept {
        int index;
        std::int64_t value;
    };
    std::vector<Kept> kept;
    kept.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Zero and negative values get no slice, so the result can be shorter than the input; the
        // kept index ties each slice to its value.
        if (values[i] > 0) {
            kept.push_back({static_cast<int>(i), values[i]});
        }
    }
    // Stable, so equal values keep their input order.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.value > b.value; });
    const double width = rect.width();
    const double height = rect.height();
    if (kept.empty() || !(width > 0) || !(height > 0)) {
        return {};
    }

    double total = 0;
    for (const Kept& entry : kept) {
        // Summed as double because the total of many 64-bit values could overflow an integer.
        total += static_cast<double>(entry.value);
    }
    const double scale = (width * height) / total;

    std::vector<TreemapSlice> result;
    result.reserve(kept.size());
    Row row;
    row.entries.reserve(kept.size());
    QRectF free = rect;
    for (const Kept& item : kept) {
        const Entry entry{item.index, scale * static_cast<double>(item.value)};
        const double side = free.height() < free.width() ? free.height() : free.width();
        if (row.entries.empty()) {
            row.append(entry);
            continue;
        }
        const std::size_t count = row.entries.size();
        const double with = worstRatio(count + 1, row.sum + entry.area, std::min(row.smallest, entry.area),
                                       std::max(row.biggest, entry.area), side);
        const double without = worstRatio(count, row.sum, row.smallest, row.biggest, side);
        // A tie extends the row. Otherwise the row is placed without this entry, which opens the
        // next one, and the side is measured afresh on the following pass.
        if (!(with <= without)) {
            free = place(row, free, result);
            row.clear();
        }
        row.append(entry);
    }
    // The loop places a row only when a later entry breaks it, so the final row is still waiting
    // here.
    if (!row.entries.empty()) {
        place(row, free, result);
    }
    std::sort(result.begin(), result.end(),
              [](const TreemapSlice& a, const TreemapSlice& b) { return a.index < b.index; });
    return result;
}

} // namespace deruzev::TreemapLayout
