#pragma once

#include "Removal/RemovalPlan.h"
#include "Removal/RemovalRunResult.h"
#include "Store/Sessions/CleanerStore.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace deruzev {

class FileReveal;
class GainBlock;
class OpenTrashButton;
class PlanNotes;
class RemovalMethodPicker;
class RunProgressView;
class TypedConfirmationField;

// The largest executable entries of a plan, at most five, largest first (an
// entry without an estimate counts as 0; equal sizes keep plan order), drawn
// as one painted list: the title cut in the middle with a red lock for a
// locked entry, the label of a call under it, the size at the trailing edge.
class PanelEntryList : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t shownEntries = 5;

    struct Line {
        QString id;
        QString title;
        bool isLocked = false;
        std::optional<QString> runLabel;
        QString size;
    };
    static std::vector<Line> lines(const duruzivoza::RemovalPlan& plan);

    explicit PanelEntryList(const duruzivoza::RemovalPlan& plan, QWidget* parent = nullptr);
    void setPlan(const duruzivoza::RemovalPlan& plan);
    const std::vector<Line>& shownLines() const { return lines_; }
    // The title of a line as drawn at the list's width.
    QString shownTitle(std::size_t line) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double titleWidth(const Line& line) const;
    std::vector<Line> lines_;
};

// The compact review of the panel: the estimate, the method, the largest
// entries, the notes, a link to the main window, the typed confirmation
// when locked entries are planned, then Cancel and Confirm. The typed text is
// its only state; Confirm hands it to the store, which judges it again.
class PanelPlanReview : public QWidget {
    Q_OBJECT

public:
    PanelPlanReview(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent = nullptr);

    // Another plan under review (another method): redrawn, the typed text kept.
    void setPlan(const duruzivoza::RemovalPlan& plan);

    QLabel* estimateLabel() const { return estimate_; }
    RemovalMethodPicker* picker() const { return picker_; }
    QLabel* emptyNote() const { return empty_; }
    QWidget* countLabel() const { return count_; }
    PanelEntryList* entries() const { return entries_; }
    PlanNotes* notes() const { return notes_; }
    QAbstractButton* detailsLink() const { return details_; }
    TypedConfirmationField* confirmationField() const { return field_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    QString typedConfirmation() const { return typed_; }

private:
    void refresh();

    CleanerStore& store_;
    duruzivoza::RemovalPlan plan_;
    QString typed_;
    QLabel* estimate_;
    RemovalMethodPicker* picker_;
    QLabel* empty_;
    QWidget* count_ = nullptr;
    QVBoxLayout* countHolder_;
    PanelEntryList* entries_;
    PlanNotes* notes_;
    QAbstractButton* details_;
    TypedConfirmationField* field_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
};

// The compact result: the gain, the counts and the link in a card, then Open
// Trash (when the run left anything there) and Close.
class PanelCleanupResult : public QWidget {
    Q_OBJECT

public:
    PanelCleanupResult(CleanerStore& store, const duruzivoza::RemovalRunResult& result,
                       std::shared_ptr<FileReveal> reveal, QWidget* parent = nullptr);

    GainBlock* gain() const { return gain_; }
    QLabel* summary() const { return summary_; }
    QAbstractButton* detailsLink() const { return details_; }
    OpenTrashButton* openTrash() const { return openTrash_; }
    QAbstractButton* closeButton() const { return close_; }

private:
    GainBlock* gain_;
    QLabel* summary_;
    QAbstractButton* details_;
    OpenTrashButton* openTrash_;
    QAbstractButton* close_;
};

// A whole cleanup in the panel's column, following the store's cleanup
// phase: nothing while idle, the compact review, the progress in a card, the
// compact result. It calls only the store; the details link brings up the
// main window, whose sheet shows the same phase in full.
class PanelCleanupFlow : public QWidget {
    Q_OBJECT

public:
    // `reveal` shows the Trash from the result; left empty, the result's Trash
    // button does nothing when pressed.
    PanelCleanupFlow(CleanerStore& store, std::shared_ptr<FileReveal> reveal, QWidget* parent = nullptr);

    QWidget* screen() const { return screen_; }
    PanelPlanReview* review() const { return qobject_cast<PanelPlanReview*>(screen_.data()); }
    RunProgressView* progress() const;
    PanelCleanupResult* result() const { return qobject_cast<PanelCleanupResult*>(screen_.data()); }
    // Where the keyboard starts on the current screen.
    QWidget* firstFocus() const;

    // The link to the main window, with the label of "menu.cleanup.details".
    static QAbstractButton* detailsLink(QWidget* parent);

signals:
    // A new screen is in place (the panel may need another height).
    void screenChanged();

private:
    void redraw();
    void place(QWidget* screen);

    CleanerStore& store_;
    std::shared_ptr<FileReveal> reveal_;
    QVBoxLayout* layout_;
    QPointer<QWidget> screen_;
    QPointer<RunProgressView> progress_;
};

} // namespace deruzev
