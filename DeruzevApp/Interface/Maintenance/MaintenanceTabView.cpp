#include "Interface/Maintenance/MaintenanceTabView.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Store/Text/QtText.h"
#include "Store/Text/RelativeAge.h"
#include "Support/Localization.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::MaintenanceOutcome;
using duruzivoza::MaintenanceTask;

namespace {

QFont maintenanceCaption() { return Typography::system(10); }

// The seven rows on the card surface.
class TaskCard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCardSurface(painter, rect());
    }
};

// A one-point line between two rows.
class MaintenanceDivider : public QWidget {
public:
    MaintenanceDivider() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(0.5);
        painter.fillRect(rect(), Brand::cardStroke().current());
    }
};

// The bar under the list, on the window's bar surface.
class FooterBar : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::cardFill().current());
        painter.fillRect(QRectF(0, 0, width(), 1), Brand::cardStroke().current());
    }
};

} // namespace

// One outcome under a row's summary: a symbol and the text, in the
// outcome's colour. The texts come localized from the runner.
class MaintenanceOutcomeLine : public QWidget {
public:
    MaintenanceOutcomeLine() {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(5);
        glyph_ = new SymbolGlyph(QStringLiteral("checkmark.circle.fill"), 11, Brand::accent());
        line->addWidget(glyph_, 0, Qt::AlignTop);
        text_ = label(QString(), Brand::accent());
        line->addWidget(text_, 1);
        hide();
    }

    void present(const std::optional<MaintenanceOutcome>& outcome) {
        if (!outcome) {
            setVisible(false);
            return;
        }
        QString symbol;
        QString text;
        switch (outcome->kind()) {
        case MaintenanceOutcome::Kind::done:
            colour_ = Brand::accent();
            symbol = QStringLiteral("checkmark.circle.fill");
            text = outcome->text() ? qtText(*outcome->text()) : localizedText("maintenance.outcome.done");
            break;
        case MaintenanceOutcome::Kind::skipped:
            colour_ = Brand::secondaryLabel();
            symbol = QStringLiteral("minus.circle");
            text = qtText(outcome->text().value_or(""));
            break;
        case MaintenanceOutcome::Kind::failed:
            colour_ = Brand::failure();
            symbol = QStringLiteral("exclamationmark.circle.fill");
            text = qtText(outcome->text().value_or(""));
            break;
        }
        // Glyph and text keep the colour they were made with: new ones.
        auto* glyph = new SymbolGlyph(symbol, 11, colour_);
        // The layout hands back the item that held the old widget: ours to delete.
        delete layout()->replaceWidget(glyph_, glyph);
        delete glyph_;
        glyph_ = glyph;
        auto* shown = label(text, colour_);
        delete layout()->replaceWidget(text_, shown);
        delete text_;
        text_ = shown;
        setVisible(true);
    }

    QString text() const { return text_->text(); }
    QColor colour() const { return colour_.current(); }

private:
    static QLabel* label(const QString& text, const AppearanceColor& colour) {
        return CleanupText::label(text, maintenanceCaption(), colour, true);
    }

    SymbolGlyph* glyph_;
    QLabel* text_;
    AppearanceColor colour_ = Brand::accent();
};

// MaintenanceRow

MaintenanceRow::MaintenanceRow(MaintenanceModel& model, MaintenanceTask task, QWidget* parent)
    : QWidget(parent), model_(model), task_(task), checkbox_(new QCheckBox), outcome_(new MaintenanceOutcomeLine) {
    const QString title = qtText(duruzivoza::title(task));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);

    // The row takes the mouse; the box keeps the keyboard.
    checkbox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    checkbox_->setFocusPolicy(Qt::TabFocus);
    checkbox_->setAccessibleName(title);
    connect(checkbox_, &QCheckBox::clicked, this, [this](bool on) {
        model_.setSelected(on, task_);
        refresh();
    });
    row->addWidget(checkbox_, 0, Qt::AlignTop);

    auto* symbol = new SymbolGlyph(qtText(duruzivoza::symbolName(task)), 15, Brand::labelViolet());
    symbol->setFixedWidth(26);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(
        CleanupText::label(title, Typography::system(12, QFont::DemiBold), Brand::label(), false, this));
    if (duruzivoza::needsAdministrator(task)) {
        auto* lock = new SymbolGlyph(QStringLiteral("lock.fill"), 10, Brand::secondaryLabel());
        lock->setToolTip(plainToolTip(localizedText("maintenance.admin_note")));
        lock_ = lock;
        titleLine->addWidget(lock, 0, Qt::AlignVCenter);
    }
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    texts->addWidget(CleanupText::label(qtText(duruzivoza::summary(task)), maintenanceCaption(),
                                        Brand::secondaryLabel(), true, this));
    texts->addWidget(outcome_);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    setCursor(Qt::PointingHandCursor);
    refresh();
}

std::optional<QString> MaintenanceRow::outcomeText() const {
    return outcome_->isVisibleTo(this) ? std::optional<QString>(outcome_->text()) : std::nullopt;
}

std::optional<QColor> MaintenanceRow::outcomeColour() const {
    return outcome_->isVisibleTo(this) ? std::optional<QColor>(outcome_->colour()) : std::nullopt;
}

