#include "Interface/Cleanup/PlanReviewView.h"

#include "Interface/Cleanup/CleanupCard.h"
#include "Interface/Cleanup/PlanNotes.h"
#include "Interface/Cleanup/RemovalMethodPicker.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Model/Reversibility.h"
#include "Model/RiskTier.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/MiddleCut.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::PlannedAction;
using duruzivoza::PlannedRemoval;

namespace {

constexpr double badgeColumn = 140;
constexpr double symbolColumn = 16;
constexpr double planTextSpacing = 3;
constexpr double planSectionBottom = 4;

QColor colourOf(PlanRowContent::Tone tone) {
    switch (tone) {
    case PlanRowContent::Tone::primary:
        return Brand::label().current();
    case PlanRowContent::Tone::secondary:
        return Brand::secondaryLabel().current();
    case PlanRowContent::Tone::tertiary:
        return Brand::tertiaryLabel().current();
    case PlanRowContent::Tone::attention:
        return Brand::attention().current();
    }
    return Brand::label().current();
}

QString estimateText(const PlannedRemoval& entry) {
    if (!entry.estimatedBytes) {
        return QStringLiteral("?");
    }
    return qtText(formatted(duruzivoza::EstimateTotal{*entry.estimatedBytes, entry.isPartialMeasurement}));
}

// Lays `text` out in lines of `width`; answers the height of at most
// `maxLines` lines (0: all of them) and how many lines it needs.
struct Laid {
    double height = 0;
    int lines = 0;
};

QTextOption textOption(Qt::LayoutDirection direction) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeading);
    return option;
}

Laid planLayOut(QTextLayout& layout, double width, int maxLines) {
    Laid laid;
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++laid.lines;
        if (maxLines > 0 && laid.lines > maxLines) {
            break;
        }
    }
    layout.endLayout();
    laid.height = y;
    return laid;
}

// One block of text in the text column.
struct Block {
    QString text;
    QFont font;
    QColor colour;
    int maxLines = 0; // 0: wraps
    double indent = 0;
    QString symbol; // drawn in the indent
    QColor symbolColour;
};

double planBlockHeight(const Block& block, double width, Qt::LayoutDirection direction) {
    QTextLayout layout(block.text, block.font);
    layout.setTextOption(textOption(direction));
    return planLayOut(layout, width - block.indent, block.maxLines).height;
}

