#pragma once

#include "CleanerStore.h"

#include <QDialog>
#include <QPointer>

class QAbstractButton;
class QVBoxLayout;

namespace deruzev {

class PlanReviewView;

// The window-modal sheet in which a cleanup is reviewed, run and summed up:
// one screen per cleanup phase, drawn again whenever the store's phase
// changes, at a fixed 620 × 560 points (long lists scroll inside their
// screens). While a cleanup runs nothing dismisses it; otherwise dismissing
// it closes the cleanup. The main window shows it while the phase is not
// idle (follow()).
class CleanupSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 560;

    CleanupSheet(CleanerStore& store, QWidget* parent = nullptr);

    // Shows or takes the sheet away; the phase decides what it shows.
    void follow(bool presented);

    // The control that dismisses the sheet on the current screen (Cancel in
    // review, Close on the result); none while a cleanup runs.
    QAbstractButton* closeButton() const;
    // The current screen, and the review when that is it.
    QWidget* screen() const { return screen_; }
    PlanReviewView* review() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void place(QWidget* screen);

    CleanerStore& store_;
    QVBoxLayout* layout_;
    QPointer<QWidget> screen_;
    QPointer<QAbstractButton> close_;
};

} // namespace deruzev
