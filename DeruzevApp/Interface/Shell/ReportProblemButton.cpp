#include "Interface/Shell/ReportProblemButton.h"

#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

namespace deruzev {

ReportProblemButton::ReportProblemButton(CleanerStore& store, WindowState& windowState, QWidget* parent)
    : CapsuleButton(localizedText("report.open"), CapsuleStyle::secondary, parent) {
    setObjectName(QStringLiteral("report.open"));
    setAccessibleName(text());
    auto follow = [this, &store] { setEnabled(isAvailable(store)); };
    connect(&store.cleanup(), &CleanupSession::cleanupPhaseChanged, this, follow);
    follow();
    connect(this, &QAbstractButton::clicked, this, [&windowState] { present(windowState); });
}

bool ReportProblemButton::isAvailable(const CleanerStore& store) { return store.cleanup().cleanupPhase().isIdle(); }

void ReportProblemButton::present(WindowState& windowState) {
    windowState.setIsReportPresented(true);
    MainWindowPresenter::shared().show();
}

} // namespace deruzev

#include "moc_ReportProblemButton.cpp"
