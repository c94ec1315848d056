#include "Store/DiskMap/TreemapLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace deruzev {
namespace {

// The method written out the plain way: every ratio test sums and scans the
// whole row again. The layout must give the very same doubles.
namespace Plain {

struct Entry {
    int index;
    double area;
};

double worstRatio(const std::vector<Entry>& row, double side) {
    const double worst = std::numeric_limits<double>::max();
    if (!(side > 0) || row.empty()) {
        return worst;
    }
    double sum = 0;
    double smallest = row.front().area;
    double biggest = row.front().area;
    for (const Entry& entry : row) {
        sum += entry.area;
        if (entry.area < smallest) {
            smallest = entry.area;
        }
        if (entry.area > biggest) {
            biggest = entry.area;
        }
    }
    if (!(sum > 0) || !(smallest > 0)) {
        return worst;
    }
    const double s2 = sum * sum;
    const double q = side * side;
    const double a = q * biggest / s2;
    const double b = s2 / (q * smallest);
    return a <= b ? b : a;
}

QRectF place(const std::vector<Entry>& row, const QRectF& rect, std::vector<TreemapSlice>& slices) {
    double sum = 0;
    for (const Entry& entry : row) {
        sum += entry.area;
    }
    if (!(sum > 0) || !(rect.width() > 0) || !(rect.height() > 0)) {
        return rect;
    }
    const auto clamp = [](double v) { return v >= 0 ? v : 0.0; };
    if (rect.height() > rect.width()) {
        const double t = std::min(rect.height(), sum / rect.width());
        double cursor = rect.x();
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            const double next = std::min(rect.x() + rect.width(), cursor + row[i].area / t);
            slices.push_back({row[i].index, QRectF(cursor, rect.y(), clamp(next - cursor), t)});
            cursor = next;
        }
        slices.push_back({row.back().index, QRectF(cursor, rect.y(), clamp(rect.x() + rect.width() - cursor), t)});
        return QRectF(rect.x(), rect.y() + t, rect.width(), rect.height() - t);
    }
    const double t = std::min(rect.width(), sum / rect.height());
    double cursor = rect.y();
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
        const double next = std::min(rect.y() + rect.height(), cursor + row[i].area / t);
        slices.push_back({row[i].index, QRectF(rect.x(), cursor, t, clamp(next - cursor))});
        cursor = next;
    }
    slices.push_back({row.back().index, QRectF(rect.x(), cursor, t, clamp(rect.y() + rect.height() - cursor))});
    return QRectF(rect.x() + t, rect.y(), rect.width() - t, rect.height());
}

std::vector<TreemapSlice> slices(const std::vector<std::int64_t>& values, const QRectF& rect) {
    std::vector<std::pair<int, std::int64_t>> kept;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] > 0) {
            kept.emplace_back(static_cast<int>(i), values[i]);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (kept.empty() || !(rect.width() > 0) || !(rect.height() > 0)) {
        return {};
    }
    double total = 0;
    for (const auto& pair : kept) {
        total += static_cast<double>(pair.second);
    }
    const double scale = (rect.width() * rect.height()) / total;
    std::vector<TreemapSlice> result;
    std::vector<Entry> row;
    QRectF free = rect;
    for (const auto& pair : kept) {
        const Entry entry{pair.first, scale * static_cast<double>(pair.second)};
        const double side = free.height() < free.width() ? free.height() : free.width();
        if (row.empty()) {
            row.push_back(entry);
            continue;
        }
        std::vector<Entry> longer = row;
        longer.push_back(entry);
        if (!(worstRatio(longer, side) <= worstRatio(row, side))) {
            free = place(row, free, result);
            row = {entry};
        } else {
            row = std::move(longer);
        }
    }
    if (!row.empty()) {
        place(row, free, result);
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return result;
}

} // namespace Plain

std::vector<int> indexes(const std::vector<TreemapSlice>& slices) {
    std::vector<int> result;
    for (const TreemapSlice& slice : slices) {
        result.push_back(slice.index);
    }
    return result;
}

double area(const std::vector<TreemapSlice>& slices) {
    double sum = 0;
    for (const TreemapSlice& slice : slices) {
        sum += slice.rect.width() * slice.rect.height();
    }
    return sum;
}

const double treemapNan = std::numeric_limits<double>::quiet_NaN();

TEST(TreemapLayout, NothingToLayGivesNoSlices) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> values;
        QRectF rect;
    };
    const Case cases[] = {
        {"no values", {}, QRectF(0, 0, 100, 50)},
        {"zeros and negatives", {0, -5, 0, std::numeric_limits<std::int64_t>::min()}, QRectF(0, 0, 100, 50)},
        {"zero width", {5, 3}, QRectF(0, 0, 0, 50)},
        {"zero height", {5, 3}, QRectF(0, 0, 100, 0)},
        {"negative width", {5, 3}, QRectF(0, 0, -10, 50)},
        {"NaN width", {5, 3}, QRectF(0, 0, treemapNan, 50)},
        {"NaN height", {5, 3}, QRectF(0, 0, 100, treemapNan)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(TreemapLayout::slices(c.values, c.rect).empty()) << c.name;
    }
}

