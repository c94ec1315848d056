#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace deruzev {

// The legend under a disk ring, one line per row; a row that is not stated
// keeps its line, empty.
class RingLegend : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString text;
        bool isStated = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Free of total, used, and how far the ring is filled, in that order;
    // missing counts count as 0. The first two are stated when both counts are
    // known, the third when they are and no scan runs.
    static std::vector<Row> rows(std::optional<std::int64_t> usedBytes, std::optional<std::int64_t> totalBytes,
                                 bool isScanning);

    explicit RingLegend(std::vector<Row> rows, QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& shownRows() const { return rows_; }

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
