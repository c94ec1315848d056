#include "Interface/Applications/ApplicationsTabView.h"

#include "Interface/Applications/EmptyStateView.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QVBoxLayout>

namespace deruzev {

ApplicationsTabView::ApplicationsTabView(Parts parts, ActivityClock clock, QWidget* parent)
    : PanedTabView(
          *parts.pane.store, *parts.pane.windowState, AppTab::applications, parts.pane.onOpenAccess,
          std::string(uninstallerID),
          [pane = parts.pane, openSettings = parts.openSettings](const std::optional<CleanerStore::Module>&) {
              return new UninstallerSlot(pane, openSettings);
          },
          std::move(clock), parts.pane.reveal, parts.signatureScan, parent) {
    keepCustomViewWhileModuleChanges();
}

UninstallerSlot::UninstallerSlot(UninstallerPane::Parts parts, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), openSettings_(std::move(openSettings)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(parts_.preferences, &Preferences::disabledModuleIDsChanged, this, &UninstallerSlot::update);
    update();
}

void UninstallerSlot::update() {
    const bool off = parts_.preferences->disabledModuleIDs().contains(ApplicationsTabView::uninstallerID);
    if (off == (off_ != nullptr) && (pane_ != nullptr || off_ != nullptr)) {
        return;
    }
    // Switching the module off discards the pane and what it held.
    QWidget* old = off_ != nullptr ? off_ : static_cast<QWidget*>(pane_);
    pane_ = nullptr;
    off_ = nullptr;
    QWidget* next = nullptr;
    if (off) {
        off_ = next =
            new EmptyStateView(QStringLiteral("square.grid.2x2"), localizedText("uninstall.off.title"),
                               localizedText("uninstall.off.detail"), localizedText("settings.title"), openSettings_);
    } else {
        pane_ = new UninstallerPane(parts_);
        next = pane_;
    }
    if (old != nullptr) {
        layout()->removeWidget(old);
        delete old;
    }
    layout()->addWidget(next);
}

} // namespace deruzev

#include "moc_ApplicationsTabView.cpp"
