#include "Interface/Rows/SecurityFindingRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Symbols.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Text/QtText.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::FindingStanding;
using duruzivoza::L;

namespace {

constexpr double sectionSpacing = 8;
constexpr double factPadding = 10;
constexpr double factSpacing = 4;
constexpr double factGap = 10;
constexpr double meaningInset = 11.5;
constexpr double barWidth = 2.5;

QFont findingCaptionFont() { return Typography::system(RowText::caption); }
QFont captionMedium() { return Typography::system(RowText::caption, QFont::Medium); }
QFont findingTitleFont() { return Typography::system(RowText::callout, QFont::Medium); }
QFont findingCalloutFont() { return Typography::system(RowText::callout); }

double findingSymbolSide(const QFont& font) { return QFontMetricsF(font).height() * 0.85; }

double findingBlockHeight(const RowTextBlock& block, double width) { return RowTextColumn({block}, 0).height(width); }
void paintFindingBlock(QPainter& painter, const RowTextBlock& block, const QRectF& rect) {
    RowTextColumn({block}, 0).paint(painter, rect);
}

// A capsule or button of a symbol and a text: its size for the text.
QSizeF chipSize(const QString& words, double horizontal, double vertical, double chipGap) {
    const QFont font = captionMedium();
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(words) + findingSymbolSide(font) + chipGap + 2 * horizontal),
            std::ceil(metrics.height() + 2 * vertical)};
}

void paintChipContent(QPainter& painter, const QRectF& rect, const QString& words, const QString& chipSymbol,
                      const QColor& colour, double horizontal, double chipGap) {
    const QFont font = captionMedium();
    const double side = findingSymbolSide(font);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    const double symbolX = rightToLeft ? rect.right() - horizontal - side : rect.left() + horizontal;
    Symbols::paint(painter, QRectF(symbolX, rect.center().y() - side / 2, side, side), chipSymbol, colour);
    QRectF words_(rect.adjusted(horizontal + side + chipGap, 0, -horizontal, 0));
    if (rightToLeft) {
        words_ = rect.adjusted(horizontal, 0, -(horizontal + side + chipGap), 0);
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(words_, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), words);
}

// What a finding means. A reading of the system names outside words (a
// kernel's mode word) isolated in its sentence: they are shown made visible,
// control characters and bytes that are not UTF-8 escaped, as paths are.
QString meaningText(const SecurityFinding& finding) {
    if (finding.subject == duruzivoza::FindingSubject::macosReading) {
        return DisplayPath::visibleSentence(*finding.meaning);
    }
    return qtText(*finding.meaning);
}

RowTextBlock titleBlock(const duruzivoza::CleanupItem& item) {
    return RowTextBlock{qtText(item.title), findingTitleFont(), Brand::label(), 2};
}

} // namespace

SecurityFindingRow::SecurityFindingRow(const duruzivoza::CleanupItem& item, bool showsLimitation,
                                       bool canOpenStartupModule, std::filesystem::path home, int hoveredDoor)
    : item_(item), showsLimitation_(showsLimitation), home_(std::move(home)), hoveredDoor_(hoveredDoor),
      finding_(SecurityFinding::of(item, canOpenStartupModule, home_)) {
    for (const auto& door : finding_.doors) {
        if (door.kind != SecurityDoor::Kind::privacySettings) {
            doors_.push_back(door);
        }
    }
}

std::optional<QString> SecurityFindingRow::limitationText() const {
    if (!showsLimitation_ || !finding_.limitation) {
        return std::nullopt;
    }
    return qtText(*finding_.limitation);
}

std::optional<QString> SecurityFindingRow::locationText() const {
    if (!finding_.location || !item_.path) {
        return std::nullopt;
    }
    return DisplayPath::of(*item_.path, home_);
}

std::optional<QString> SecurityFindingRow::badgeText() const {
    if (auto label = duruzivoza::label(finding_.standing)) {
        return qtText(*label);
    }
    return std::nullopt;
}

