#pragma once

#include <QEvent>
#include <QObject>

namespace bench {

// Notes that the widget it watches is being painted; the paint has ended
// when the event loop's turn that delivered it returns.
class FirstPaint final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

} // namespace bench
