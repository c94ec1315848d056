#include "Interface/Rows/StartupItemRow.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Symbols.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::RemovalMethod;
using duruzivoza::RiskTier;

namespace {

constexpr double startupColumnSpacing = 5;
constexpr double stripSpacing = 8;
constexpr double stripInner = 5;
constexpr double dotSide = 2.5;

QFont startupCaptionFont() { return Typography::system(RowText::caption); }
QFont caption2Font() { return Typography::system(RowText::caption2); }
QFont commandFont() { return Typography::monospaced(RowText::caption); }

double startupBlockHeight(const RowTextBlock& block, double width) { return RowTextColumn({block}, 0).height(width); }
void paintStartupBlock(QPainter& painter, const RowTextBlock& block, const QRectF& rect) {
    RowTextColumn({block}, 0).paint(painter, rect);
}
double advance(const QFont& font, const QString& words) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(words));
}

} // namespace

StartupItemRow::StoreFacts StartupItemRow::scannedFacts(const duruzivoza::CleanupItem& item) {
    StoreFacts facts;
    if (const auto* method = item.method.get<RemovalMethod::StartupSwitch>()) {
        facts.control = StartupControl{method->label, method->domain, method->isOn, canSwitchOff(*method)};
    }
    return facts;
}

StartupItemRow::StartupItemRow(const duruzivoza::CleanupItem& item, bool isUnlocked)
    : StartupItemRow(item, isUnlocked, scannedFacts(item)) {}

StartupItemRow::StartupItemRow(const duruzivoza::CleanupItem& item, bool isUnlocked, StoreFacts facts)
    : item_(item), isUnlocked_(isUnlocked), store_(std::move(facts)),
      facts_(StartupRowFacts::of(item.details, store_.control.has_value())) {}

bool StartupItemRow::hasSwitch() const {
    const auto& control = store_.control;
    return control && (item_.risk != RiskTier::locked || isUnlocked_) && (!control->isOn || control->canSwitchOff);
}

bool StartupItemRow::switchEnabled() const { return hasSwitch() && !store_.isBusy; }

bool StartupItemRow::isSwitchOn() const { return store_.control && store_.control->isOn; }

bool StartupItemRow::showsUnlock() const {
    return item_.risk == RiskTier::locked && !isUnlocked_ && store_.control.has_value();
}

std::optional<QString> StartupItemRow::markSymbol() const {
    if (item_.risk == RiskTier::info) {
        return QStringLiteral("info.circle");
    }
    if (item_.risk == RiskTier::locked) {
        return isUnlocked_ ? QStringLiteral("lock.open.fill") : QStringLiteral("lock.fill");
    }
    return std::nullopt;
}

