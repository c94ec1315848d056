#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace deruzev {

class FileReveal;
class PlanReviewView;

// The window-modal sheet in which a cleanup is reviewed, run and summed up:
// one screen per cleanup phase, drawn again whenever the store's phase
// changes, at a fixed 620 × 560 points (long lists scroll inside their
// screens). While a cleanup runs nothing dismisses it; otherwise dismissing
// it closes the cleanup. The main window shows it while the phase is not
// idle (follow()). It is a sheet of the main window: a dialog without
// minimise or maximise controls, centred at the top of the window it belongs
// to and moved along with it.
class CleanupSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 560;

    // `reveal` shows the Trash from the result; left empty, the desktop's.
    CleanupSheet(CleanerStore& store, QWidget* parent, std::shared_ptr<FileReveal> reveal);

    // Shows or takes the sheet away; the phase decides what it shows.
    void follow(bool presented);

    // The control that dismisses the sheet on the current screen (Cancel in
    // review, Close on the result); none while a cleanup runs.
    QAbstractButton* closeButton() const;
    // The current screen, and the review when that is it.
    QWidget* screen() const { return screen_; }
    PlanReviewView* review() const;
    // Where the sheet belongs over its parent's window (global coordinates);
    // its present place when it has no parent.
    QRect placement() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void place(QWidget* screen);

    CleanerStore& store_;
    std::shared_ptr<FileReveal> reveal_;
    QVBoxLayout* layout_;
    QPointer<QWidget> screen_;
    QPointer<QAbstractButton> close_;
};

} // namespace deruzev
