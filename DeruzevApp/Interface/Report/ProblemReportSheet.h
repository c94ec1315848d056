#pragma once

#include "Store/Report/ProblemReportModel.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;

namespace deruzev {

class CapsuleButton;
class CleanerStore;
class ReadOnlyTextView;

// The window-modal sheet in which the user describes a problem, reads what
// will leave the machine and sends it: 620 × 600 points on the canvas. It
// owns one ProblemReportModel for as long as it is shown and starts the
// collection the first time it comes on screen. Dismissing it only asks
// `dismiss` (the window state's flag decides whether it closes).
class ProblemReportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620, sheetHeight = 600;

    ProblemReportSheet(CleanerStore& store, ProblemReportModel::Parts parts, std::function<void()> dismiss,
                       QWidget* parent = nullptr);

    // `parts` with what the sheet does on the desktop: the file manager
    // shows the report, the clipboard takes the address, and the facts and
    // the subject carry this program's version (the disk read from
    // `volumes`).
    static ProblemReportModel::Parts desktopParts(ProblemReportModel::Parts parts, duruzivoza::VolumeSource volumes);

    ProblemReportModel& model() { return *model_; }
    ReadOnlyTextView* preview() const { return preview_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* status() const { return status_; }
    CapsuleButton* dismissButton() const { return dismissButton_; }
    CapsuleButton* sendButton() const { return sendButton_; }
    // The preview's text now: the report, or the facts and the collecting note.
    QString previewText() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    CleanerStore& store_;
    std::function<void()> dismiss_;
    ProblemReportModel* model_;
    QPlainTextEdit* editor_;
    ReadOnlyTextView* preview_;
    QLabel* status_;
    CapsuleButton* dismissButton_;
    CapsuleButton* sendButton_;
    bool started_ = false;
};

} // namespace deruzev
