#pragma once

#include "Store/Applications/ApplicationPickerModel.h"

#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace deruzev {

class CleanerStore;
class SegmentedControl;
class InstalledApplicationIndex;
class UserDefaults;

// Paints the picker's rows: section headers, the leftovers row, the chosen
// application and the installed ones with their batch boxes, and the note
// when nothing is listed. Icons come from the icon cache, never decoded while
// painting.
class ApplicationPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr double iconSide = 24;
    static constexpr double boxSide = 14;

    explicit ApplicationPickerDelegate(const ApplicationPickerModel& model, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // A row's first line as painted: names and folders from outside with
    // controls and direction marks made visible.
    static QString shownTitle(const ApplicationPickerModel::Row& row);
    // Where a row's batch box is drawn inside its rectangle.
    static QRectF boxRect(const QRectF& rowRect);

private:
    const ApplicationPickerModel& model_;
};

// The list of the picker: clicks on a batch box and Space toggle the box
// without selecting; everything else selects rows as a list does.
class ApplicationPickerList : public QListView {
    Q_OBJECT

public:
    ApplicationPickerList(ApplicationPickerModel& model, QWidget* parent = nullptr);

    // The batch box of a row, in viewport coordinates (empty without one).
    QRect boxRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void toggleBox(int row);

    ApplicationPickerModel& model_;
};

// The left column of the uninstaller pane: a search field and the order
// control, the list of rows, and a button that chooses an application bundle
// from anywhere. The pane sets the selection, the batch, the chosen
// application and the leftovers caption through the model and hears the
// user's changes from it.
class ApplicationPicker : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 290;

    ApplicationPicker(CleanerStore& store, InstalledApplicationIndex& index, UserDefaults* defaults,
                      QWidget* parent = nullptr);

    ApplicationPickerModel& model() const { return *model_; }
    QLineEdit* searchField() const { return search_; }
    // The order's segmented control, and the segment of an order.
    SegmentedControl* orderControl() const { return order_; }
    static int orderIndex(ApplicationOrder order);
    QLabel* measuringNote() const { return measuringNote_; }
    ApplicationPickerList* list() const { return list_; }
    QPushButton* chooseButton() const { return choose_; }

    // The application became active: the index is looked at again.
    void applicationBecameActive();

signals:
    // The choose button was pressed.
    void chooseElsewhere();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSelection();
    void showOrder();

    ApplicationPickerModel* model_;
    QLineEdit* search_;
    SegmentedControl* order_;
    QLabel* measuringNote_;
    ApplicationPickerList* list_;
    QPushButton* choose_;
    bool showingSelection_ = false;
};

} // namespace deruzev
