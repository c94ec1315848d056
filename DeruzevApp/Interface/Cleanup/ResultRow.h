#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Removal/RemovalItemResult.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

class QPainter;

namespace deruzev {

// One item of a cleanup's result as its row tells it: a status symbol, the
// title, a subtitle, the first few problems (each with its path when the
// item had several attempts), how many more there were, the removals whose
// record did not reach the log, and the bytes the log recorded. Outside
// texts (titles, paths, reasons) are plain text.
struct ResultRow {
    enum class Status { failed, removed, untouched };

    struct Problem {
        // The attempt's display path; only for items of two or more attempts.
        std::optional<QString> path;
        QString text;
        bool isFailure = false;
    };

    Status status = Status::untouched;
    QString title;
    std::optional<QString> subtitle;
    std::vector<Problem> problems;
    std::optional<QString> more;
    // Removed, but the log did not get the record.
    std::vector<QString> logFailures;
    // Removed only in part: what stayed and why.
    std::vector<QString> leftovers;
    std::optional<QString> bytes;

    // The row of one item; `namedProblemPaths` problems are written out
    // before the rest is summed up; paths are shortened against `home`.
    static ResultRow of(const duruzivoza::RemovalItemResult& item, int namedProblemPaths,
                        const std::filesystem::path& home);

    QString symbolName() const;
    const AppearanceColor& symbolColour() const;
    // Every text of the row in reading order, one per line.
    QString accessibleText() const;
};

// Where the parts of a row go in a given width, and how tall it is. The
// title takes at most two lines, cut in the middle; reasons wrap; paths take
// one line, cut in the middle.
class ResultRowLayout {
public:
    static constexpr double symbolWidth = 16;
    static constexpr double gap = Spacing::medium;
    static constexpr double bytesGap = Spacing::large;
    // Space under each row, between it and the next.
    static constexpr double rowSpacing = Spacing::medium;

    ResultRowLayout(const ResultRow& row, double width);

    double height() const { return height_; }
    // The title as drawn (cut in the middle when longer than two lines).
    const QString& shownTitle() const;
    // Every text piece as drawn, top to bottom.
    struct Piece {
        QRectF rect;
        QString text;
        QFont font;
        AppearanceColor colour;
        bool wraps = false;
    };
    const std::vector<Piece>& pieces() const { return pieces_; }
    QRectF symbolRect() const { return symbolRect_; }

    // Draws the row with its top-left at `origin`; mirrored right to left
    // when `direction` says so.
    void paint(QPainter& painter, const QRectF& area, Qt::LayoutDirection direction) const;

    static QFont titleFont();

private:
    const ResultRow& row_;
    double height_ = 0;
    QRectF symbolRect_;
    std::vector<Piece> pieces_;
};

// `text` cut in the middle so that it takes at most `lines` lines of `font`
// in `width`; unchanged when it fits.
QString elidedToLines(const QString& text, const QFont& font, double width, int lines);
// The height `text` takes when wrapped in `width`.
double wrappedHeight(const QString& text, const QFont& font, double width);

} // namespace deruzev
