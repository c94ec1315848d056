#pragma once

#include "Model/CleanupItem.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace deruzev {

// The notes of an application's uninstaller column: findings the uninstaller
// reports but does not remove. One painted view: a small headline, then per
// note an info symbol, its title and, when it has one, its warning cut to two
// lines (the whole warning is the row's hover help). No selection, no actions;
// with no notes it is empty and takes no space.
class NotesList : public QWidget {
    Q_OBJECT

public:
    static constexpr int warningLines = 2;

    explicit NotesList(std::vector<duruzivoza::CleanupItem> notes, QWidget* parent = nullptr);

    void setNotes(std::vector<duruzivoza::CleanupItem> notes);
    const std::vector<duruzivoza::CleanupItem>& notes() const { return notes_; }

    // The warning's lines as a row of `width` points shows them.
    QStringList warningLinesAt(std::size_t row, double width) const;
    // Where a row is drawn, in this widget's coordinates (for tests).
    QRectF rowRect(std::size_t row) const;
    // A row's hover help: its whole warning, escaped; none without a warning.
    std::optional<QString> rowHelp(std::size_t row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        double headline = 0;
        std::vector<QRectF> rows;
        double height = 0;
    };
    Layout layoutFor(double width) const;
    void announce();

    std::vector<duruzivoza::CleanupItem> notes_;
};

} // namespace deruzev