TEST(TreemapLayout, OneValueCoversTheWholeRectangle) {
    for (const QRectF rect : {QRectF(0, 0, 300, 100), QRectF(10, 20, 40, 90), QRectF(0, 0, 64, 64)}) {
        const auto slices = TreemapLayout::slices({0, 42, -1}, rect);
        ASSERT_EQ(slices.size(), 1u);
        EXPECT_EQ(slices[0].index, 1);
        EXPECT_NEAR(slices[0].rect.x(), rect.x(), 1e-9);
        EXPECT_NEAR(slices[0].rect.y(), rect.y(), 1e-9);
        EXPECT_NEAR(slices[0].rect.width(), rect.width(), 1e-9);
        EXPECT_NEAR(slices[0].rect.height(), rect.height(), 1e-9);
    }
}

TEST(TreemapLayout, SkippedValuesKeepTheOthersIndexesAndTheResultIsInIndexOrder) {
    const auto slices = TreemapLayout::slices({1, 0, 50, -3, 20, 9}, QRectF(0, 0, 200, 100));
    EXPECT_EQ(indexes(slices), (std::vector<int>{0, 2, 4, 5}));
}

TEST(TreemapLayout, WhereTheFirstRowGoes) {
    // The largest value is placed first: a column at the left of a wide or
    // square rectangle, a band along the top of a tall one.
    struct Case {
        const char* name;
        QRectF rect;
        bool column;
    };
    const Case cases[] = {
        {"wide", QRectF(0, 0, 400, 100), true},
        {"square", QRectF(0, 0, 100, 100), true},
        {"tall", QRectF(0, 0, 100, 400), false},
    };
    for (const Case& c : cases) {
        const auto slices = TreemapLayout::slices({10, 60, 30}, c.rect);
        ASSERT_EQ(slices.size(), 3u) << c.name;
        const QRectF first = slices[1].rect;
        EXPECT_EQ(first.x(), 0) << c.name;
        EXPECT_EQ(first.y(), 0) << c.name;
        if (c.column) {
            EXPECT_EQ(first.height(), c.rect.height()) << c.name;
        } else {
            EXPECT_EQ(first.width(), c.rect.width()) << c.name;
        }
    }
}

TEST(TreemapLayout, EqualValuesGoInInputOrder) {
    // Four equal values in a square: a 2 by 2 grid, the earlier index placed first.
    const auto slices = TreemapLayout::slices({7, 7, 7, 7}, QRectF(0, 0, 100, 100));
    ASSERT_EQ(slices.size(), 4u);
    EXPECT_EQ(slices[0].rect, QRectF(0, 0, 50, 50));
    EXPECT_EQ(slices[1].rect, QRectF(0, 50, 50, 50));
    EXPECT_EQ(slices[2].rect, QRectF(50, 0, 50, 50));
    EXPECT_EQ(slices[3].rect, QRectF(50, 50, 50, 50));
}

TEST(TreemapLayout, EqualWorstRatiosKeepExtendingTheRow) {
    // Two equal values in a 2 by 2 square: the row of the first alone and the
    // row of both have the same worst ratio (2), so both share one column,
    // which then spans the whole width.
    const auto slices = TreemapLayout::slices({1, 1}, QRectF(0, 0, 2, 2));
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0], (TreemapSlice{0, QRectF(0, 0, 2, 1)}));
    EXPECT_EQ(slices[1], (TreemapSlice{1, QRectF(0, 1, 2, 1)}));
}

TEST(TreemapLayout, RandomInputsAddUpStayInsideAndMatchThePlainMethod) {
    std::mt19937_64 random(40);
    for (int round = 0; round < 400; ++round) {
        const int count = std::uniform_int_distribution<int>(0, round < 300 ? 40 : 600)(random);
        std::vector<std::int64_t> values;
        for (int i = 0; i < count; ++i) {
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
            case 0:
                values.push_back(0);
                break;
            case 1:
                values.push_back(-std::uniform_int_distribution<std::int64_t>(1, 1000)(random));
                break;
            case 2:
                // Ties.
                values.push_back(4096);
                break;
            case 3:
                values.push_back(std::uniform_int_distribution<std::int64_t>(1LL << 40, 1LL << 50)(random));
                break;
            default:
                values.push_back(std::uniform_int_distribution<std::int64_t>(1, 1 << 20)(random));
            }
        }
        const QRectF rect(std::uniform_real_distribution<double>(-50, 50)(random),
                          std::uniform_real_distribution<double>(-50, 50)(random),
                          std::uniform_real_distribution<double>(0.5, 2000)(random),
                          std::uniform_real_distribution<double>(0.5, 2000)(random));
        const auto slices = TreemapLayout::slices(values, rect);

        ASSERT_EQ(slices, Plain::slices(values, rect)) << "round " << round;
        const auto positive = std::count_if(values.begin(), values.end(), [](std::int64_t v) { return v > 0; });
        ASSERT_EQ(static_cast<long>(slices.size()), positive) << "round " << round;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            if (i > 0) {
                ASSERT_LT(slices[i - 1].index, slices[i].index) << "round " << round;
            }
            const QRectF& r = slices[i].rect;
            const double slack = 1e-9 * (rect.width() + rect.height() + 100);
            ASSERT_GE(r.width(), 0);
            ASSERT_GE(r.height(), 0);
            ASSERT_GE(r.x(), rect.x() - slack) << "round " << round;
            ASSERT_GE(r.y(), rect.y() - slack) << "round " << round;
            ASSERT_LE(r.x() + r.width(), rect.x() + rect.width() + slack) << "round " << round;
            ASSERT_LE(r.y() + r.height(), rect.y() + rect.height() + slack) << "round " << round;
        }
        if (!slices.empty()) {
            const double whole = rect.width() * rect.height();
            EXPECT_NEAR(area(slices), whole, whole * 1e-9) << "round " << round;
        }
    }
}

} // namespace
} // namespace deruzev
