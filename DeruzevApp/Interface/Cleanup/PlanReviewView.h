#pragma once

#include "Removal/PlannedRemoval.h"
#include "Removal/RemovalPlan.h"
#include "Store/Sessions/CleanerStore.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAbstractButton;
class QLabel;
class QListView;

namespace deruzev {

class CleanupCard;
class PlanNotes;
class RemovalMethodPicker;
class TypedConfirmationField;

// What the rows of one plan need to know about the whole plan (worked out
// once per plan, see PlanReviewView.cpp).
struct PlanRowFacts;

// What one row of the plan review says about one planned entry, as text
// (plain, never markup) and the colour each part takes.
struct PlanRowContent {
    enum class Tone { primary, secondary, tertiary, attention };
    struct Line {
        QString text;
        Tone tone = Tone::secondary;
    };

    bool isExecutable = false;
    // The executable entry's action, shown as a badge.
    QString badge;
    QString title;
    bool isLocked = false;
    // The first path (display form) or, for an entry that makes calls, its
    // first call, with the number of them when there are two or more.
    std::optional<QString> firstTarget;
    std::optional<QString> targetCount;
    // Every path or call, listed when the row is unfolded.
    std::vector<QString> targets;
    std::optional<Line> actionLine;
    // The entry that removes the folder holding this entry's paths, when
    // another entry of the plan covers them.
    std::optional<Line> coveredLine;
    // An executable entry the method picker does not change, in a plan
    // where it changes others: says that this entry keeps its own method.
    std::optional<Line> ownMethodLine;
    std::optional<Line> warning;
    // Why the entry will not run: its unmet preconditions, or the reason a
    // blocked entry carries.
    std::vector<QString> reasons;
    QString estimate;
    Tone estimateTone = Tone::primary;
    std::optional<QString> partialNote;

    bool unfolds() const { return targets.size() >= 2; }
    // Title, action, path, size and reasons, for assistive technologies.
    QString accessibleText() const;

    // `plan`, when given, is the plan the entry belongs to: it names the
    // entry that covers this one and tells whether the method picker shows.
    static PlanRowContent of(const duruzivoza::PlannedRemoval& entry, const std::filesystem::path& home,
                             const duruzivoza::RemovalPlan* plan = nullptr);
    static PlanRowContent of(const duruzivoza::PlannedRemoval& entry, const std::filesystem::path& home,
                             const PlanRowFacts* plan);
};

// The rows of the plan review: the empty-plan note, then each non-empty
// section's title followed by its entries.
class PlanReviewModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { emptyNote, sectionTitle, entry };
    enum Role { kindRole = Qt::UserRole + 1, unfoldedRole };

    explicit PlanReviewModel(std::filesystem::path home, QObject* parent = nullptr);

    // Rows refer to the plan's entries; what a row says is worked out when
    // it is asked for, so a long plan costs little until it is drawn.
    void setPlan(std::shared_ptr<const duruzivoza::RemovalPlan> plan);
    void setPlan(const duruzivoza::RemovalPlan& plan);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RowKind kind(int row) const;
    QString rowText(int row) const;
    std::optional<PlanRowContent> content(int row) const;
    bool isUnfolded(int row) const;
    // Unfolds or folds an entry with two or more paths or calls.
    void toggleUnfolded(int row);

private:
    struct Row {
        RowKind kind;
        QString text;
        // The entry's place in the plan, for an entry row.
        std::size_t entry = 0;
    };
    const duruzivoza::PlannedRemoval* entryAt(int row) const;

    std::filesystem::path home_;
    std::shared_ptr<const duruzivoza::RemovalPlan> plan_;
    std::shared_ptr<const PlanRowFacts> facts_;
    std::vector<Row> rows_;
    std::set<std::string> unfolded_;
};

// Draws a plan row: action marker, text column (title in at most two lines
// cut in the middle, path line cut in the middle, action line, warning,
// reasons, and when unfolded every path or call), size column.
class PlanRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Text cut in the middle (with "…") to fit `lines` lines of `width`.
    static QString elidedToLines(const QString& text, const QFont& font, double width, int lines);
};

// The first screen of the cleanup sheet: what the plan is expected to free,
// its notes, the removal method, every entry by section, and the footer where
// the user cancels or confirms (typing the confirmation word first when
// locked entries are planned). It calls only the store.
class PlanReviewView : public QWidget {
    Q_OBJECT

public:
    PlanReviewView(CleanerStore& store, duruzivoza::RemovalPlan plan, QWidget* parent = nullptr);

    // A new plan under review (another method): redrawn, typed text kept.
    void setPlan(duruzivoza::RemovalPlan plan);
    const duruzivoza::RemovalPlan& plan() const { return *plan_; }
    QString typedConfirmation() const { return typed_; }

    RemovalMethodPicker* picker() const { return picker_; }
    PlanNotes* notes() const { return notes_; }
    TypedConfirmationField* confirmationField() const { return field_; }
    QListView* list() const { return list_; }
    PlanReviewModel* model() const { return model_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    QLabel* estimateLabel() const { return estimate_; }
    // What goes to the Trash and what is deleted for good, of that estimate.
    QLabel* splitLabel() const { return split_; }

    // Where focus starts: the typed field when it shows, else the list.
    QWidget* firstFocus() const;

public slots:
    void cancel();
    void confirm();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitSummary();

    CleanerStore& store_;
    std::shared_ptr<const duruzivoza::RemovalPlan> plan_;
    QString typed_;
    bool confirming_ = false;
    RemovalMethodPicker* picker_;
    QLabel* estimate_;
    QLabel* split_;
    QWidget* summary_ = nullptr;
    PlanNotes* notes_;
    QListView* list_;
    PlanReviewModel* model_;
    TypedConfirmationField* field_;
    QAbstractButton* cancel_;
    QAbstractButton* confirm_;
};

} // namespace deruzev