void drawBlock(QPainter& painter, const Block& block, const QRectF& area, Qt::LayoutDirection direction) {
    QTextLayout layout(block.text, block.font);
    layout.setTextOption(textOption(direction));
    const double width = area.width() - block.indent;
    planLayOut(layout, width, block.maxLines);
    const bool rtl = direction == Qt::RightToLeft;
    const double textLeft = rtl ? area.left() : area.left() + block.indent;
    painter.setPen(block.colour);
    int drawn = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        if (block.maxLines > 0 && drawn >= block.maxLines) {
            break;
        }
        layout.lineAt(i).draw(&painter, QPointF(textLeft, area.top()));
        ++drawn;
    }
    if (!block.symbol.isEmpty()) {
        const double size = QFontMetricsF(block.font).height() * 0.8;
        const double x = rtl ? area.right() - block.indent + (block.indent - size) / 2 : area.left();
        const QRectF mark(x, area.top() + (QFontMetricsF(block.font).height() - size) / 2, size, size);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (block.symbol == QStringLiteral("exclamationmark.circle")) {
            painter.setPen(QPen(block.symbolColour, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
            const QPointF c = mark.center();
            painter.drawLine(QPointF(c.x(), mark.top() + size * 0.25), QPointF(c.x(), c.y() + size * 0.08));
            painter.drawPoint(QPointF(c.x(), mark.bottom() - size * 0.25));
        } else {
            Symbols::paint(painter, mark, block.symbol, block.symbolColour);
        }
        painter.restore();
    }
}

void drawMinusCircle(QPainter& painter, const QRectF& mark, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
    const QPointF c = mark.center();
    painter.drawLine(QPointF(mark.left() + mark.width() * 0.28, c.y()),
                     QPointF(mark.right() - mark.width() * 0.28, c.y()));
    painter.restore();
}

QFont planBadgeFont() { return Typography::system(10, QFont::Medium); }
QFont estimateFont() {
    QFont font = Typography::system(13);
    return font;
}

// Everything a row draws, placed for one width (left to right; the painter
// mirrors it for right-to-left text).
struct RowPlan {
    double markerWidth = 0;
    double sizeWidth = 0;
    double textLeft = 0;
    double textWidth = 0;
    std::vector<Block> blocks;
    std::vector<double> heights;
    double titleHeight = 0;
    double height = 0;
};

std::vector<Block> blocksOf(const PlanRowContent& content, bool unfolded, double textWidth) {
    std::vector<Block> blocks;
    const QFont title = Typography::system(13);
    const double lockRoom = content.isLocked ? 12 + Spacing::extraSmall : 0;
    blocks.push_back({PlanRowDelegate::elidedToLines(content.title, title, textWidth - lockRoom, 2),
                      title,
                      Brand::label().current(),
                      2,
                      0,
                      {},
                      {}});
    if (content.firstTarget) {
        const QFont mono = CleanupText::monospacedCaption();
        QString count;
        if (content.targetCount) {
            count =
                QStringLiteral("  ") + *content.targetCount + (unfolded ? QStringLiteral(" ▾") : QStringLiteral(" ▸"));
        }
        const double countWidth = QFontMetricsF(CleanupText::caption()).horizontalAdvance(count);
        blocks.push_back({PlanRowDelegate::elidedToLines(*content.firstTarget, mono, textWidth - countWidth, 1) + count,
                          mono,
                          Brand::secondaryLabel().current(),
                          1,
                          0,
                          {},
                          {}});
    }
    for (const auto* line : {&content.coveredLine, &content.ownMethodLine}) {
        if (*line) {
            blocks.push_back({(*line)->text, CleanupText::caption(), colourOf((*line)->tone), 0, 0, {}, {}});
        }
    }
    if (content.actionLine) {
        const bool wraps = content.actionLine->tone == PlanRowContent::Tone::secondary;
        blocks.push_back({content.actionLine->text,
                          wraps ? CleanupText::caption() : CleanupText::caption2(),
                          colourOf(content.actionLine->tone),
                          0,
                          0,
                          {},
                          {}});
    }
    if (content.warning) {
        blocks.push_back(
            {content.warning->text, CleanupText::caption(), colourOf(content.warning->tone), 0, 0, {}, {}});
    }
    for (const auto& reason : content.reasons) {
        blocks.push_back({reason, CleanupText::caption(), Brand::attention().current(), 0, 14,
                          QStringLiteral("exclamationmark.circle"), Brand::attention().current()});
    }
    if (unfolded) {
        const QFont mono = CleanupText::monospacedCaption();
        for (const auto& target : content.targets) {
            blocks.push_back({PlanRowDelegate::elidedToLines(target, mono, textWidth - 12, 1),
                              mono,
                              Brand::secondaryLabel().current(),
                              1,
                              12,
                              {},
                              {}});
        }
    }
    return blocks;
}

RowPlan planRow(const PlanRowContent& content, bool unfolded, double width, Qt::LayoutDirection direction) {
    RowPlan plan;
    plan.markerWidth = content.isExecutable ? badgeColumn : symbolColumn;
    const QFontMetricsF estimate(estimateFont());
    plan.sizeWidth = std::ceil(estimate.horizontalAdvance(content.estimate));
    if (content.partialNote) {
        plan.sizeWidth = std::max(
            plan.sizeWidth, std::ceil(QFontMetricsF(CleanupText::caption2()).horizontalAdvance(*content.partialNote)));
    }
    plan.textLeft = plan.markerWidth + Spacing::large;
    plan.textWidth = std::max(40.0, width - plan.textLeft - Spacing::large - plan.sizeWidth);
    plan.blocks = blocksOf(content, unfolded, plan.textWidth);
    double textHeight = 0;
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
        const double h = planBlockHeight(plan.blocks[i], plan.textWidth, direction);
        plan.heights.push_back(h);
        textHeight += h + (i > 0 ? planTextSpacing : 0);
    }
    double sizeHeight = estimate.height();
    if (content.partialNote) {
        sizeHeight += 2 + QFontMetricsF(CleanupText::caption2()).height();
    }
    const double markerHeight = content.isExecutable ? QFontMetricsF(planBadgeFont()).height() + 6 : symbolColumn;
    plan.height = Spacing::extraSmall * 2 + std::max({textHeight, sizeHeight, markerHeight});
    return plan;
}

