#pragma once

#include "Interface/Design/Spacing.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace deruzev {

// The key under a disk ring: one row per layer of the ring (its free track,
// the used arc, the accent mark), each a swatch in the layer's colour and one
// line of text. All three rows are always laid out in that order; a row
// whose figure is missing is invisible and out of the accessibility tree,
// so the ring's card keeps its height while figures come and go.
class RingLegend : public QWidget {
    Q_OBJECT

public:
    enum class Layer { free, used, tessel };

    struct Row {
        Layer id = Layer::free;
        QString text;
        bool isStated = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    static constexpr double rowSpacing = Spacing::extraSmall;
    static constexpr double swatchFrame = 16;
    static constexpr double swatchHeight = 6;
    static constexpr double textSpacing = 9;
    // The row's text baseline lies this far below the swatch's middle.
    static constexpr double baselineBelowSwatch = 3;

    // The used share in whole percent: 0 below a total of 1 byte, otherwise
    // at most 100 (no lower limit), halves rounded away from zero.
    static int fillPercentage(std::int64_t used, std::int64_t total);
    // The swatch of a layer, in a row whose text baseline is at `baseline`,
    // from `leading` (laid out left to right).
    static QRectF swatchRect(Layer layer, double leading, double baseline);

    // Free of total, used, and how far the ring is filled, in that order;
    // missing counts count as 0. The first two are stated when both counts are
    // known, the third when they are and no scan runs.
    static std::vector<Row> rows(std::optional<std::int64_t> usedBytes, std::optional<std::int64_t> totalBytes,
                                 bool isScanning);

    explicit RingLegend(std::vector<Row> rows, QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& shownRows() const { return rows_; }
    // Where row `index` starts and where its text starts, in the widget.
    double rowTop(std::size_t index) const;
    double textLeading() const { return swatchFrame + textSpacing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Row> rows_;
};

} // namespace deruzev
