#include "Interface/Access/AccessObstacleRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Frame/FileReveal.h"
#include "Store/Text/MiddleCut.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace deruzev {
namespace {

constexpr QChar obstacleFirstStrongIsolate(0x2068);
constexpr QChar obstaclePopDirectionalIsolate(0x2069);

// The path's text as a file URL gives it: without trailing separators.
std::string plainPath(const std::filesystem::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

QString bare(const QString& shown) {
    if (shown.size() >= 2 && shown.front() == obstacleFirstStrongIsolate &&
        shown.back() == obstaclePopDirectionalIsolate) {
        return shown.mid(1, shown.size() - 2);
    }
    return shown;
}

// The grapheme boundaries of `text`, 0 and its length included.
std::vector<qsizetype> boundaries(const QString& text) {
    std::vector<qsizetype> found{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > found.back()) {
            found.push_back(finder.position());
        }
    }
    return found;
}

QSizeF obstacleButtonSize() {
    const QFontMetricsF metrics(AccessObstacleRow::buttonFont());
    return {std::ceil(metrics.horizontalAdvance(AccessObstacleRow::revealTitle())) + 16,
            std::ceil(metrics.height()) + 6};
}

} // namespace

AccessObstacleRow::AccessObstacleRow(duruzivoza::AccessObstacle obstacle, bool showsSystemReason,
                                     std::filesystem::path home, std::optional<QString> foundText)
    : obstacle_(std::move(obstacle)), showsSystemReason_(showsSystemReason), home_(std::move(home)),
      foundText_(std::move(foundText)) {}

QString AccessObstacleRow::pathText() const { return DisplayPath::of(obstacle_.url, home_); }

std::optional<QString> AccessObstacleRow::rootText() const {
    if (!obstacle_.root || plainPath(*obstacle_.root) == plainPath(obstacle_.url)) {
        return std::nullopt;
    }
    return qtText(duruzivoza::L("access.root", DisplayPath::of(*obstacle_.root, home_).toStdString()));
}

std::optional<QString> AccessObstacleRow::reasonText() const {
    if (!showsSystemReason_) {
        return std::nullopt;
    }
    if (auto reason = obstacle_.systemReason()) {
        return qtText(*reason);
    }
    return std::nullopt;
}

std::filesystem::path AccessObstacleRow::revealedFolder() const {
    const std::filesystem::path place = plainPath(obstacle_.url);
    return place.has_parent_path() ? place.parent_path() : place;
}

void AccessObstacleRow::reveal(FileReveal& fileReveal) const { fileReveal.showFolder(revealedFolder()); }

QString AccessObstacleRow::revealTitle() { return localizedText("access.reveal"); }

QFont AccessObstacleRow::pathFont() { return Typography::monospaced(12); }
QFont AccessObstacleRow::detailFont() { return Typography::system(10); }
QFont AccessObstacleRow::buttonFont() { return Typography::system(11); }

