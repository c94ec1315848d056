#pragma once

#include "Store/Settings/UserDefaults.h"

#include <QObject>
#include <QRect>
#include <QTimer>
#include <QVector>

class QWidget;

namespace deruzev {

// Keeps a window's frame in the settings under a name: restored each time the
// window is shown (pulled back onto a screen first), saved after it moves or
// resizes, several changes in a row written once. The frame is the window's
// own rectangle (QWidget::geometry, without the window manager's decoration),
// saved and restored as that same kind, so a relaunch puts it back exactly.
class WindowFrameAutosave : public QObject {
    Q_OBJECT
public:
    static constexpr int coalescingMilliseconds = 400;

    WindowFrameAutosave(QWidget& window, QString name, UserDefaults& defaults);

    // The stored frame, when one is stored in a readable form.
    std::optional<QRect> savedFrame() const;
    // Writes a pending change now.
    void flush();
    bool hasPendingSave() const { return timer_.isActive(); }

    // The frame moved wholly onto the screen it overlaps most (or the first
    // screen when it overlaps none), shrunk to fit where it is larger. A frame
    // that already lies on a screen stays as it is.
    static QRect pulledOntoScreens(const QRect& frame, const QVector<QRect>& screens);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void save();

    QWidget* window_;
    QString name_;
    UserDefaults* defaults_;
    QTimer timer_;
    bool restoring_ = false;
};

} // namespace deruzev