QString reasonOfAction(const PlannedRemoval& entry) { return qtText(entry.action.label()); }

bool hasExecutableEntry(const duruzivoza::RemovalPlan& plan) {
    return std::any_of(plan.entries.begin(), plan.entries.end(),
                       [](const PlannedRemoval& entry) { return entry.isExecutable(); });
}

} // namespace

// What the rows need to know about the whole plan, worked out once per plan
// rather than for every row.
struct PlanRowFacts {
    bool followsPreference = false;
    // The title of each entry that another entry names as its cover (none
    // when the plan lists no entry of that id).
    std::unordered_map<std::string, std::optional<std::string>> coverTitles;

    static PlanRowFacts of(const duruzivoza::RemovalPlan& plan) {
        PlanRowFacts facts;
        facts.followsPreference = plan.followsPreference();
        for (const auto& entry : plan.entries) {
            if (entry.coveredBy) {
                facts.coverTitles.try_emplace(*entry.coveredBy);
            }
        }
        if (!facts.coverTitles.empty()) {
            // The first entry of that id names it, as a search from the start would.
            for (const auto& entry : plan.entries) {
                auto found = facts.coverTitles.find(entry.itemID);
                if (found != facts.coverTitles.end() && !found->second) {
                    found->second = entry.title;
                }
            }
        }
        return facts;
    }
};

