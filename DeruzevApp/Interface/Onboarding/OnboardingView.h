#pragma once

#include "Interface/Onboarding/OnboardingStep.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace deruzev {

class AppUpdater;
class BrandImages;
class OnboardingFlow;
class PermissionSummaryRow;

// What the main window shows while onboarding is active: a header with the
// brand lockup (not on the welcome page) over the page the flow names — the
// welcome, the overview of the permissions, one permission's step, or the
// closing page. It re-reads the permissions when it comes on screen and each
// time the application becomes active again.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(OnboardingFlow& flow, AppUpdater& updater, const BrandImages& images,
                   OnboardingStep::Parts stepParts, QWidget* parent = nullptr);

    // The page on screen (its object name tells which: "onboarding.welcome",
    // "onboarding.overview", "onboarding.step.<permission>", "onboarding.done").
    QWidget* currentPage() const { return page_; }
    // The page that was on screen before, while it fades out under the new
    // one; null once it has gone.
    QWidget* leavingPage() const { return leaving_; }
    bool showsLockup() const { return lockup_ != nullptr; }
    // The button Return presses on the page; null on a step without one.
    QAbstractButton* defaultButton() const;
    // How many refreshes this view has started.
    int refreshCount() const { return refreshes_; }

public slots:
    // The application became active (also called by its state change).
    void applicationBecameActive();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPage();
    // New permission states on the page shown: its rows change in place, so
    // their badges move to the new states.
    void showStatuses();
    // The page before a new one: it stays where it was, out of the layout and
    // out of reach of clicks and keys, while it fades out.
    void letGo(QWidget* page);
    QWidget* welcomePage();
    QWidget* overviewPage();
    QWidget* donePage();
    QWidget* summaryCard(bool opensSteps);

    OnboardingFlow* flow_;
    AppUpdater* updater_;
    const BrandImages* images_;
    OnboardingStep::Parts stepParts_;
    QVBoxLayout* headerRow_;
    QWidget* lockup_ = nullptr;
    QVBoxLayout* pageArea_;
    QWidget* page_ = nullptr;
    QPointer<QWidget> leaving_;
    // The permission rows of the overview or the closing page, and the
    // overview's primary button.
    std::vector<PermissionSummaryRow*> rows_;
    QAbstractButton* overviewStart_ = nullptr;
    QAbstractButton* pageDefault_ = nullptr;
    int refreshes_ = 0;
};

} // namespace deruzev
