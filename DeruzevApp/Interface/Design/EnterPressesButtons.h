#pragma once

#include <QObject>

namespace deruzev {

// Enter (Return, or the keypad's Enter) presses the focused button, as Space
// does, for every button of the application: the design's own buttons, the
// painted ones and plain toolkit buttons alike. A control that gives Enter a
// meaning of its own (a list, a field, a dialog's default button) keeps it:
// only a key the focused button left unused is taken, on its way to the
// widgets around it.
class EnterPressesButtons : public QObject {
    Q_OBJECT

public:
    // Starts for the running application (once; later calls do nothing).
    static void install();
    // Stops it again (a test that installed it leaves the others as they were).
    static void uninstall();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace deruzev
