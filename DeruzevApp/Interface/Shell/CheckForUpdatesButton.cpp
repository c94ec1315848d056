#include "Interface/Shell/CheckForUpdatesButton.h"

namespace deruzev {

namespace {

// Keeps a button or an action's enabled state and tooltip on the updater's.
template <typename Control>
void follow(Control* control, AppUpdater& updater) {
    auto update = [control, &updater] {
        control->setEnabled(updater.canCheckForUpdates());
        const auto reason = updater.unavailableReason();
        control->setToolTip(reason ? QString::fromStdString(*reason) : QString());
    };
    update();
    QObject::connect(&updater, &AppUpdater::flagsChanged, control, update);
}

} // namespace

CheckForUpdatesButton::CheckForUpdatesButton(AppUpdater& updater, const QString& label, QWidget* parent)
    : QPushButton(label, parent) {
    follow(this, updater);
    connect(this, &QPushButton::clicked, &updater, [&updater] { updater.checkNow(); });
}

QAction* CheckForUpdatesButton::action(AppUpdater& updater, const QString& text, QObject* parent) {
    auto* made = new QAction(text, parent);
    follow(made, updater);
    QObject::connect(made, &QAction::triggered, &updater, [&updater] { updater.checkNow(); });
    return made;
}

} // namespace deruzev

#include "moc_CheckForUpdatesButton.cpp"
