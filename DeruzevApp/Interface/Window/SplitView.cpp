#include "Interface/Window/SplitView.h"

#include "Interface/Design/DesignTokens.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace deruzev {

// The divider between the columns: a hairline in a wider grab area.
class SplitHandle : public QWidget {
public:
    explicit SplitHandle(SplitView& view) : QWidget(&view), view_(&view) {
        setObjectName("split.handle");
        setFixedWidth(SplitView::handleWidth);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 : 0;
        painter.fillRect(QRect(x, 0, 1, height()), Brand::chipEdge().current());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressedAt_ = event->globalPosition().x();
            startWidth_ = view_->leadingWidth();
            dragging_ = true;
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) {
            return;
        }
        const int delta = static_cast<int>(event->globalPosition().x() - pressedAt_);
        view_->setLeadingWidth(startWidth_ + (layoutDirection() == Qt::RightToLeft ? -delta : delta));
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    SplitView* view_;
    double pressedAt_ = 0;
    int startWidth_ = 0;
    bool dragging_ = false;
};

SplitView::SplitView(QWidget* leading, QWidget* trailing, int minimum, int ideal, int maximum, QWidget* parent)
    : QWidget(parent), leading_(leading), minimum_(minimum), maximum_(maximum), width_(ideal) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    leading->setParent(this);
    trailing->setParent(this);
    handle_ = new SplitHandle(*this);
    layout->addWidget(leading);
    layout->addWidget(handle_);
    layout->addWidget(trailing, 1);
    setLeadingWidth(ideal);
}

void SplitView::setLeadingWidth(int width) {
    width_ = std::clamp(width, minimum_, maximum_);
    leading_->setFixedWidth(width_);
}

} // namespace deruzev

#include "moc_SplitView.cpp"