bool SecurityFindingRow::isAttentionStanding() const {
    return finding_.standing == FindingStanding::unvouched || finding_.standing == FindingStanding::suspicious ||
           finding_.standing == FindingStanding::withdrawn;
}

QColor SecurityFindingRow::meaningBarColour() const {
    return isAttentionStanding() ? Brand::attention().current() : Brand::secondaryLabel().current();
}

bool SecurityFindingRow::showsClosing() const { return limitationText().has_value() || !doors_.empty(); }

QString SecurityFindingRow::doorTitle(const SecurityDoor& door) {
    switch (door.kind) {
    case SecurityDoor::Kind::showInFinder:
        return localizedText("security.door.finder");
    case SecurityDoor::Kind::startupModule:
        return localizedText("security.door.startup");
    case SecurityDoor::Kind::privacySettings:
        return localizedText("security.door.settings");
    }
    return {};
}

std::vector<ItemRow::DoorTarget> SecurityFindingRow::doorTargets() const {
    std::vector<DoorTarget> targets;
    for (const auto& door : doors_) {
        switch (door.kind) {
        case SecurityDoor::Kind::showInFinder:
            targets.push_back({DoorTarget::Kind::revealFile, doorTitle(door), door.url, {}});
            break;
        case SecurityDoor::Kind::startupModule:
            targets.push_back({DoorTarget::Kind::openModule, doorTitle(door), {}, "startup"});
            break;
        case SecurityDoor::Kind::privacySettings:
            // No settings pane to open here: the row never shows this door.
            break;
        }
    }
    return targets;
}

QString SecurityFindingRow::doorSymbol(const SecurityDoor& door) {
    switch (door.kind) {
    case SecurityDoor::Kind::showInFinder:
        return QStringLiteral("folder");
    case SecurityDoor::Kind::startupModule:
        return QStringLiteral("switch.2");
    case SecurityDoor::Kind::privacySettings:
        return QStringLiteral("gearshape");
    }
    return {};
}

QString SecurityFindingRow::standingSymbol(FindingStanding standing) {
    switch (standing) {
    case FindingStanding::signed_:
        return QStringLiteral("checkmark.seal");
    case FindingStanding::unvouched:
        return QStringLiteral("questionmark.seal");
    case FindingStanding::suspicious:
        return QStringLiteral("exclamationmark.magnifyingglass");
    case FindingStanding::withdrawn:
        return QStringLiteral("xmark.seal");
    case FindingStanding::notChecked:
        return QStringLiteral("eye.slash");
    case FindingStanding::stated:
        break;
    }
    return {};
}

