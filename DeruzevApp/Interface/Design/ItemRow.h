#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace deruzev {

// The text sizes of item rows, in points.
namespace RowText {
inline constexpr double body = 13;
inline constexpr double callout = 12;
inline constexpr double caption = 10.5;
inline constexpr double caption2 = 10;
} // namespace RowText

// One block of a row's text column: a text with an optional leading symbol,
// wrapped to the column's width. `maximumLines` 0 means as many as it needs;
// above that the text is cut in its middle to fit.
struct RowTextBlock {
    RowTextBlock() = default;
    RowTextBlock(QString words, QFont wordsFont, AppearanceColor wordsColour, int lines = 0)
        : text(std::move(words)), font(std::move(wordsFont)), colour(std::move(wordsColour)), maximumLines(lines) {}

    QString text;
    QFont font;
    AppearanceColor colour;
    std::optional<QString> symbol;
    AppearanceColor symbolColour;
    int maximumLines = 0;
    // A symbol drawn after the text's last line (the open lock of a title).
    std::optional<QString> trailingSymbol;
    AppearanceColor trailingSymbolColour;
    // Space kept above the block besides the column's spacing.
    double topPadding = 0;
};

// A column of text blocks, measured and drawn for one width.
class RowTextColumn {
public:
    RowTextColumn(std::vector<RowTextBlock> blocks, double spacing);

    double height(double width) const;
    // Draws the blocks from the top of `rect`; returns each block's top.
    std::vector<double> paint(QPainter& painter, const QRectF& rect) const;

    // The lines a block's text takes in `width`.
    static QStringList lines(const RowTextBlock& block, double width);

private:
    double blockHeight(const RowTextBlock& block, double width) const;

    std::vector<RowTextBlock> blocks_;
    double spacing_;
};

// A row of a group's item list, drawn by the list's delegate: never a widget
// of its own. A row holds only values; what a click means is reported back
// to the list, which asks the store. The list knows rows only through this
// type: each kind of row answers for the parts it has.
class ItemRow {
public:
    enum class Hit { none, checkbox, unlock, chevron, body, door, toggle, end };

    // A text of the row the user may copy, and the menu entry that copies it.
    struct CopyableText {
        QString menuTitle;
        QString text;
    };

    // Where one of the row's doors leads, and the menu entry that opens it:
    // a file shown in the file manager, or a module of the window.
    struct DoorTarget {
        enum class Kind { revealFile, openModule };
        Kind kind = Kind::revealFile;
        QString menuTitle;
        // The file shown, for revealFile.
        std::filesystem::path path;
        // The module shown, for openModule.
        std::string moduleID;
    };

    virtual ~ItemRow() = default;

    // The row's height for a width.
    virtual double height(double width) const = 0;
    virtual void paint(QPainter& painter, const QRectF& rect) const = 0;
    // What a click at `point` (in the row's own coordinates) falls on.
    virtual Hit hitTest(const QPointF& point, double width) const;
    // Title, size and state, for assistive technology.
    virtual QString accessibleText() const = 0;
    // Whether a click on the row (or its checkbox) may flip the selection.
    virtual bool canToggle() const { return false; }
    // Whether the row offers the unlock control.
    virtual bool showsUnlock() const { return false; }
    // Whether the row has a folded warning that the chevron unfolds.
    virtual bool showsChevron() const { return false; }
    // The hover help at `point` (row coordinates, left to right), as plain text.
    virtual QString helpAt(const QPointF& point, double width) const;
    // The door under `point` (an index into the row's doors), or -1.
    virtual int doorAt(const QPointF& point, double width) const;
    // The texts the row's context menu offers to copy, in menu order.
    virtual std::vector<CopyableText> copyableTexts() const { return {}; }
    // What copying the row copies (its location or command), if anything.
    virtual std::optional<QString> copyText() const { return std::nullopt; }

    // Where the row's checkbox, unlock control and chevron sit in a row of
    // `width` (row coordinates, left to right); empty when the row shows none.
    virtual QRectF checkboxRect(double width) const;
    virtual QRectF unlockRect(double width) const;
    virtual QRectF chevronRect(double width) const;
    // The row's on/off switch: whether it is shown, whether it may be turned
    // now and where it stands. A row only shows the switch; the list asks the
    // store to turn it.
    virtual bool hasSwitch() const { return false; }
    virtual bool switchEnabled() const { return false; }
    virtual bool isSwitchOn() const { return false; }
    // Where the row's doors lead, in the order they are drawn (the order
    // doorAt counts in).
    virtual std::vector<DoorTarget> doorTargets() const { return {}; }
    // The End chip of a row that stands for a running process: whether the
    // row has one, its text now and whether it takes presses.
    virtual bool hasEndChip() const { return false; }
    virtual QString endChipText() const { return {}; }
    virtual bool isEndEnabled() const { return false; }
};

// A part of a row worked out left to right (`local`, in row coordinates),
// placed in `rect`: mirrored in a right-to-left row.
QRectF placedInRow(QRectF local, const QRectF& rect, bool rightToLeft);

// Draws a small bordered button of `text` with a leading symbol, tinted; its
// size for the text is buttonSize().
void paintRowButton(QPainter& painter, const QRectF& rect, const QString& text, const QString& symbol,
                    const AppearanceColor& tint);
QSizeF rowButtonSize(const QString& text);

} // namespace deruzev
