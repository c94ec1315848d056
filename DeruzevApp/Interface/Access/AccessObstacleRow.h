#pragma once

#include "Access/AccessObstacle.h"
#include "Interface/Design/Spacing.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

class QPainter;

namespace deruzev {

class FileReveal;

// One place the last scan could not read, as a line of the access page: its
// path (home-relative), the scan root it was met under when that differs,
// the system's reason when asked for, when a disk-map walk found it (for a
// place kept from an earlier walk), and a button that opens the folder the
// place lies in. A value: it lays itself out and paints itself into the list
// that holds it, and keeps no state of its own.
class AccessObstacleRow {
public:
    static constexpr double verticalPadding = 7;
    static constexpr double horizontalPadding = Spacing::large;
    static constexpr double spacing = Spacing::medium;       // between the texts and the button
    static constexpr double lineSpacing = 2;                 // between the path and the detail line
    static constexpr double detailSpacing = Spacing::medium; // between the root and the reason
    static constexpr int pathLines = 2;

    // `foundText`: when a disk-map walk found the place, shown under the
    // detail line; none for a place of the last scan.
    AccessObstacleRow(duruzivoza::AccessObstacle obstacle, bool showsSystemReason, std::filesystem::path home,
                      std::optional<QString> foundText = std::nullopt);

    const duruzivoza::AccessObstacle& obstacle() const { return obstacle_; }
    bool showsSystemReason() const { return showsSystemReason_; }

    // The place as shown: the home folder "~", a path below it "~/…", any
    // other path whole; escaped and isolated (U+2068 … U+2069).
    QString pathText() const;
    // "access.root" with the root's shown form; absent without a root or when
    // the root is the place itself.
    std::optional<QString> rootText() const;
    // The system's reason, only when asked for and the obstacle has an error.
    std::optional<QString> reasonText() const;
    const std::optional<QString>& foundText() const { return foundText_; }
    // The folder the button opens: the place's path without its last part.
    std::filesystem::path revealedFolder() const;
    // The button's action: a folder window on revealedFolder(), nothing
    // selected; the place itself is neither selected nor opened.
    void reveal(FileReveal& fileReveal) const;

    static QString revealTitle();
    static QFont pathFont();
    static QFont detailFont();
    static QFont buttonFont();

    // The layout in a row of `width`, left to right (the list mirrors it).
    struct Layout {
        QStringList pathLines; // each isolated on its own
        QString rootLine;      // cut in the middle to its room; empty when none
        QString reasonLine;    // empty when none
        QString foundLine;     // cut at its end to its room; empty when none
        QRectF path;
        QRectF root;
        QRectF reason;
        QRectF found;
        QRectF button;
        double height = 0;
    };
    Layout layout(double width) const;

    // Paints the row laid out in `rect`; mirrored when `rightToLeft`.
    void paint(QPainter& painter, const QRectF& rect, bool rightToLeft, bool buttonFocused) const;

    // The path text in at most `maxLines` lines of `width`: a text too long
    // for them keeps its beginning on the first line and its end on the last,
    // with the cut in the middle of what does not fit.
    static QStringList pathLinesFor(const QString& shown, const QFont& font, double width, int maxLines);

private:
    duruzivoza::AccessObstacle obstacle_;
    bool showsSystemReason_;
    std::filesystem::path home_;
    std::optional<QString> foundText_;
};

} // namespace deruzev