QString PlanRowContent::accessibleText() const {
    QStringList parts{title};
    parts << (isExecutable ? badge : (actionLine ? actionLine->text : QString()));
    for (const auto* line : {&coveredLine, &ownMethodLine}) {
        if (*line) {
            parts << (*line)->text;
        }
    }
    if (firstTarget) {
        parts << *firstTarget;
        if (targetCount) {
            parts << *targetCount;
        }
    }
    parts << estimate;
    if (partialNote) {
        parts << *partialNote;
    }
    if (warning) {
        parts << warning->text;
    }
    for (const auto& reason : reasons) {
        parts << reason;
    }
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

PlanRowContent PlanRowContent::of(const PlannedRemoval& entry, const std::filesystem::path& home,
                                  const duruzivoza::RemovalPlan* plan) {
    if (plan == nullptr) {
        return of(entry, home, static_cast<const PlanRowFacts*>(nullptr));
    }
    const auto facts = PlanRowFacts::of(*plan);
    return of(entry, home, &facts);
}

PlanRowContent PlanRowContent::of(const PlannedRemoval& entry, const std::filesystem::path& home,
                                  const PlanRowFacts* plan) {
    PlanRowContent content;
    content.isExecutable = entry.isExecutable();
    if (content.isExecutable) {
        content.badge = qtText(entry.action.label());
    }
    content.title = qtText(entry.title);
    content.isLocked = entry.risk == duruzivoza::RiskTier::locked;
    if (!entry.calls.empty()) {
        for (const auto& target : entry.calls) {
            content.targets.push_back(DisplayPath::visible(target.call.label()));
        }
        if (content.targets.size() >= 2) {
            content.targetCount = qtText(L("plan.call_count", static_cast<long long>(content.targets.size())));
        }
    } else if (!entry.paths.empty() || !entry.coveredPaths.empty()) {
        for (const auto* paths : {&entry.paths, &entry.coveredPaths}) {
            for (const auto& path : *paths) {
                content.targets.push_back(DisplayPath::of(path, home));
            }
        }
        if (content.targets.size() >= 2) {
            content.targetCount = qtText(L("plan.path_count", static_cast<long long>(content.targets.size())));
        }
    }
    if (!content.targets.empty()) {
        content.firstTarget = content.targets.front();
    }
    switch (entry.action.kind()) {
    case PlannedAction::Kind::run:
    case PlannedAction::Kind::trash:
    case PlannedAction::Kind::delete_:
        content.actionLine = Line{qtText(duruzivoza::label(entry.reversibility)), Tone::tertiary};
        break;
    case PlannedAction::Kind::unavailableInThisVersion:
    case PlannedAction::Kind::notRemovable:
        content.actionLine = Line{reasonOfAction(entry), Tone::secondary};
        break;
    case PlannedAction::Kind::blocked:
        break;
    }
    if (entry.coveredBy) {
        // The review names the row that covers this one; a plan that does
        // not list it (never made by the planner) still says it is covered.
        const std::string* outerTitle = &*entry.coveredBy;
        if (plan != nullptr) {
            auto found = plan->coverTitles.find(*entry.coveredBy);
            if (found != plan->coverTitles.end() && found->second) {
                outerTitle = &*found->second;
            }
        }
        content.coveredLine = Line{qtText(L("plan.covered_by", *outerTitle)), Tone::secondary};
    }
    if (plan != nullptr && content.isExecutable && !entry.followsPreference && plan->followsPreference &&
        entry.calls.empty()) {
        content.ownMethodLine = Line{localizedText("plan.method.own"), Tone::secondary};
    }
    if (entry.warning) {
        content.warning =
            Line{qtText(*entry.warning), duruzivoza::requiresWarning(entry.risk) ? Tone::primary : Tone::secondary};
    }
    for (const auto& precondition : entry.preconditions) {
        if (precondition.isSatisfied) {
            continue;
        }
        const auto reason = qtText(precondition.statement);
        if (std::find(content.reasons.begin(), content.reasons.end(), reason) == content.reasons.end()) {
            content.reasons.push_back(reason);
        }
    }
    // A blocked entry always says why, with its own reason when no recorded
    // precondition is unmet.
    if (entry.action.kind() == PlannedAction::Kind::blocked && content.reasons.empty()) {
        content.reasons.push_back(reasonOfAction(entry));
    }
    content.estimate = estimateText(entry);
    // A covered entry's bytes are counted in the figure of the entry that
    // covers it: its own figure is shown, but not as part of the total.
    content.estimateTone = content.isExecutable && !entry.isCovered() ? Tone::primary : Tone::secondary;
    if (entry.isPartialMeasurement) {
        content.partialNote = localizedText("ui.partial_measurement");
    }
    return content;
}

PlanReviewModel::PlanReviewModel(std::filesystem::path home, QObject* parent)
    : QAbstractListModel(parent), home_(std::move(home)) {}

void PlanReviewModel::setPlan(const duruzivoza::RemovalPlan& plan) {
    setPlan(std::make_shared<const duruzivoza::RemovalPlan>(plan));
}

void PlanReviewModel::setPlan(std::shared_ptr<const duruzivoza::RemovalPlan> plan) {
    beginResetModel();
    plan_ = std::move(plan);
    facts_ = std::make_shared<const PlanRowFacts>(PlanRowFacts::of(*plan_));
    rows_.clear();
    std::vector<std::size_t> executable, blocked, unavailable;
    for (std::size_t i = 0; i < plan_->entries.size(); ++i) {
        switch (plan_->entries[i].action.kind()) {
        case PlannedAction::Kind::run:
        case PlannedAction::Kind::trash:
        case PlannedAction::Kind::delete_:
            executable.push_back(i);
            break;
        case PlannedAction::Kind::blocked:
            blocked.push_back(i);
            break;
        case PlannedAction::Kind::unavailableInThisVersion:
        case PlannedAction::Kind::notRemovable:
            unavailable.push_back(i);
            break;
        }
    }
    rows_.reserve(plan_->entries.size() + 4);
    if (executable.empty()) {
        rows_.push_back({RowKind::emptyNote, localizedText("plan.empty"), 0});
    }
    const std::pair<const char*, const std::vector<std::size_t>*> sections[] = {
        {"plan.section.executable", &executable},
        {"plan.section.blocked", &blocked},
        {"plan.section.unavailable", &unavailable},
    };
    for (const auto& [key, entries] : sections) {
        if (entries->empty()) {
            continue;
        }
        rows_.push_back({RowKind::sectionTitle, localizedText(key), 0});
        for (const auto entry : *entries) {
            rows_.push_back({RowKind::entry, {}, entry});
        }
    }
    // Unfolded entries stay unfolded when the plan is made again.
    if (!unfolded_.empty()) {
        std::set<std::string> kept;
        for (const auto& entry : plan_->entries) {
            if (unfolded_.count(entry.id()) != 0) {
                kept.insert(entry.id());
            }
        }
        unfolded_.swap(kept);
    }
    endResetModel();
}

int PlanReviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

PlanReviewModel::RowKind PlanReviewModel::kind(int row) const { return rows_.at(static_cast<std::size_t>(row)).kind; }

const PlannedRemoval* PlanReviewModel::entryAt(int row) const {
    const auto& shown = rows_.at(static_cast<std::size_t>(row));
    return shown.kind == RowKind::entry ? &plan_->entries[shown.entry] : nullptr;
}

QString PlanReviewModel::rowText(int row) const {
    const auto shown = content(row);
    return shown ? shown->accessibleText() : rows_.at(static_cast<std::size_t>(row)).text;
}

std::optional<PlanRowContent> PlanReviewModel::content(int row) const {
    const auto* entry = entryAt(row);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return PlanRowContent::of(*entry, home_, facts_.get());
}

bool PlanReviewModel::isUnfolded(int row) const {
    const auto* entry = entryAt(row);
    return entry != nullptr && unfolded_.count(entry->id()) != 0;
}

void PlanReviewModel::toggleUnfolded(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const auto* entry = entryAt(row);
    if (entry == nullptr ||
        (entry->calls.empty() ? entry->paths.size() + entry->coveredPaths.size() : entry->calls.size()) < 2) {
        return;
    }
    if (!unfolded_.erase(entry->id())) {
        unfolded_.insert(entry->id());
    }
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {unfoldedRole});
}

