#include "Interface/Access/AccessObstacleList.h"

#include "Interface/Design/DesignTokens.h"
#include "Interface/Frame/FileReveal.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace deruzev {

AccessObstacleList::AccessObstacleList(std::vector<duruzivoza::AccessObstacle> obstacles, std::filesystem::path home,
                                       std::shared_ptr<FileReveal> reveal, QWidget* parent, FoundText foundText)
    : QWidget(parent), reveal_(std::move(reveal)),
      keyboard_(
          *this,
          [this] {
              std::vector<std::size_t> all(rows_.size());
              std::iota(all.begin(), all.end(), std::size_t{0});
              return all;
          },
          [this](std::size_t row) { pressReveal(row); }, [this] { describeFocus(); }) {
    // One answer for the whole card: a reason shows when causes differ.
    const bool showsReason = duruzivoza::AccessObstacle::causesDiffer(obstacles);
    rows_.reserve(obstacles.size());
    for (auto& obstacle : obstacles) {
        auto found = foundText ? foundText(obstacle) : std::nullopt;
        rows_.emplace_back(std::move(obstacle), showsReason, home, std::move(found));
    }
    setFocusPolicy(rows_.empty() ? Qt::NoFocus : Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout();
}

std::vector<double> AccessObstacleList::heightsFor(double width) const {
    std::vector<double> heights;
    heights.reserve(rows_.size());
    for (const auto& row : rows_) {
        heights.push_back(row.layout(width).height);
    }
    return heights;
}

int AccessObstacleList::heightForWidth(int width) const {
    const auto heights = heightsFor(width);
    // Each divider between rows takes one point.
    const double dividers = heights.empty() ? 0 : static_cast<double>(heights.size() - 1);
    return static_cast<int>(std::ceil(std::accumulate(heights.begin(), heights.end(), 0.0) + dividers));
}

QSize AccessObstacleList::sizeHint() const { return {420, heightForWidth(420)}; }

QSize AccessObstacleList::minimumSizeHint() const { return {200, heightForWidth(std::max(width(), 200))}; }

void AccessObstacleList::relayout() {
    heights_ = heightsFor(std::max(width(), 1));
    tops_.clear();
    double y = 0;
    for (std::size_t row = 0; row < heights_.size(); ++row) {
        if (row > 0) {
            y += 1;
        }
        tops_.push_back(y);
        y += heights_[row];
    }
    // Its height follows its width: fixed here, so the page around it
    // scrolls rather than squeezing the rows.
    setFixedHeight(static_cast<int>(std::ceil(y)));
    updateGeometry();
    update();
}

QRectF AccessObstacleList::rowRect(std::size_t row) const {
    if (row >= tops_.size()) {
        return {};
    }
    return {0, tops_[row], static_cast<double>(width()), heights_[row]};
}

QRectF AccessObstacleList::buttonRect(std::size_t row) const {
    const QRectF rect = rowRect(row);
    if (rect.isEmpty()) {
        return {};
    }
    QRectF button = rows_[row].layout(rect.width()).button.translated(rect.topLeft());
    if (layoutDirection() == Qt::RightToLeft) {
        button.moveLeft(rect.right() - (button.right() - rect.left()));
    }
    return button;
}

std::vector<QLineF> AccessObstacleList::dividers() const {
    std::vector<QLineF> lines;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (std::size_t row = 1; row < tops_.size(); ++row) {
        const double y = tops_[row] - 0.5;
        lines.emplace_back(rtl ? 0.0 : dividerIndent, y, rtl ? width() - dividerIndent : width(), y);
    }
    return lines;
}

void AccessObstacleList::pressReveal(std::size_t row) {
    if (row < rows_.size() && reveal_) {
        rows_[row].reveal(*reveal_);
    }
}

void AccessObstacleList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const QRectF rect = rowRect(row);
        if (rect.intersects(event->rect())) {
            rows_[row].paint(painter, rect, rtl, keyboard_.showsFocus(row));
        }
    }
    QColor divider = Brand::secondaryLabel().current();
    divider.setAlphaF(0.25);
    painter.setPen(QPen(divider, 1));
    for (const auto& line : dividers()) {
        painter.drawLine(line);
    }
}

void AccessObstacleList::mousePressEvent(QMouseEvent* event) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (buttonRect(row).contains(event->position())) {
            keyboard_.click(row);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void AccessObstacleList::describeFocus() {
    const auto& focused = keyboard_.reached();
    if (!focused || *focused >= rows_.size()) {
        return;
    }
    ListKeyboardEvents::announce(*this,
                                 AccessObstacleRow::revealTitle() + QStringLiteral(": ") + rows_[*focused].pathText());
}

void AccessObstacleList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AccessObstacleList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        relayout();
    }
    QWidget::changeEvent(event);
}

} // namespace deruzev

#include "moc_AccessObstacleList.cpp"
