#include "Interface/Panel/PanelCleanupFlow.h"

#include "Interface/Cleanup/GainBlock.h"
#include "Interface/Cleanup/OpenTrashButton.h"
#include "Interface/Cleanup/PlanNotes.h"
#include "Interface/Cleanup/RemovalMethodPicker.h"
#include "Interface/Cleanup/RunProgressView.h"
#include "Interface/Cleanup/TypedConfirmationField.h"
#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Frame/FileReveal.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;

namespace {

QFont panelTitleFont() { return CleanupText::caption(); }
QFont panelRunLabelFont() { return CleanupText::caption2(); }
QFont panelSizeFont() { return Typography::monospaced(11); }
constexpr double panelLockSize = 10;
constexpr double panelLineGap = 1;

double panelRowHeight(const PanelEntryList::Line& line) {
    const double title = QFontMetricsF(panelTitleFont()).height();
    return line.runLabel ? title + panelLineGap + QFontMetricsF(panelRunLabelFont()).height() : title;
}

// A button that takes the rest of its row, label centred.
CapsuleButton* panelWideCapsule(const QString& label, CapsuleStyle style, QWidget* parent) {
    auto* button = new CapsuleButton(label, style, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAccessibleName(label);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A card around content that takes the card's whole inner width, so that
// wrapped text inside it gets its height for that width.
class PanelColumnCard : public QWidget {
public:
    PanelColumnCard(double padding, QWidget* content, QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        const int margin = static_cast<int>(std::lround(padding));
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(content);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCardSurface(painter, rect());
    }
};

} // namespace

// Entry list

std::vector<PanelEntryList::Line> PanelEntryList::lines(const duruzivoza::RemovalPlan& plan) {
    // An entry covered by another is counted in that entry's figure.
    auto entries = plan.executable();
    std::erase_if(entries, [](const duruzivoza::PlannedRemoval& entry) { return entry.isCovered(); });
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.estimatedBytes.value_or(0) > b.estimatedBytes.value_or(0);
    });
    if (entries.size() > shownEntries) {
        entries.resize(shownEntries);
    }
    std::vector<Line> lines;
    for (const auto& entry : entries) {
        Line line;
        line.id = qtText(entry.id());
        line.title = DisplayPath::visibleSentence(entry.title);
        line.isLocked = entry.risk == duruzivoza::RiskTier::locked;
        if (entry.action.kind() == duruzivoza::PlannedAction::Kind::run) {
            line.runLabel = DisplayPath::visible(entry.action.text());
        }
        line.size =
            entry.estimatedBytes
                ? qtText(formatted(duruzivoza::EstimateTotal{*entry.estimatedBytes, entry.isPartialMeasurement}))
                : QStringLiteral("?");
        lines.push_back(std::move(line));
    }
    return lines;
}

PanelEntryList::PanelEntryList(const duruzivoza::RemovalPlan& plan, QWidget* parent) : QWidget(parent) {
    setObjectName("panel.plan.entries");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPlan(plan);
}

void PanelEntryList::setPlan(const duruzivoza::RemovalPlan& plan) {
    lines_ = lines(plan);
    QStringList spoken;
    for (const auto& line : lines_) {
        spoken << line.title + QStringLiteral(", ") + line.size;
    }
    setAccessibleName(spoken.join(QStringLiteral("; ")));
    double height = 0;
    for (const auto& line : lines_) {
        height += panelRowHeight(line) + Spacing::extraSmall;
    }
    setFixedHeight(static_cast<int>(std::ceil(std::max(0.0, height - Spacing::extraSmall))));
    update();
}

double PanelEntryList::titleWidth(const Line& line) const {
    const double size = QFontMetricsF(panelSizeFont()).horizontalAdvance(line.size);
    return std::max(0.0, width() - size - Spacing::extraSmall - (line.isLocked ? panelLockSize + 4 : 0));
}

QString PanelEntryList::shownTitle(std::size_t index) const {
    const auto& line = lines_.at(index);
    return QFontMetricsF(panelTitleFont()).elidedText(line.title, Qt::ElideMiddle, titleWidth(line));
}

QSize PanelEntryList::sizeHint() const { return {200, height()}; }
QSize PanelEntryList::minimumSizeHint() const { return {80, height()}; }