QVariant PlanReviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return rowText(row);
    case kindRole:
        return static_cast<int>(kind(row));
    case unfoldedRole:
        return isUnfolded(row);
    default:
        return {};
    }
}

Qt::ItemFlags PlanReviewModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || kind(index.row()) != RowKind::entry) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QString PlanRowDelegate::elidedToLines(const QString& text, const QFont& font, double width, int lines) {
    auto fits = [&](const QString& candidate) {
        QTextLayout layout(candidate, font);
        layout.setTextOption(textOption(Qt::LeftToRight));
        return planLayOut(layout, width, lines).lines <= lines;
    };
    return cutInTheMiddle(text, fits);
}

QSize PlanRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PlanReviewModel*>(index.model());
    const double width = option.rect.width() > 0 ? option.rect.width() : 540;
    if (model == nullptr) {
        return {static_cast<int>(width), 20};
    }
    const int row = index.row();
    double height = 0;
    switch (model->kind(row)) {
    case PlanReviewModel::RowKind::emptyNote:
        height =
            planBlockHeight({model->rowText(row), CleanupText::callout(), {}, 0, 0, {}, {}}, width, option.direction) +
            Spacing::medium;
        break;
    case PlanReviewModel::RowKind::sectionTitle:
        height = QFontMetricsF(Typography::system(10, QFont::DemiBold)).height();
        break;
    case PlanReviewModel::RowKind::entry: {
        height = planRow(*model->content(row), model->isUnfolded(row), width, option.direction).height;
        const bool last = row + 1 >= model->rowCount() || model->kind(row + 1) != PlanReviewModel::RowKind::entry;
        height += last ? planSectionBottom + Spacing::medium : 0;
        break;
    }
    }
    return {static_cast<int>(width), static_cast<int>(std::ceil(height))};
}

void PlanRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PlanReviewModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const int row = index.row();
    const QRectF area = option.rect;
    const Qt::LayoutDirection direction = option.direction;
    const bool rtl = direction == Qt::RightToLeft;
    auto mirrored = [&](QRectF r) {
        if (rtl) {
            r.moveLeft(area.left() + area.right() - r.right());
        }
        return r;
    };
    painter->save();
    switch (model->kind(row)) {
    case PlanReviewModel::RowKind::emptyNote:
        drawBlock(*painter,
                  {model->rowText(row), CleanupText::callout(), Brand::secondaryLabel().current(), 0, 0, {}, {}}, area,
                  direction);
        break;
    case PlanReviewModel::RowKind::sectionTitle:
        drawBlock(*painter,
                  {model->rowText(row),
                   Typography::system(10, QFont::DemiBold),
                   Brand::secondaryLabel().current(),
                   1,
                   0,
                   {},
                   {}},
                  area, direction);
        break;
    case PlanReviewModel::RowKind::entry: {
        const PlanRowContent content = *model->content(row);
        const RowPlan plan = planRow(content, model->isUnfolded(row), area.width(), direction);
        const double top = area.top() + Spacing::extraSmall;
        if (option.state & QStyle::State_HasFocus) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Brand::accentWash().current());
            painter->drawRoundedRect(QRectF(area.left(), area.top() + 1, area.width(), plan.height - 2), 6, 6);
        }
        // Marker.
        if (content.isExecutable) {
            const QFontMetricsF metrics(planBadgeFont());
            const double badgeWidth = std::min(badgeColumn, metrics.horizontalAdvance(content.badge) + 16);
            const QRectF badge = mirrored(QRectF(area.left(), top, badgeWidth, metrics.height() + 6));
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Brand::accentWash().current());
            painter->drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
            painter->setFont(planBadgeFont());
            painter->setPen(Brand::accent().current());
            painter->drawText(badge, Qt::AlignCenter,
                              metrics.elidedText(content.badge, Qt::ElideRight, badgeColumn - 16));
        } else {
            drawMinusCircle(*painter, mirrored(QRectF(area.left() + 1, top + 2, 14, 14)),
                            Brand::secondaryLabel().current());
        }
        // Text column.
        double y = top;
        for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
            const QRectF blockArea = mirrored(QRectF(area.left() + plan.textLeft, y, plan.textWidth, plan.heights[i]));
            drawBlock(*painter, plan.blocks[i], blockArea, direction);
            if (i == 0 && content.isLocked) {
                QTextLayout title(plan.blocks[0].text, plan.blocks[0].font);
                title.setTextOption(textOption(direction));
                planLayOut(title, plan.textWidth - 12 - Spacing::extraSmall, 2);
                const int lastLine = std::min(title.lineCount(), 2) - 1;
                const double lineWidth = lastLine >= 0 ? title.lineAt(lastLine).naturalTextWidth() : 0;
                const double lineTop = lastLine >= 0 ? title.lineAt(lastLine).y() : 0;
                const QRectF lock = mirrored(
                    QRectF(area.left() + plan.textLeft + lineWidth + Spacing::extraSmall, y + lineTop + 3, 10, 10));
                Symbols::paint(*painter, lock, QStringLiteral("lock.fill"), Brand::danger().current());
            }
            y += plan.heights[i] + planTextSpacing;
        }
        // Size column.
        const QFontMetricsF estimate(estimateFont());
        const QRectF sizeArea(area.right() - plan.sizeWidth, top, plan.sizeWidth, estimate.height());
        painter->setFont(estimateFont());
        painter->setPen(colourOf(content.estimateTone));
        painter->drawText(mirrored(sizeArea), Qt::AlignTrailing | Qt::AlignVCenter, content.estimate);
        if (content.partialNote) {
            const QRectF noteArea(sizeArea.left(), sizeArea.bottom() + 2, plan.sizeWidth,
                                  QFontMetricsF(CleanupText::caption2()).height());
            painter->setFont(CleanupText::caption2());
            painter->setPen(Brand::tertiaryLabel().current());
            painter->drawText(mirrored(noteArea), Qt::AlignTrailing | Qt::AlignVCenter, *content.partialNote);
        }
        break;
    }
    }
    painter->restore();
}