SecurityFindingRow::Geometry SecurityFindingRow::geometry(double width) const {
    Geometry g;
    g.icon = QRectF(horizontalPadding, verticalPadding, iconSide, iconSide);
    const double left = g.icon.right() + 12;
    const double columnWidth = std::max(40.0, width - horizontalPadding - left);
    double y = verticalPadding;

    // Header: the title with the badge at the trailing end, the location under it.
    double titleWidth = columnWidth;
    if (const auto badge = badgeText()) {
        const QSizeF size = chipSize(*badge, 8, 3, 5);
        g.badge = QRectF(QPointF(left + columnWidth - size.width(), y), size);
        titleWidth = std::max(20.0, columnWidth - size.width() - 10);
    }
    g.title = QRectF(left, y, titleWidth, findingBlockHeight(titleBlock(item_), titleWidth));
    y = std::max(g.title.bottom(), g.badge.isNull() ? y : g.badge.bottom());
    if (const auto location = locationText()) {
        y += 2;
        g.location = QRectF(left, y, columnWidth, QFontMetricsF(findingCaptionFont()).lineSpacing());
        y = g.location.bottom();
    }

    // Facts on a panel of their own.
    if (!finding_.facts.empty()) {
        y += sectionSpacing;
        const double valueLeft = left + factPadding + labelWidth + factGap;
        const double valueWidth = std::max(20.0, left + columnWidth - factPadding - valueLeft);
        double lineTop = y + factPadding;
        for (std::size_t index = 0; index < finding_.facts.size(); ++index) {
            const auto& fact = finding_.facts[index];
            if (index > 0) {
                lineTop += factSpacing;
            }
            const RowTextBlock value{DisplayPath::isolated(fact.value), findingCaptionFont(), Brand::secondaryLabel()};
            const RowTextBlock label{qtText(fact.label), findingCaptionFont(), Brand::tertiaryLabel()};
            const double valueHeight = findingBlockHeight(value, valueWidth);
            const double labelHeight = findingBlockHeight(label, labelWidth);
            g.factLines.push_back({QRectF(left + factPadding, lineTop, labelWidth, labelHeight),
                                   QRectF(valueLeft, lineTop, valueWidth, valueHeight)});
            lineTop += std::max(valueHeight, labelHeight);
        }
        g.facts = QRectF(left, y, columnWidth, lineTop + factPadding - y);
        y = g.facts.bottom();
    }

    // What the finding means, beside its bar.
    if (finding_.meaning) {
        y += sectionSpacing;
        const double meaningWidth = std::max(20.0, columnWidth - meaningInset);
        const RowTextBlock meaning{meaningText(finding_), findingCalloutFont(), Brand::label()};
        g.meaning = QRectF(left, y, columnWidth, findingBlockHeight(meaning, meaningWidth));
        y = g.meaning.bottom();
    }

    // Closing: the limitation, then the doors.
    if (showsClosing()) {
        y += sectionSpacing;
        bool first = true;
        if (const auto limitation = limitationText()) {
            const RowTextBlock block{*limitation, findingCaptionFont(), Brand::tertiaryLabel()};
            g.limitation = QRectF(left, y, columnWidth, findingBlockHeight(block, columnWidth));
            y = g.limitation.bottom();
            first = false;
        }
        if (!doors_.empty()) {
            if (!first) {
                y += 6;
            }
            double x = left;
            double rowBottom = y;
            for (const auto& door : doors_) {
                const QSizeF size = chipSize(doorTitle(door), 8, 4, 5);
                if (x > left && x + size.width() > left + columnWidth) {
                    // Doors that do not fit beside each other go on the next line.
                    x = left;
                    y = rowBottom + 6;
                }
                g.doors.push_back(QRectF(QPointF(x, y), size));
                rowBottom = std::max(rowBottom, y + size.height());
                x += size.width() + 8;
            }
            y = rowBottom;
        }
    }
    g.height = std::ceil(std::max(y, g.icon.bottom()) + verticalPadding);
    return g;
}

double SecurityFindingRow::height(double width) const { return geometry(width).height; }

QRectF SecurityFindingRow::doorRect(int index, double width) const {
    const Geometry g = geometry(width);
    return index >= 0 && static_cast<std::size_t>(index) < g.doors.size() ? g.doors[static_cast<std::size_t>(index)]
                                                                          : QRectF();
}

QRectF SecurityFindingRow::badgeRect(double width) const { return geometry(width).badge; }
QRectF SecurityFindingRow::meaningRect(double width) const { return geometry(width).meaning; }
QRectF SecurityFindingRow::factsRect(double width) const { return geometry(width).facts; }

