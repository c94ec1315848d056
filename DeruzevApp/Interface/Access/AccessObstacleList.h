#pragma once

#include "Interface/Access/AccessObstacleRow.h"
#include "Interface/Design/ListKeyboard.h"
#include "Interface/Design/Spacing.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace deruzev {

class FileReveal;

// The rows of one card of the access page, painted as one view: a row per
// obstacle in the given order, a divider indented on the leading side
// between rows (none after the last). Every row shows the reason of its
// obstacle when the causes in the card differ. Keyboard: Up and Down move
// between the rows' buttons, Space or Return presses.
class AccessObstacleList : public QWidget {
    Q_OBJECT

public:
    static constexpr double dividerIndent = Spacing::large;

    // `foundText` gives, for an obstacle a disk-map walk found, when that
    // was; none: no row says so.
    using FoundText = std::function<std::optional<QString>(const duruzivoza::AccessObstacle&)>;

    AccessObstacleList(std::vector<duruzivoza::AccessObstacle> obstacles, std::filesystem::path home,
                       std::shared_ptr<FileReveal> reveal, QWidget* parent = nullptr, FoundText foundText = {});

    const std::vector<AccessObstacleRow>& rows() const { return rows_; }
    // Where a row and its button lie, in this widget's coordinates.
    QRectF rowRect(std::size_t row) const;
    QRectF buttonRect(std::size_t row) const;
    // The dividers drawn, as their lines.
    std::vector<QLineF> dividers() const;
    // Presses a row's button.
    void pressReveal(std::size_t row);
    std::optional<std::size_t> focusedRow() const { return keyboard_.reached(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    std::vector<double> heightsFor(double width) const;
    void describeFocus();

    std::vector<AccessObstacleRow> rows_;
    std::shared_ptr<FileReveal> reveal_;
    std::vector<double> tops_;
    std::vector<double> heights_;
    ListKeyboard<std::size_t> keyboard_;
};

} // namespace deruzev
