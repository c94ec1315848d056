#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QVariantAnimation;

namespace deruzev {

// A painted view of a few buttons (cards, rows): Tab and Shift-Tab move
// between them before leaving the view, Space or Return presses the one
// reached, a click presses the one under the pointer. The view's accessible
// name is the reached button's name. When the order of the buttons' ids
// changes they glide from their old places to the new (Brand::glide); an
// unchanged order moves nothing.
class PaintedButtons : public QWidget {
    Q_OBJECT

public:
    explicit PaintedButtons(QWidget* parent = nullptr);

    virtual std::size_t buttonCount() const = 0;
    // Where a button belongs in the current layout.
    virtual QRectF buttonRect(std::size_t index) const = 0;
    // Its accessible name (the whole of what it says).
    virtual QString buttonName(std::size_t index) const = 0;
    // Its tooltip: by default none.
    virtual QString buttonHelp(std::size_t index) const;
    virtual void press(std::size_t index) = 0;

    // Where a button is drawn now: its place, or on its way there.
    QRectF shownRect(std::size_t index) const;
    std::optional<std::size_t> focusedButton() const { return focused_; }
    bool isGliding() const;
    const std::vector<std::string>& order() const { return order_; }

protected:
    // Called with the buttons' ids after every change of the content, before
    // the new layout is drawn; `previousRects` are the places of the old ids
    // in the old layout.
    void setOrder(std::vector<std::string> ids, const std::map<std::string, QRectF>& previousRects);
    // The places of the current ids in the current layout.
    std::map<std::string, QRectF> currentRects() const;
    // Draws the focus ring around a button.
    void paintFocus(QPainter& painter, std::size_t index, double radius) const;

    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<std::size_t> buttonAt(const QPointF& point) const;
    void setFocused(std::optional<std::size_t> index);

    std::vector<std::string> order_;
    std::map<std::string, QPointF> glideFrom_;
    double glide_ = 1;
    QVariantAnimation* animation_;
    std::optional<std::size_t> focused_;
};

} // namespace deruzev