void PanelEntryList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto mirrored = [&](QRectF box) {
        return rightToLeft ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    const QFontMetricsF titleMetrics(panelTitleFont());
    const QFontMetricsF labelMetrics(panelRunLabelFont());
    const QFontMetricsF sizeMetrics(panelSizeFont());
    double y = 0;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const auto& line = lines_[index];
        const double height = panelRowHeight(line);
        const QString title = shownTitle(index);
        const double shownWidth = titleMetrics.horizontalAdvance(title);
        painter.setFont(panelTitleFont());
        painter.setPen(Brand::label().current());
        painter.drawText(mirrored(QRectF(0, y, shownWidth + 1, titleMetrics.height())),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        if (line.isLocked) {
            const QRectF lock(shownWidth + 4, y + (titleMetrics.height() - panelLockSize) / 2, panelLockSize,
                              panelLockSize);
            Symbols::paint(painter, mirrored(lock), QStringLiteral("lock.fill"), QColor(Qt::red));
        }
        if (line.runLabel) {
            painter.setFont(panelRunLabelFont());
            painter.setPen(Brand::tertiaryLabel().current());
            const double labelWidth =
                std::max(0.0, width() - sizeMetrics.horizontalAdvance(line.size) - Spacing::extraSmall);
            painter.drawText(
                mirrored(QRectF(0, y + titleMetrics.height() + panelLineGap, labelWidth, labelMetrics.height())),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                labelMetrics.elidedText(*line.runLabel, Qt::ElideMiddle, labelWidth));
        }
        painter.setFont(panelSizeFont());
        painter.setPen(Brand::secondaryLabel().current());
        const double sizeWidth = sizeMetrics.horizontalAdvance(line.size) + 1;
        painter.drawText(mirrored(QRectF(width() - sizeWidth, y, sizeWidth, height)),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, line.size);
        y += height + Spacing::extraSmall;
    }
}

// Compact review

