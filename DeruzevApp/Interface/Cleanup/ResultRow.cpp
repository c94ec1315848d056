#include "Interface/Cleanup/ResultRow.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/MiddleCut.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::PlannedAction;
using duruzivoza::RemovalOutcome;

namespace {

QFont resultCaptionFont() { return CleanupText::caption(); }
QFont pathFont() { return CleanupText::monospacedCaption(); }
QFont bytesFont() { return CleanupText::callout(); }

// Lays `text` out in `width`, wrapping at words (anywhere in a word too
// long for a line); answers the number of lines and their height.
std::pair<int, double> resultLayOut(QTextLayout& layout, double width, Qt::Alignment alignment = Qt::AlignLeft) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++lines;
    }
    layout.endLayout();
    return {lines, std::ceil(height)};
}

std::pair<int, double> laidOut(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    return resultLayOut(layout, width);
}

} // namespace

QString elidedToLines(const QString& text, const QFont& font, double width, int lines) {
    return cutInTheMiddle(text,
                          [&](const QString& candidate) { return laidOut(candidate, font, width).first <= lines; });
}

double wrappedHeight(const QString& text, const QFont& font, double width) { return laidOut(text, font, width).second; }

// ResultRow

ResultRow ResultRow::of(const duruzivoza::RemovalItemResult& item, int namedProblemPaths,
                        const std::filesystem::path& home) {
    ResultRow row;
    const auto removed = item.removedCount();
    if (item.failedCount() >= 1) {
        row.status = Status::failed;
    } else if (removed != 0) {
        row.status = Status::removed;
    }
    row.title = qtText(item.title);
    const bool several = item.attempts.size() >= 2;
    if (several) {
        row.subtitle =
            qtText(L("result.summary", static_cast<long long>(removed), static_cast<long long>(item.skippedCount()),
                     static_cast<long long>(item.failedCount())));
    } else if (removed >= 1) {
        switch (item.action.kind()) {
        case PlannedAction::Kind::delete_:
            row.subtitle = localizedText("result.removed.permanent");
            break;
        case PlannedAction::Kind::run:
            row.subtitle = localizedText("result.removed.call");
            break;
        default:
            row.subtitle = localizedText("result.removed.trash");
            break;
        }
    }
    std::size_t problemCount = 0;
    const auto named = static_cast<std::size_t>(std::max(0, namedProblemPaths));
    for (const auto& attempt : item.attempts) {
        const auto kind = attempt.outcome.kind();
        if (kind == RemovalOutcome::Kind::removed) {
            const auto* removedCase = attempt.outcome.get<RemovalOutcome::Removed>();
            if (removedCase->logFailure) {
                row.logFailures.push_back(qtText(
                    L("error.removal.log_failed", DisplayPath::of(removedCase->record.path, home).toStdString())));
            }
            if (removedCase->left) {
                row.leftovers.push_back(qtText(*removedCase->left));
            }
            continue;
        }
        if (problemCount++ >= named) {
            continue;
        }
        Problem problem;
        if (several) {
            problem.path = DisplayPath::of(attempt.subject, home);
        }
        problem.isFailure = kind == RemovalOutcome::Kind::failed;
        problem.text =
            problem.isFailure ? qtText(L("result.failed", attempt.outcome.reason())) : qtText(attempt.outcome.reason());
        row.problems.push_back(std::move(problem));
    }
    if (problemCount > named) {
        row.more = qtText(L("result.more_paths", static_cast<long long>(problemCount - named)));
    }
    if (item.recordedBytes() >= 1) {
        row.bytes =
            qtText(duruzivoza::ByteCountText::file(item.recordedBytes(), duruzivoza::ByteCountText::Zero::digits));
    }
    return row;
}

QString ResultRow::symbolName() const {
    switch (status) {
    case Status::failed:
        return QStringLiteral("exclamationmark.triangle");
    case Status::removed:
        return QStringLiteral("checkmark.circle");
    case Status::untouched:
        break;
    }
    return QStringLiteral("minus.circle");
}

const AppearanceColor& ResultRow::symbolColour() const {
    switch (status) {
    case Status::failed:
        return Brand::failure();
    case Status::removed:
        return Brand::accent();
    case Status::untouched:
        break;
    }
    return Brand::secondaryLabel();
}

