/*
 * Draws a module's figures as a row of columns on a card, rebuilt from nothing on each store
 * signal it listens to. refresh() finds the module by its id, asks the store for a summary and
 * lays out the row by the alternative that summary holds; without figures the strip hides. The add
 * methods append to the row, so the order of their calls is the order on screen. They also record
 * what they added, and clear() must reset those records together with the widgets.
 */
#include "Cleanup/ModuleSummaryStrip.h"

#include "Components.h"
#include "StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TokenLabel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A 34-point hairline between two figure columns.
class Divider : public QWidget {
public:
    Divider() { setFixedSize(1, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::chipEdge().current());
    }
};

} // namespace

ModuleSummaryStrip::ModuleSummaryStrip(CleanerStore& store, std::string moduleID, QWidget* parent)
    : QWidget(parent), store_(store), moduleID_(std::move(moduleID)), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(20, 20, 20, 20);
    for (auto signal :
         {&CleanerStore::modulesChanged, &CleanerStore::selectedItemIDsChanged, &CleanerStore::availableBytesChanged,
          &CleanerStore::displayedVolumeURLChanged, &CleanerStore::startupStatesChanged}) {
        connect(&store_, signal, this, &ModuleSummaryStrip::refresh);
    }
    refresh();
}

void ModuleSummaryStrip::clear() {
    // takeAt() hands over the layout item but not its widget, so both are deleted, the widget
    // first because it is reached through the item. A stretch has no widget, and deleting null
    // does nothing.
    while (auto* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    columns_.clear();
    dividers_ = 0;
    freeSpace_.reset();
    leadingText_.clear();
}

void ModuleSummaryStrip::addColumn(const QString& value, const QString& label, const AppearanceColor& colour,
                                   bool monospacedDigits, const QString& toolTip) {
    // Made without a parent: addWidget() below puts it in the strip's layout, which makes the
    // strip its owner.
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* figure = new TokenLabel(value, colour);
    // Plain text keeps characters such as "<" in a value from being read as markup.
    figure->setTextFormat(Qt::PlainText);
    figure->setFont(monospacedDigits ? Typography::monospaced(26, QFont::DemiBold)
                                     : Typography::system(26, QFont::DemiBold));
    auto* caption = new TokenLabel(label, Brand::secondaryLabel());
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(Typography::system(12));
    lines->addWidget(figure);
    lines->addWidget(caption);
    column->setToolTip(toolTip);
    // Joins both lines into one name, label first, though the value stands on top.
    column->setAccessibleName(label + QStringLiteral(": ") + value);
    row_->addWidget(column);
    columns_.push_back({value, label, toolTip});
}

void ModuleSummaryStrip::addDivider() {
    row_->addWidget(new Divider, 0, Qt::AlignVCenter);
    ++dividers_;
}

void ModuleSummaryStrip::addFreeSpace(const CleanerStore::Module& module) {
    const auto available = store_.availableBytes();
    // Free space belongs only to disk modules and needs a known value; otherwise freeSpace_ stays
    // unset, as clear() left it.
    if (module.dimension != duruzivoza::ResourceDimension::disk || !available) {
        return;
    }
    freeSpace_ = q(formatted(duruzivoza::EstimateTotal{*available, false}));
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* figure = new TokenLabel(*freeSpace_, Brand::label());
    figure->setFont(Typography::system(15, QFont::Medium));
    figure->setAlignment(Qt::AlignTrailing);
    auto* caption = new TokenLabel(q(L("ui.free_now")), Brand::secondaryLabel());
    caption->setFont(Typography::system(12));
    caption->setAlignment(Qt::AlignTrailing);
    lines->addWidget(figure);
    lines->addWidget(caption);
    column->setAccessibleName(caption->text() + QStringLiteral(": ") + *freeSpace_);
    row_->addWidget(column);
}

void ModuleSummaryStrip::refresh() {
    clear();
    const CleanerStore::Module* module = nullptr;
    for (const auto& row : store_.modules()) {
        if (row.id == moduleID_) {
            module = &row;
            break;
        }
    }
    // A module that was not found counts as one without figures, so the branches below that use
    // the module pointer run only when it is set.
    const auto summary = module ? store_.summary(*module) : ModuleSummary{ModuleSummary::NoFigures{}};
    // Only the unmeasured kind sets a minimum height; without this reset it would last into the
    // next kind.
    setMinimumHeight(0);
    if (const auto* bytes = std::get_if<ModuleSummary::Bytes>(&summary.value)) {
        kind_ = Kind::bytes;
        row_->setSpacing(20);
        addColumn(q(formatted(bytes->selected)), q(L("ui.selected")), Brand::accent(), false);
        addDivider();
        addColumn(q(formatted(bytes->estimated)), q(L("ui.found_total")), Brand::label(), false);
        // With 0 bytes on other volumes the row has two columns and one divider; from 1 byte up it
        // has three columns and two dividers.
        if (bytes->otherVolume.bytes >= 1) {
            addDivider();
            addColumn(q(formatted(bytes->otherVolume)), q(L("ui.other_volumes")), Brand::secondaryLabel(), false,
                      q(L("ui.other_volumes.detail")));
        }
        // The stretch takes the spare width and so pushes the free space to the far end of the
        // row.
        row_->addStretch(1);
        addFreeSpace(*module);
    } else if (const auto* counts = std::get_if<ModuleSummary::Counts>(&summary.value)) {
        kind_ = Kind::counts;
        row_->setSpacing(20);
        const QLocale locale;
        bool first = true;
        for (const auto& figure : counts->summary.figures) {
            // Dividers go only between figures: three figures get two, a single one gets none.
            if (!first) {
                addDivider();
            }
            first = false;
            addColumn(locale.toString(figure.value), q(figure.label),
                      figure.isAccented ? Brand::accent() : Brand::label(), true);
        }
        row_->addStretch(1);
    } else if (std::holds_alternative<ModuleSummary::Unmeasured>(summary.value)) {
        kind_ = Kind::unmeasured;
        row_->setSpacing(12);
        setMinimumHeight(unmeasuredMinimumHeight);
        auto* leading = new TokenLabel(QString(), Brand::secondaryLabel());
        leading->setTextFormat(Qt::PlainText);
        leading->setFont(Typography::system(12));
        leading->setWordWrap(true);
        // A blocked reason wins over the count of items so far. With neither, the text stays
        // empty.
        if (const auto reason = module->blockedReason()) {
            leadingText_ = q(*reason);
            // At most two lines: the rest is cut.
            leading->setMaximumHeight(2 * leading->fontMetrics().lineSpacing());
        } else if (module->partialItemCount >= 1) {
            leadingText_ = q(L("ui.item_count.so_far", static_cast<long long>(module->partialItemCount)));
        }
        leading->setText(leadingText_);
        row_->addWidget(leading, 1);
        addFreeSpace(*module);
    } else {
        kind_ = Kind::none;
    }
    // Runs on each refresh, so a strip hidden for lack of figures comes back once a summary has
    // some.
    setHidden(kind_ == Kind::none);
    update();
}

void ModuleSummaryStrip::paintEvent(QPaintEvent*) {
    if (kind_ == Kind::none) {
        return;
    }
    QPainter painter(this);
    paintCardSurface(painter, QRectF(rect()));
}

} // namespace deruzev
