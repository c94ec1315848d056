#pragma once

#include <QWidget>

namespace deruzev {

// The content of a scrolling page: it paints the window's background under
// its children, so a scroll view shows no surface of its own.
class PageColumn : public QWidget {
    Q_OBJECT

public:
    explicit PageColumn(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace deruzev