PanelPlanReview::PanelPlanReview(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent)
    : QWidget(parent), store_(store), plan_(plan) {
    setObjectName("panel.review");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* cardContent = new QWidget;
    auto* card = new QVBoxLayout(cardContent);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QFont figure = Typography::system(22, QFont::DemiBold);
    estimate_ = CleanupText::label({}, figure, Brand::accent(), false);
    estimate_->setObjectName("panel.plan.estimate");
    header->addWidget(estimate_, 0, Qt::AlignBaseline);
    auto* estimateCaption =
        CleanupText::label(localizedText("plan.estimate.label"), CleanupText::caption(), Brand::secondaryLabel(), true);
    header->addWidget(estimateCaption, 1, Qt::AlignBaseline);
    card->addLayout(header);

    picker_ = new RemovalMethodPicker(store_, plan_, cardContent);
    picker_->setObjectName("panel.plan.method");
    card->addWidget(picker_);

    empty_ = CleanupText::label(localizedText("plan.empty"), CleanupText::caption(), Brand::secondaryLabel(), true);
    empty_->setObjectName("panel.plan.empty");
    card->addWidget(empty_);
    countHolder_ = new QVBoxLayout;
    countHolder_->setContentsMargins(0, 0, 0, 0);
    card->addLayout(countHolder_);
    entries_ = new PanelEntryList(plan_, cardContent);
    card->addWidget(entries_);
    notes_ = new PlanNotes(plan_, cardContent);
    card->addWidget(notes_);
    details_ = PanelCleanupFlow::detailsLink(cardContent);
    card->addWidget(details_, 0, Qt::AlignLeading);
    layout->addWidget(new PanelColumnCard(12, cardContent, this));

    field_ = new TypedConfirmationField(plan_, typed_, this);
    layout->addWidget(field_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* cancel = new CapsuleButton(localizedText("plan.cancel"), CapsuleStyle::secondary, this);
    cancel->setObjectName("panel.plan.cancel");
    cancel->setAccessibleName(cancel->text());
    cancel->setFocusPolicy(Qt::StrongFocus);
    cancel_ = cancel;
    confirm_ = panelWideCapsule(localizedText("plan.confirm"), CapsuleStyle::primary, this);
    confirm_->setObjectName("panel.plan.confirm");
    buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
    buttons->addWidget(confirm_, 1, Qt::AlignVCenter);
    layout->addLayout(buttons);

    connect(field_, &TypedConfirmationField::typedChanged, this, [this](const QString& typed) {
        typed_ = typed;
        confirm_->setEnabled(plan_.isConfirmable(typed_.toStdString()));
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { store_.cleanup().closeCleanup(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        // The store judges the word again and acts only in review; the panel
        // returns at once and follows the phase.
        CleanupSession* target = &store_.cleanup();
        const std::string typed = typed_.toStdString();
        QTimer::singleShot(0, target, [target, typed] { target->confirmCleanup(typed); });
    });
    refresh();
}

void PanelPlanReview::setPlan(const duruzivoza::RemovalPlan& plan) {
    plan_ = plan;
    refresh();
}

void PanelPlanReview::refresh() {
    estimate_->setText(qtText(formatted(plan_.estimatedBytes())));
    estimate_->setAccessibleName(estimate_->text() + QStringLiteral(" ") + localizedText("plan.estimate.label"));
    picker_->setPlan(plan_);
    notes_->setPlan(plan_);
    field_->setPlan(plan_);
    field_->setTyped(typed_);
    entries_->setPlan(plan_);
    const auto executable = plan_.executable();
    empty_->setVisible(executable.empty());
    entries_->setVisible(!executable.empty());
    if (count_) {
        countHolder_->removeWidget(count_);
        delete count_;
        count_ = nullptr;
    }
    if (!executable.empty()) {
        const QString label = localizedText("plan.section.executable") + QStringLiteral(" \u00B7 ") +
                              QLocale().toString(static_cast<qlonglong>(executable.size()));
        count_ = new MonoLabel(label, std::nullopt, Brand::secondaryLabel(), 0.5);
        count_->setObjectName("panel.plan.count");
        count_->setAccessibleName(label);
        countHolder_->addWidget(count_);
    }
    confirm_->setEnabled(plan_.isConfirmable(typed_.toStdString()));
    setTabOrder(details_, field_->field());
    setTabOrder(field_->field(), cancel_);
    setTabOrder(cancel_, confirm_);
}

// Compact result

PanelCleanupResult::PanelCleanupResult(CleanerStore& store, const duruzivoza::RemovalRunResult& result,
                                       std::shared_ptr<FileReveal> reveal, QWidget* parent)
    : QWidget(parent) {
    setObjectName("panel.result");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* cardContent = new QWidget;
    auto* card = new QVBoxLayout(cardContent);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(8);
    gain_ = new GainBlock(result, cardContent);
    card->addWidget(gain_);
    summary_ = CleanupText::label(
        qtText(L("result.summary", result.removedCount(), result.skippedCount(), result.failedCount())),
        CleanupText::caption(), Brand::secondaryLabel(), true, cardContent);
    summary_->setObjectName("panel.result.summary");
    card->addWidget(summary_);
    details_ = PanelCleanupFlow::detailsLink(cardContent);
    card->addWidget(details_, 0, Qt::AlignLeading);
    layout->addWidget(new PanelColumnCard(12, cardContent, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    openTrash_ = new OpenTrashButton(result, std::move(reveal), this);
    openTrash_->setAccessibleName(openTrash_->text());
    buttons->addWidget(openTrash_, 0, Qt::AlignVCenter);
    close_ = panelWideCapsule(localizedText("result.close"), CapsuleStyle::primary, this);
    close_->setObjectName("panel.result.close");
    buttons->addWidget(close_, 1, Qt::AlignVCenter);
    layout->addLayout(buttons);
    connect(close_, &QAbstractButton::clicked, &store, [&store] { store.cleanup().closeCleanup(); });
}

// Flow

PanelCleanupFlow::PanelCleanupFlow(CleanerStore& store, std::shared_ptr<FileReveal> reveal, QWidget* parent)
    : QWidget(parent), store_(store), reveal_(std::move(reveal)), layout_(new QVBoxLayout(this)) {
    setObjectName("panel.flow");
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &PanelCleanupFlow::redraw);
    redraw();
}

QAbstractButton* PanelCleanupFlow::detailsLink(QWidget* parent) {
    auto* link = new QPushButton(localizedText("menu.cleanup.details"), parent);
    link->setObjectName("panel.details");
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(CleanupText::caption());
    link->setAccessibleName(link->text());
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, Brand::accent().current());
    link->setPalette(palette);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    QObject::connect(link, &QAbstractButton::clicked, link, [] { MainWindowPresenter::shared().show(); });
    return link;
}

RunProgressView* PanelCleanupFlow::progress() const { return progress_.data(); }

QWidget* PanelCleanupFlow::firstFocus() const {
    if (auto* shown = review()) {
        if (shown->confirmationField()->field()->isVisibleTo(shown)) {
            return shown->confirmationField()->field();
        }
        return shown->cancelButton();
    }
    if (auto* shown = result()) {
        return shown->closeButton();
    }
    return nullptr;
}

void PanelCleanupFlow::place(QWidget* screen) {
    if (screen_) {
        screen_->hide();
        layout_->removeWidget(screen_);
        screen_->deleteLater();
    }
    screen_ = screen;
    if (screen) {
        layout_->addWidget(screen);
        if (isVisible()) {
            screen->show();
            if (auto* focus = firstFocus()) {
                focus->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    emit screenChanged();
}

void PanelCleanupFlow::redraw() {
    const auto& phase = store_.cleanup().cleanupPhase().value;
    if (const auto* reviewing = std::get_if<CleanupPhase::Review>(&phase)) {
        if (auto* shown = review()) {
            shown->setPlan(reviewing->plan);
            return;
        }
        place(new PanelPlanReview(store_, reviewing->plan));
        return;
    }
    if (const auto* running = std::get_if<CleanupPhase::Running>(&phase)) {
        if (!progress_) {
            auto* view = new RunProgressView(store_.homeDirectory());
            view->setObjectName("panel.running");
            progress_ = view;
            place(new PanelColumnCard(12, view));
        }
        progress_->setProgress(running->progress);
        return;
    }
    progress_ = nullptr;
    if (const auto* finished = std::get_if<CleanupPhase::Finished>(&phase)) {
        place(new PanelCleanupResult(store_, finished->result, reveal_));
        return;
    }
    place(nullptr);
}

} // namespace deruzev

#include "moc_PanelCleanupFlow.cpp"