QString ResultRow::accessibleText() const {
    QStringList lines{title};
    if (subtitle) {
        lines.push_back(*subtitle);
    }
    for (const auto& problem : problems) {
        if (problem.path) {
            lines.push_back(*problem.path);
        }
        lines.push_back(problem.text);
    }
    if (more) {
        lines.push_back(*more);
    }
    for (const auto& line : logFailures) {
        lines.push_back(line);
    }
    for (const auto& line : leftovers) {
        lines.push_back(line);
    }
    if (bytes) {
        lines.push_back(*bytes);
    }
    return lines.join(QLatin1Char('\n'));
}

// ResultRowLayout

QFont ResultRowLayout::titleFont() { return Typography::system(13); }

ResultRowLayout::ResultRowLayout(const ResultRow& row, double width) : row_(row) {
    double textWidth = width - symbolWidth - gap;
    double bytesWidth = 0;
    if (row.bytes) {
        bytesWidth = std::ceil(QFontMetricsF(bytesFont()).horizontalAdvance(*row.bytes));
        textWidth -= bytesGap + bytesWidth;
    }
    textWidth = std::max(textWidth, 40.0);
    const double left = symbolWidth + gap;
    double y = 0;
    auto add = [&](QString shown, QFont font, AppearanceColor colour, bool wraps, double spacingBefore) {
        if (!pieces_.empty()) {
            y += spacingBefore;
        }
        const double height = wraps ? wrappedHeight(shown, font, textWidth) : std::ceil(QFontMetricsF(font).height());
        pieces_.push_back(
            Piece{QRectF(left, y, textWidth, height), std::move(shown), std::move(font), std::move(colour), wraps});
        y += height;
    };
    add(elidedToLines(row.title, titleFont(), textWidth, 2), titleFont(), Brand::label(), true, 0);
    if (row.subtitle) {
        add(QFontMetricsF(resultCaptionFont()).elidedText(*row.subtitle, Qt::ElideRight, textWidth),
            resultCaptionFont(), Brand::secondaryLabel(), false, 3);
    }
    for (const auto& problem : row.problems) {
        if (problem.path) {
            // The isolates go around what is left of the cut path.
            QString bare = *problem.path;
            bare = bare.mid(1, bare.size() - 2);
            add(DisplayPath::isolate(QFontMetricsF(pathFont()).elidedText(bare, Qt::ElideMiddle, textWidth)),
                pathFont(), Brand::tertiaryLabel(), false, 3);
        }
        add(problem.text, resultCaptionFont(), problem.isFailure ? Brand::failure() : Brand::secondaryLabel(), true,
            problem.path ? 1 : 3);
    }
    if (row.more) {
        add(*row.more, resultCaptionFont(), Brand::secondaryLabel(), false, 3);
    }
    for (const auto& line : row.logFailures) {
        add(line, resultCaptionFont(), Brand::attention(), true, 3);
    }
    for (const auto& line : row.leftovers) {
        add(line, resultCaptionFont(), Brand::attention(), true, 3);
    }
    const double titleLine = QFontMetricsF(titleFont()).height();
    symbolRect_ = QRectF(0, (titleLine - symbolWidth) / 2, symbolWidth, symbolWidth);
    if (row.bytes) {
        pieces_.push_back(Piece{QRectF(width - bytesWidth, 0, bytesWidth, titleLine), *row.bytes, bytesFont(),
                                Brand::secondaryLabel(), false});
    }
    height_ = std::ceil(y) + rowSpacing;
}

const QString& ResultRowLayout::shownTitle() const { return pieces_.front().text; }

void ResultRowLayout::paint(QPainter& painter, const QRectF& area, Qt::LayoutDirection direction) const {
    const bool rightToLeft = direction == Qt::RightToLeft;
    auto placed = [&](const QRectF& rect) {
        QRectF moved = rect.translated(area.topLeft());
        if (rightToLeft) {
            moved.moveLeft(area.left() + area.right() - moved.right());
        }
        return moved;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, placed(symbolRect_), row_.symbolName(), row_.symbolColour().current());
    const int alignment = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.setLayoutDirection(direction);
    for (const auto& piece : pieces_) {
        painter.setFont(piece.font);
        painter.setPen(piece.colour.current());
        const QRectF rect = placed(piece.rect);
        if (piece.wraps) {
            QTextLayout layout(piece.text, piece.font);
            resultLayOut(layout, rect.width(), Qt::Alignment(alignment));
            layout.draw(&painter, rect.topLeft());
        } else {
            painter.drawText(rect, alignment | Qt::AlignTop | Qt::TextSingleLine, piece.text);
        }
    }
    painter.restore();
}

} // namespace deruzev
