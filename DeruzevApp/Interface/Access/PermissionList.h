#pragma once

#include "Interface/Design/ListKeyboard.h"
#include "Interface/Design/Spacing.h"
#include "Store/Access/PermissionListModel.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace deruzev {

// The permissions of the access page as one painted view on the card
// surface: per entry its symbol, title, state word and, when something can
// be done here, one small button; the Full Disk Access entry explains
// itself, and a header stands once above the personal folders. Keyboard: Up
// and Down move between the buttons, Space or Return presses.
class PermissionRows : public QWidget {
    Q_OBJECT

public:
    static constexpr double horizontalPadding = Spacing::extraLarge;
    static constexpr double rowPadding = Spacing::large;

    // `quitPromptHint` is the text under a Full Disk Access entry that is
    // not granted yet; none when empty.
    PermissionRows(PermissionListModel& model, QString quitPromptHint, QWidget* parent = nullptr);

    // Where things are, in this widget's coordinates (empty when not shown).
    QRectF rowRect(std::size_t entry) const;
    QRectF buttonRect(std::size_t entry) const;
    QRectF headerRect() const;
    std::vector<double> dividerTops() const;
    // Whether the entry's row shows the quit-prompt hint.
    bool showsHint(std::size_t entry) const;
    // Presses the entry's button, if it has one.
    void press(std::size_t entry);
    std::optional<std::size_t> focusedEntry() const { return keyboard_.reached(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        double top = 0; // of the row itself, below any divider and header
        double height = 0;
        double headerTop = -1; // the group header's top when it stands above
        double headerHeight = 0;
        QRectF text; // title, detail and hint column
        QRectF word;
        QRectF button; // empty without a button
    };
    struct Laid {
        std::vector<Row> rows;
        double height = 0;
    };
    Laid layoutFor(double width) const;
    void relayout();
    std::vector<std::size_t> pressable() const;
    void describeFocus();

    PermissionListModel* model_;
    QString hint_;
    Laid laid_;
    ListKeyboard<std::size_t> keyboard_;
};

// The permission section of the access page: a titled section holding the
// permission rows. Reads the permissions when it comes on screen and again
// whenever the application becomes active.
class PermissionList : public QWidget {
    Q_OBJECT

public:
    // Calls `then` (in `context`) whenever the application becomes active.
    using ActivationWatch = std::function<void(QObject* context, std::function<void()> then)>;

    // The model is owned from here on. Without `activation`, the
    // application's state changes are watched.
    PermissionList(std::unique_ptr<PermissionRescanTarget> store, PermissionListModel* model,
                   QString quitPromptHint = {}, ActivationWatch activation = {}, QWidget* parent = nullptr);
    ~PermissionList() override;

    PermissionListModel& model() { return *model_; }
    PermissionRows& rows() { return *rows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<PermissionRescanTarget> store_;
    PermissionListModel* model_;
    PermissionRows* rows_;
};

} // namespace deruzev