void MaintenanceRow::refresh() {
    const bool on = model_.selected().contains(task_);
    if (checkbox_->isChecked() != on) {
        const QSignalBlocker quiet(checkbox_);
        checkbox_->setChecked(on);
    }
    checkbox_->setEnabled(!model_.isRunning());
    const auto found = model_.outcomes().find(task_);
    std::optional<MaintenanceOutcome> outcome;
    if (found != model_.outcomes().end()) {
        outcome = found->second;
    } else {
        // A task that cannot run here says why before any run.
        outcome = model_.unavailability(task_);
    }
    if (outcome != shown_) {
        shown_ = outcome;
        outcome_->present(outcome);
    }
}

void MaintenanceRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MaintenanceRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!click || model_.isRunning()) {
        return;
    }
    model_.setSelected(!model_.selected().contains(task_), task_);
    refresh();
}

// MaintenanceTabView

MaintenanceTabView::MaintenanceTabView(CleanerStore& store, MaintenanceModel& model, ActivityClock clock,
                                       QWidget* parent)
    : QWidget(parent), model_(model), clock_(std::move(clock)) {
    auto* card = new TaskCard;
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(14, 4, 14, 4);
    list->setSpacing(0);
    bool first = true;
    for (const auto task : duruzivoza::allCases(std::type_identity<MaintenanceTask>{})) {
        if (!first) {
            list->addWidget(new MaintenanceDivider);
            ++dividers_;
        }
        first = false;
        auto* row = new MaintenanceRow(model_, task);
        rows_.emplace(task, row);
        list->addWidget(row);
    }
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(24, 24, 24, 24);
    pageColumn->addWidget(card);
    pageColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);

    auto* footer = new FooterBar;
    auto* bar = new QHBoxLayout(footer);
    bar->setContentsMargins(24, 12, 24, 12);
    bar->setSpacing(12);
    status_ = CleanupText::label(QString(), Typography::system(11), Brand::secondaryLabel(), false);
    bar->addWidget(status_, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    adminNote_ = new QWidget;
    auto* note = new QHBoxLayout(adminNote_);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(4);
    note->addWidget(new SymbolGlyph(QStringLiteral("lock"), 10, Brand::secondaryLabel()), 0, Qt::AlignVCenter);
    note->addWidget(CleanupText::label(localizedText("maintenance.admin_note"), maintenanceCaption(),
                                       Brand::secondaryLabel(), false),
                    0, Qt::AlignVCenter);
    bar->addWidget(adminNote_, 0, Qt::AlignVCenter);
    start_ = new CapsuleButton(QString(), CapsuleStyle::primary);
    start_->setMinimumWidth(140);
    connect(start_, &QAbstractButton::clicked, this, [this] { model_.start(); });
    bar->addWidget(start_, 0, Qt::AlignVCenter);

    scaffold_ = new TabScaffold(store, AppTab::maintenance, {}, {}, nullptr, scroll, footer, clock_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold_);
    connect(&model_, &MaintenanceModel::changed, this, &MaintenanceTabView::refresh);
    refresh();
}

std::vector<MaintenanceTask> MaintenanceTabView::chosen(const MaintenanceModel& model) {
    std::vector<MaintenanceTask> tasks;
    for (const auto task : duruzivoza::allCases(std::type_identity<MaintenanceTask>{})) {
        if (model.selected().contains(task)) {
            tasks.push_back(task);
        }
    }
    return tasks;
}

QString MaintenanceTabView::runningLine(const MaintenanceModel& model, const std::vector<MaintenanceTask>& chosen) {
    const auto progress = qtText(L("maintenance.progress", model.completedCount(), static_cast<int>(chosen.size())));
    for (const auto task : chosen) {
        if (model.running().contains(task)) {
            return progress + QStringLiteral(" \u00B7 ") + qtText(duruzivoza::title(task));
        }
    }
    return progress;
}

QString MaintenanceTabView::statusText() const { return status_->isVisibleTo(this) ? status_->text() : QString(); }

bool MaintenanceTabView::adminNoteShown() const { return adminNote_->isVisibleTo(this); }

QAbstractButton* MaintenanceTabView::startButton() const { return start_; }

void MaintenanceTabView::refresh() {
    for (auto& [task, row] : rows_) {
        row->refresh();
    }
    const auto tasks = chosen(model_);
    QString status;
    if (model_.isRunning()) {
        status = runningLine(model_, tasks);
    } else if (const auto lastRun = model_.lastRun()) {
        const auto date = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*lastRun);
        status = qtText(L("maintenance.last_run", RelativeAge::text(date, clock_.now())));
    }
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    bool asksAdministrator = false;
    for (const auto task : tasks) {
        asksAdministrator = asksAdministrator || duruzivoza::needsAdministrator(task);
    }
    adminNote_->setVisible(asksAdministrator && !model_.isRunning());
    const QString label = qtText(L("maintenance.start", static_cast<int>(tasks.size())));
    start_->setText(label);
    start_->setAccessibleName(label);
    start_->setEnabled(!tasks.empty() && !model_.isRunning());
}

} // namespace deruzev

#include "moc_MaintenanceTabView.cpp"