int SecurityFindingRow::doorAt(const QPointF& point, double width) const {
    const Geometry g = geometry(width);
    for (std::size_t index = 0; index < g.doors.size(); ++index) {
        if (g.doors[index].contains(point)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

ItemRow::Hit SecurityFindingRow::hitTest(const QPointF& point, double width) const {
    if (doorAt(point, width) >= 0) {
        return Hit::door;
    }
    return ItemRow::hitTest(point, width);
}

void SecurityFindingRow::paint(QPainter& painter, const QRectF& rect) const {
    const Geometry g = geometry(rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    auto place = [&](const QRectF& local) { return placedInRow(local, rect, rightToLeft); };
    auto rounded = [&](const QRectF& area, double radius, const QColor& fill) {
        QPainterPath shape;
        shape.addRoundedRect(area, radius, radius);
        painter.fillPath(shape, fill);
    };

    // Group icon.
    const QRectF icon = place(g.icon);
    rounded(icon, 8, Brand::trackFill().current());
    const double glyph = 15;
    Symbols::paint(painter, QRectF(icon.center().x() - glyph / 2, icon.center().y() - glyph / 2, glyph, glyph),
                   QString::fromStdString(GroupSymbol::name(item_.groupID.value_or(std::string()))),
                   Brand::secondaryLabel().current());

    // Header.
    paintFindingBlock(painter, titleBlock(item_), place(g.title));
    if (const auto badge = badgeText()) {
        const QRectF area = place(g.badge);
        const bool attention = isAttentionStanding();
        QPainterPath capsule;
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(capsule, attention ? Brand::attentionWash().current() : Brand::trackFill().current());
        paintChipContent(painter, area, *badge, standingSymbol(finding_.standing),
                         attention ? Brand::attention().current() : Brand::secondaryLabel().current(), 8, 5);
    }
    if (const auto location = locationText()) {
        paintFindingBlock(painter, RowTextBlock{*location, findingCaptionFont(), Brand::tertiaryLabel(), 1},
                          place(g.location));
    }

    // Facts.
    if (!g.facts.isNull()) {
        rounded(place(g.facts), 8, Brand::canvas().current());
        for (std::size_t index = 0; index < g.factLines.size(); ++index) {
            const auto& fact = finding_.facts[index];
            paintFindingBlock(painter, RowTextBlock{qtText(fact.label), findingCaptionFont(), Brand::tertiaryLabel()},
                              place(g.factLines[index].first));
            paintFindingBlock(
                painter, RowTextBlock{DisplayPath::isolated(fact.value), findingCaptionFont(), Brand::secondaryLabel()},
                place(g.factLines[index].second));
        }
    }

    // Meaning with its bar.
    if (finding_.meaning) {
        const QRectF bar(g.meaning.left(), g.meaning.top(), barWidth, g.meaning.height());
        rounded(place(bar), barWidth / 2, meaningBarColour());
        paintFindingBlock(painter, RowTextBlock{meaningText(finding_), findingCalloutFont(), Brand::label()},
                          place(g.meaning.adjusted(meaningInset, 0, 0, 0)));
    }

    // Closing.
    if (const auto limitation = limitationText()) {
        paintFindingBlock(painter, RowTextBlock{*limitation, findingCaptionFont(), Brand::tertiaryLabel()},
                          place(g.limitation));
    }
    for (std::size_t index = 0; index < g.doors.size(); ++index) {
        const QRectF area = place(g.doors[index]);
        const bool hovered = hoveredDoor_ == static_cast<int>(index);
        rounded(area, 8, hovered ? Brand::accentHover().current() : Brand::trackFill().current());
        paintChipContent(painter, area, doorTitle(doors_[index]), doorSymbol(doors_[index]), Brand::label().current(),
                         8, 5);
    }
    painter.restore();
}

QString SecurityFindingRow::accessibleText() const {
    QStringList parts{qtText(item_.title)};
    if (const auto badge = badgeText()) {
        parts.push_back(*badge);
    }
    if (item_.path) {
        parts.push_back(DisplayPath::visible(duruzivoza::HomeRelativePath::abbreviatedWithHome(*item_.path, home_)));
    }
    if (finding_.meaning) {
        parts.push_back(meaningText(finding_));
    }
    if (const auto limitation = limitationText()) {
        parts.push_back(*limitation);
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> SecurityFindingRow::copyText() const {
    if (!finding_.location || !item_.path) {
        return std::nullopt;
    }
    return qtText(duruzivoza::HomeRelativePath::abbreviatedWithHome(*item_.path, home_));
}

std::vector<ItemRow::CopyableText> SecurityFindingRow::copyableTexts() const {
    std::vector<CopyableText> texts;
    if (const auto location = copyText()) {
        texts.push_back({localizedText("ui.row.copy_location"), *location});
    }
    for (const auto& fact : finding_.facts) {
        texts.push_back({qtText(L("ui.row.copy_value", fact.label)), qtText(fact.value)});
    }
    return texts;
}

} // namespace deruzev