QStringList AccessObstacleRow::pathLinesFor(const QString& shown, const QFont& font, double width, int maxLines) {
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
    QString rest = bare(shown);
    QStringList lines;
    while (static_cast<int>(lines.size()) + 1 < maxLines && !fits(rest)) {
        // As much of the beginning as the line holds (one character at least).
        const auto cuts = boundaries(rest);
        std::size_t low = 1;
        std::size_t high = cuts.size() - 1;
        while (low < high) {
            const std::size_t middle = (low + high + 1) / 2;
            if (fits(rest.left(cuts[middle]))) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        lines.append(DisplayPath::isolate(rest.left(cuts[low])));
        rest = rest.mid(cuts[low]);
    }
    lines.append(DisplayPath::isolate(fits(rest) ? rest : cutInTheMiddle(rest, fits)));
    return lines;
}

AccessObstacleRow::Layout AccessObstacleRow::layout(double width) const {
    Layout result;
    const QSizeF button = obstacleButtonSize();
    const double left = horizontalPadding;
    const double right = std::max(left, width - horizontalPadding);
    result.button = QRectF(right - button.width(), verticalPadding, button.width(), button.height());
    const double textWidth = std::max(1.0, result.button.left() - spacing - left);

    const QFontMetricsF pathMetrics(pathFont());
    result.pathLines = pathLinesFor(pathText(), pathFont(), textWidth, pathLines);
    result.path =
        QRectF(left, verticalPadding, textWidth, pathMetrics.height() * static_cast<double>(result.pathLines.size()));
    double bottom = result.path.bottom();

    const auto root = rootText();
    const auto reason = reasonText();
    if (root || reason) {
        const QFontMetricsF detailMetrics(detailFont());
        const double top = bottom + lineSpacing;
        double x = left;
        double room = textWidth;
        if (reason) {
            // The reason stays whole; the root gives way, cut in the middle.
            const double reasonWidth = std::min(textWidth, std::ceil(detailMetrics.horizontalAdvance(*reason)));
            result.reasonLine = *reason;
            result.reason = QRectF(left + textWidth - reasonWidth, top, reasonWidth, detailMetrics.height());
            room = std::max(0.0, textWidth - reasonWidth - detailSpacing);
        }
        if (root) {
            const auto fits = [&](const QString& line) { return detailMetrics.horizontalAdvance(line) <= room; };
            result.rootLine = fits(*root) ? *root : cutInTheMiddle(*root, fits);
            const double rootWidth = std::min(room, std::ceil(detailMetrics.horizontalAdvance(result.rootLine)));
            result.root = QRectF(x, top, rootWidth, detailMetrics.height());
            x += rootWidth + detailSpacing;
        }
        if (reason) {
            result.reason.moveLeft(root ? x : left);
        }
        bottom = top + detailMetrics.height();
    }
    if (foundText_) {
        const QFontMetricsF detailMetrics(detailFont());
        result.foundLine = detailMetrics.elidedText(*foundText_, Qt::ElideRight, textWidth);
        const double foundWidth = std::min(textWidth, std::ceil(detailMetrics.horizontalAdvance(result.foundLine)));
        result.found = QRectF(left, bottom + lineSpacing, foundWidth, detailMetrics.height());
        bottom = result.found.bottom();
    }
    result.height = std::ceil(std::max(bottom, result.button.bottom()) + verticalPadding);
    return result;
}

void AccessObstacleRow::paint(QPainter& painter, const QRectF& rect, bool rightToLeft, bool buttonFocused) const {
    const Layout laid = layout(rect.width());
    const auto placed = [&](QRectF local) {
        local.translate(rect.topLeft());
        if (rightToLeft) {
            local.moveLeft(rect.left() + (rect.right() - local.right()));
        }
        return local;
    };
    const Qt::Alignment leading = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QColor primary = Brand::label().current();
    const QColor secondary = Brand::secondaryLabel().current();

    painter.save();
    painter.setFont(pathFont());
    painter.setPen(primary);
    const double lineHeight = QFontMetricsF(pathFont()).height();
    for (qsizetype line = 0; line < laid.pathLines.size(); ++line) {
        const QRectF local(laid.path.left(), laid.path.top() + lineHeight * static_cast<double>(line),
                           laid.path.width(), lineHeight);
        painter.drawText(placed(local), leading | Qt::TextSingleLine, laid.pathLines[line]);
    }
    painter.setFont(detailFont());
    painter.setPen(secondary);
    if (!laid.rootLine.isEmpty()) {
        painter.drawText(placed(laid.root), leading | Qt::TextSingleLine, laid.rootLine);
    }
    if (!laid.reasonLine.isEmpty()) {
        painter.drawText(placed(laid.reason), leading | Qt::TextSingleLine, laid.reasonLine);
    }
    if (!laid.foundLine.isEmpty()) {
        painter.drawText(placed(laid.found), leading | Qt::TextSingleLine, laid.foundLine);
    }

    const QRectF button = placed(laid.button);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(secondary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(primary);
    painter.setFont(buttonFont());
    painter.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, revealTitle());
    if (buttonFocused) {
        painter.setPen(QPen(Brand::accent().current(), 2));
        painter.drawRoundedRect(button.adjusted(-2, -2, 2, 2), 6, 6);
    }
    painter.restore();
}

} // namespace deruzev