namespace {

// The list of the review: unfolds an entry by click or by keyboard (Space,
// or the arrow towards or away from the text's end).
class PlanListView : public QListView {
public:
    explicit PlanListView(PlanReviewModel* model, QWidget* parent) : QListView(parent), model_(model) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int row = currentIndex().row();
        const bool forward = (event->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
        const bool sideways = event->key() == Qt::Key_Right || event->key() == Qt::Key_Left;
        const auto content = row >= 0 ? model_->content(row) : std::nullopt;
        if (content && content->unfolds()) {
            if (event->key() == Qt::Key_Space || (sideways && forward != model_->isUnfolded(row))) {
                model_->toggleUnfolded(row);
                event->accept();
                return;
            }
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Return never confirms from here.
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QModelIndex at = indexAt(event->position().toPoint());
        QListView::mouseReleaseEvent(event);
        if (at.isValid() && event->button() == Qt::LeftButton) {
            model_->toggleUnfolded(at.row());
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        // Rows wrap to the width: measure them again.
        scheduleDelayedItemsLayout();
    }

private:
    PlanReviewModel* model_;
};

} // namespace

PlanReviewView::PlanReviewView(CleanerStore& store, duruzivoza::RemovalPlan plan, QWidget* parent)
    : QWidget(parent), store_(store), plan_(std::make_shared<const duruzivoza::RemovalPlan>(std::move(plan))) {
    setObjectName("plan.review");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(4);
    headerLayout->addWidget(
        CleanupText::label(localizedText("plan.title"), CleanupText::title2(), Brand::label(), true));
    headerLayout->addWidget(
        CleanupText::label(localizedText("plan.subtitle"), Typography::system(13), Brand::secondaryLabel(), true));
    layout->addWidget(header);

    picker_ = new RemovalMethodPicker(store_, duruzivoza::RemovalPlan{}, this);
    layout->addWidget(picker_);

    QFont figure = Typography::system(26, QFont::DemiBold);
    estimate_ = CleanupText::label({}, figure, Brand::accent(), false);
    estimate_->setObjectName("plan.estimate");
    notes_ = new PlanNotes(duruzivoza::RemovalPlan{});
    split_ = CleanupText::label({}, CleanupText::callout(), Brand::label(), true);
    split_->setObjectName("plan.estimate.split");
    auto* summary = new CleanupCard({estimate_,
                                     CleanupText::label(localizedText("plan.estimate.label"), CleanupText::callout(),
                                                        Brand::secondaryLabel(), false),
                                     split_,
                                     CleanupText::label(localizedText("plan.estimate.caption"), CleanupText::caption(),
                                                        Brand::secondaryLabel(), true),
                                     notes_},
                                    this);
    summary_ = summary;
    layout->addWidget(summary);

    model_ = new PlanReviewModel(store_.homeDirectory(), this);
    list_ = new PlanListView(model_, this);
    list_->setObjectName("plan.list");
    list_->setAccessibleName(localizedText("plan.list"));
    list_->setModel(model_);
    list_->setItemDelegate(new PlanRowDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setResizeMode(QListView::Adjust);
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(200);
    list_->setUniformItemSizes(false);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    layout->addWidget(list_, 1);

    auto* footer = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(10);
    field_ = new TypedConfirmationField(duruzivoza::RemovalPlan{}, typed_, footer);
    footerLayout->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new CapsuleButton(localizedText("plan.cancel"), CapsuleStyle::secondary, footer);
    cancel->setObjectName("plan.cancel");
    auto* confirm = new CapsuleButton(localizedText("plan.confirm"), CapsuleStyle::primary, footer);
    confirm->setObjectName("plan.confirm");
    confirm->setAccessibleName(confirm->text());
    for (auto* button : std::initializer_list<QAbstractButton*>{cancel, confirm}) {
        button->setFocusPolicy(Qt::StrongFocus);
    }
    cancel->setAccessibleName(cancel->text());
    cancel_ = cancel;
    confirm_ = confirm;
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    footerLayout->addLayout(buttons);
    layout->addWidget(footer);

    setTabOrder(picker_->control(), list_);
    setTabOrder(list_, field_->field());
    setTabOrder(field_->field(), cancel_);
    setTabOrder(cancel_, confirm_);

    connect(field_, &TypedConfirmationField::typedChanged, this, [this](const QString& typed) {
        typed_ = typed;
        confirm_->setEnabled(!confirming_ && plan_->isConfirmable(typed_.toStdString()));
    });
    connect(cancel, &QAbstractButton::clicked, this, &PlanReviewView::cancel);
    connect(confirm, &QAbstractButton::clicked, this, &PlanReviewView::confirm);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &PlanReviewView::cancel);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    refresh();
}

void PlanReviewView::setPlan(duruzivoza::RemovalPlan plan) {
    plan_ = std::make_shared<const duruzivoza::RemovalPlan>(std::move(plan));
    refresh();
}

void PlanReviewView::refresh() {
    picker_->setPlan(*plan_);
    // A plan that deletes anything for good is confirmed by the danger colour.
    if (auto* capsule = qobject_cast<CapsuleButton*>(confirm_)) {
        capsule->setCapsuleStyle(plan_->deletesAnythingPermanently() ? CapsuleStyle::destructive
                                                                     : CapsuleStyle::primary);
    }
    notes_->setPlan(*plan_);
    field_->setPlan(*plan_);
    field_->setTyped(typed_);
    estimate_->setText(qtText(formatted(plan_->estimatedBytes())));
    estimate_->setAccessibleName(estimate_->text() + QStringLiteral(" ") + localizedText("plan.estimate.label"));
    // How much of it the Trash keeps and how much is gone for good.
    const bool executes = hasExecutableEntry(*plan_);
    split_->setVisible(executes);
    split_->setText(
        executes ? qtText(L("plan.estimate.split", formatted(plan_->trashedBytes()), formatted(plan_->deletedBytes())))
                 : QString());
    const int current = list_->currentIndex().row();
    model_->setPlan(plan_);
    fitSummary();
    int first = -1;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->kind(row) == PlanReviewModel::RowKind::entry) {
            first = row;
            break;
        }
    }
    if (first >= 0) {
        const int keep =
            current >= 0 && current < model_->rowCount() && model_->kind(current) == PlanReviewModel::RowKind::entry
                ? current
                : first;
        list_->setCurrentIndex(model_->index(keep));
    }
    confirm_->setEnabled(!confirming_ && plan_->isConfirmable(typed_.toStdString()));
}

QWidget* PlanReviewView::firstFocus() const {
    return plan_->lockedCount() > 0 ? static_cast<QWidget*>(field_->field()) : static_cast<QWidget*>(list_);
}

void PlanReviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSummary();
}

void PlanReviewView::fitSummary() {
    // The card is exactly as tall as its wrapped text at this width; the list
    // takes the rest of the height.
    if (width() > 0 && summary_->hasHeightForWidth()) {
        summary_->setFixedHeight(summary_->heightForWidth(width()));
    }
}

void PlanReviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    firstFocus()->setFocus(Qt::OtherFocusReason);
}

void PlanReviewView::cancel() { store_.cleanup().closeCleanup(); }

void PlanReviewView::confirm() {
    if (confirming_ || !plan_->isConfirmable(typed_.toStdString())) {
        return;
    }
    // The store checks the word again and acts only in review, so a second
    // press that slips through runs nothing twice.
    confirming_ = true;
    confirm_->setEnabled(false);
    CleanerStore* store = &store_;
    const std::string typed = typed_.toStdString();
    QTimer::singleShot(0, store, [store, typed] { store->cleanup().confirmCleanup(typed); });
}

} // namespace deruzev

#include "moc_PlanReviewView.cpp"