std::optional<QString> StartupItemRow::displayedState() const {
    const auto& control = store_.control;
    if (control && control->isOn && !control->canSwitchOff) {
        return localizedText("startup.state.on");
    }
    if (item_.risk == RiskTier::info) {
        for (const auto& detail : item_.details) {
            if (detail.id == "state") {
                return qtText(detail.value);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> StartupItemRow::switchStateText() const {
    if (!hasSwitch()) {
        return std::nullopt;
    }
    return localizedText(store_.control->isOn ? "startup.state.on" : "startup.state.off");
}

std::optional<QString> StartupItemRow::reason() const {
    const auto& control = store_.control;
    if (control && control->isOn && !control->canSwitchOff) {
        return localizedText("startup.reason.apple");
    }
    if (auto reason = item_.method.notRemovableReason()) {
        return qtText(*reason);
    }
    return std::nullopt;
}

std::optional<QString> StartupItemRow::errorText() const {
    return store_.error ? std::optional<QString>(qtText(*store_.error)) : std::nullopt;
}

QString StartupItemRow::switchAccessibleName() const { return qtText(L("startup.switch.accessibility", item_.title)); }

StartupItemRow::Geometry StartupItemRow::geometry(double width) const {
    Geometry g;
    double right = width - horizontalPadding;
    // The trailing control first: the content takes what is left.
    if (const auto state = switchStateText()) {
        const double stateWidth = advance(caption2Font(), *state);
        const double columnWidth = std::max(switchSize.width(), stateWidth);
        g.switchTrack = QRectF(QPointF(right - switchSize.width(), verticalPadding), switchSize);
        g.switchState = QRectF(right - stateWidth, g.switchTrack.bottom() + 3, stateWidth,
                               QFontMetricsF(caption2Font()).lineSpacing());
        right -= columnWidth + 12;
    } else if (const auto words = displayedState()) {
        const double stateWidth = advance(startupCaptionFont(), *words);
        g.trailing =
            QRectF(right - stateWidth, verticalPadding, stateWidth, QFontMetricsF(startupCaptionFont()).lineSpacing());
        right -= stateWidth + 12;
    }
    const double left = horizontalPadding;
    const double columnWidth = std::max(40.0, right - left);
    double y = verticalPadding;
    auto nextPart = [&] {
        if (y > verticalPadding) {
            y += startupColumnSpacing;
        }
    };

    // Title line (the mark is drawn as the block's symbol).
    RowTextBlock title{qtText(item_.title), Typography::system(RowText::callout, QFont::Medium), Brand::label(), 2};
    if (auto mark = markSymbol()) {
        title.symbol = *mark;
    }
    g.title = QRectF(left, y, columnWidth, startupBlockHeight(title, columnWidth));
    y = g.title.bottom();

    // Command line: its label, then the command in a monospaced font.
    if (facts_.runs) {
        nextPart();
        const QString label = qtText(facts_.runs->label);
        const double commandLabelWidth = std::min(advance(startupCaptionFont(), label), columnWidth / 2);
        const double valueLeft = left + commandLabelWidth + (commandLabelWidth > 0 ? 8 : 0);
        const double valueWidth = std::max(20.0, left + columnWidth - valueLeft);
        const RowTextBlock value{DisplayPath::isolated(facts_.runs->value), commandFont(), Brand::secondaryLabel(), 2};
        g.command.label = QRectF(left, y, commandLabelWidth, QFontMetricsF(startupCaptionFont()).lineSpacing());
        g.command.value = QRectF(valueLeft, y, valueWidth, startupBlockHeight(value, valueWidth));
        y = std::max(g.command.label.bottom(), g.command.value.bottom());
    }

    // Fact strip: facts side by side, dots between; a fact that does not fit
    // beside the ones before goes on the next line.
    if (!facts_.strip.empty()) {
        nextPart();
        const double lineHeight = QFontMetricsF(startupCaptionFont()).lineSpacing();
        double x = left;
        for (std::size_t index = 0; index < facts_.strip.size(); ++index) {
            const auto& fact = facts_.strip[index];
            const double factLabelWidth = fact.label ? advance(startupCaptionFont(), qtText(*fact.label)) : 0;
            const double valueWidth = advance(startupCaptionFont(), qtText(fact.value));
            const double factWidth = factLabelWidth + (fact.label ? stripInner : 0) + valueWidth;
            if (index > 0) {
                const double needed = stripSpacing + dotSide + stripSpacing + factWidth;
                if (x + needed > left + columnWidth) {
                    x = left;
                    y += lineHeight + 2;
                } else {
                    g.dots.push_back(QRectF(x + stripSpacing, y + (lineHeight - dotSide) / 2, dotSide, dotSide));
                    x += 2 * stripSpacing + dotSide;
                }
            }
            const double shownValue = std::min(valueWidth, std::max(10.0, left + columnWidth - x - factLabelWidth));
            QRectF labelRect(x, y, factLabelWidth, lineHeight);
            x += fact.label ? factLabelWidth + stripInner : 0;
            QRectF valueRect(x, y, shownValue, lineHeight);
            g.strip.push_back({labelRect, valueRect});
            x += shownValue;
        }
        y += lineHeight;
    }

    // Detail lines.
    if (!facts_.rest.empty()) {
        nextPart();
        const double valueLeft = left + labelWidth + 10;
        const double valueWidth = std::max(20.0, left + columnWidth - valueLeft);
        for (std::size_t index = 0; index < facts_.rest.size(); ++index) {
            if (index > 0) {
                y += 3;
            }
            const auto& detail = facts_.rest[index];
            const RowTextBlock label{qtText(detail.label), startupCaptionFont(), Brand::tertiaryLabel()};
            const RowTextBlock value{DisplayPath::isolated(detail.value), startupCaptionFont(),
                                     Brand::secondaryLabel()};
            Line line{QRectF(left, y, labelWidth, startupBlockHeight(label, labelWidth)),
                      QRectF(valueLeft, y, valueWidth, startupBlockHeight(value, valueWidth))};
            y = std::max(line.label.bottom(), line.value.bottom());
            g.details.push_back(line);
        }
    }

    // Explanations.
    auto explanation = [&](const std::optional<QString>& words, QRectF& where, bool withSymbol) {
        if (!words) {
            return;
        }
        nextPart();
        RowTextBlock block{*words, startupCaptionFont(), Brand::secondaryLabel()};
        if (withSymbol) {
            block.symbol = QStringLiteral("minus.circle");
        }
        where = QRectF(left, y, columnWidth, startupBlockHeight(block, columnWidth));
        y = where.bottom();
    };
    explanation(item_.warning ? std::optional<QString>(qtText(*item_.warning)) : std::nullopt, g.warning, false);
    explanation(reason(), g.reason, true);
    explanation(errorText(), g.error, true);
    if (showsUnlock()) {
        nextPart();
        y += 2;
        g.unlock = QRectF(QPointF(left, y), rowButtonSize(localizedText("ui.locked.unlock")));
        y = g.unlock.bottom();
    }

    const double trailingBottom = std::max(
        {g.switchState.isNull() ? 0.0 : g.switchState.bottom(), g.trailing.isNull() ? 0.0 : g.trailing.bottom()});
    g.height = std::ceil(std::max(y, trailingBottom) + verticalPadding);
    return g;
}

double StartupItemRow::height(double width) const { return geometry(width).height; }
QRectF StartupItemRow::unlockRect(double width) const { return geometry(width).unlock; }
QRectF StartupItemRow::switchRect(double width) const { return geometry(width).switchTrack; }

QString StartupItemRow::helpAt(const QPointF& point, double width) const {
    const Geometry g = geometry(width);
    if (!g.unlock.isNull() && g.unlock.contains(point)) {
        return localizedText("ui.locked.help");
    }
    if (!g.switchTrack.isNull() && g.switchTrack.adjusted(-4, -4, 4, 4).contains(point)) {
        return switchAccessibleName();
    }
    return {};
}

ItemRow::Hit StartupItemRow::hitTest(const QPointF& point, double width) const {
    const Geometry g = geometry(width);
    if (!g.unlock.isNull() && g.unlock.contains(point)) {
        return Hit::unlock;
    }
    // The switch takes a little more than it draws, as a finger would.
    if (!g.switchTrack.isNull() && g.switchTrack.adjusted(-4, -4, 4, 4).contains(point)) {
        return Hit::toggle;
    }
    return ItemRow::hitTest(point, width);
}

void StartupItemRow::paint(QPainter& painter, const QRectF& rect) const {
    const Geometry g = geometry(rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = painter.layoutDirection() == Qt::RightToLeft;
    auto place = [&](const QRectF& local) { return placedInRow(local, rect, rightToLeft); };

    RowTextBlock title{qtText(item_.title), Typography::system(RowText::callout, QFont::Medium), Brand::label(), 2};
    if (auto mark = markSymbol()) {
        title.symbol = *mark;
        title.symbolColour = item_.risk == RiskTier::info ? Brand::tertiaryLabel() : Brand::danger();
    }
    paintStartupBlock(painter, title, place(g.title));

    if (facts_.runs) {
        paintStartupBlock(painter,
                          RowTextBlock{qtText(facts_.runs->label), startupCaptionFont(), Brand::tertiaryLabel(), 1},
                          place(g.command.label));
        paintStartupBlock(
            painter, RowTextBlock{DisplayPath::isolated(facts_.runs->value), commandFont(), Brand::secondaryLabel(), 2},
            place(g.command.value));
    }

    for (const auto& dot : g.dots) {
        painter.setPen(Qt::NoPen);
        QColor fill = Brand::tertiaryLabel().current();
        fill.setAlphaF(fill.alphaF() * 0.6);
        painter.setBrush(fill);
        painter.drawEllipse(place(dot));
    }
    for (std::size_t index = 0; index < g.strip.size(); ++index) {
        const auto& fact = facts_.strip[index];
        if (fact.label) {
            paintStartupBlock(painter,
                              RowTextBlock{qtText(*fact.label), startupCaptionFont(), Brand::tertiaryLabel(), 1},
                              place(g.strip[index].first));
        }
        paintStartupBlock(painter, RowTextBlock{qtText(fact.value), startupCaptionFont(), Brand::secondaryLabel(), 1},
                          place(g.strip[index].second));
    }

    for (std::size_t index = 0; index < g.details.size(); ++index) {
        const auto& detail = facts_.rest[index];
        paintStartupBlock(painter, RowTextBlock{qtText(detail.label), startupCaptionFont(), Brand::tertiaryLabel()},
                          place(g.details[index].label));
        paintStartupBlock(
            painter, RowTextBlock{DisplayPath::isolated(detail.value), startupCaptionFont(), Brand::secondaryLabel()},
            place(g.details[index].value));
    }

    if (item_.warning) {
        const bool strong = duruzivoza::requiresWarning(item_.risk);
        paintStartupBlock(painter,
                          RowTextBlock{qtText(*item_.warning), startupCaptionFont(),
                                       strong ? Brand::label() : Brand::secondaryLabel()},
                          place(g.warning));
    }
    if (const auto why = reason()) {
        RowTextBlock block{*why, startupCaptionFont(), Brand::secondaryLabel()};
        block.symbol = QStringLiteral("minus.circle");
        block.symbolColour = Brand::secondaryLabel();
        paintStartupBlock(painter, block, place(g.reason));
    }
    if (const auto error = errorText()) {
        RowTextBlock block{*error, startupCaptionFont(), Brand::attention()};
        block.symbol = QStringLiteral("exclamationmark.triangle");
        block.symbolColour = Brand::attention();
        paintStartupBlock(painter, block, place(g.error));
    }
    if (!g.unlock.isNull()) {
        paintRowButton(painter, place(g.unlock), localizedText("ui.locked.unlock"), QStringLiteral("lock.open"),
                       Brand::danger());
    }

    if (const auto state = switchStateText()) {
        painter.save();
        if (store_.isBusy) {
            painter.setOpacity(0.45);
        }
        paintSwitch(painter, place(g.switchTrack), store_.control->isOn, painter.layoutDirection());
        painter.restore();
        painter.setFont(caption2Font());
        painter.setPen(Brand::tertiaryLabel().current());
        painter.drawText(place(g.switchState), Qt::AlignCenter, *state);
    } else if (const auto words = displayedState()) {
        painter.setFont(startupCaptionFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(place(g.trailing), Qt::AlignCenter, *words);
    }
    painter.restore();
}

QString StartupItemRow::accessibleText() const {
    QStringList parts{qtText(item_.title)};
    if (item_.risk == RiskTier::locked) {
        parts.push_back(localizedText(isUnlocked_ ? "ui.row.state.unlocked" : "ui.row.state.locked"));
    }
    if (const auto state = switchStateText()) {
        parts.push_back(*state);
    } else if (const auto words = displayedState()) {
        parts.push_back(*words);
    }
    if (const auto why = reason()) {
        parts.push_back(*why);
    }
    if (const auto error = errorText()) {
        parts.push_back(*error);
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> StartupItemRow::copyText() const {
    return facts_.runs ? std::optional<QString>(qtText(facts_.runs->value)) : std::nullopt;
}

std::vector<ItemRow::CopyableText> StartupItemRow::copyableTexts() const {
    std::vector<CopyableText> texts;
    if (facts_.runs) {
        texts.push_back({localizedText("ui.row.copy_command"), qtText(facts_.runs->value)});
    }
    for (const auto& detail : facts_.rest) {
        texts.push_back({qtText(L("ui.row.copy_value", detail.label)), qtText(detail.value)});
    }
    return texts;
}

} // namespace deruzev
