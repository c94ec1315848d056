#include "Interface/Cleanup/ModuleSummaryStrip.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace deruzev {

using duruzivoza::L;

namespace {

// A 34-point hairline between two figure columns.
class SummaryDivider : public QWidget {
public:
    SummaryDivider() { setFixedSize(1, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::chipEdge().current());
    }
};

} // namespace

ModuleSummaryStrip::ModuleSummaryStrip(CleanerStore& store, std::string moduleID, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers), moduleID_(std::move(moduleID)), row_(new QHBoxLayout(this)),
      selected_(
          timers,
          [this](std::int64_t bytes) {
              return qtText(formatted(duruzivoza::EstimateTotal{bytes, selectedIsLowerBound_}));
          },
          [this] { showCounting(); }) {
    selected_.setShownTest([this] { return isVisible(); });
    row_->setContentsMargins(20, 20, 20, 20);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ModuleSummaryStrip::refresh);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &ModuleSummaryStrip::refresh);
    connect(&store_.volume(), &VolumeSession::availableBytesChanged, this, &ModuleSummaryStrip::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &ModuleSummaryStrip::refresh);
    connect(&store_.startup(), &StartupSwitches::startupStatesChanged, this, &ModuleSummaryStrip::refresh);
    refresh();
}

void ModuleSummaryStrip::clear() {
    while (auto* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    columns_.clear();
    figures_.clear();
    dividers_ = 0;
    freeSpace_.reset();
    leadingText_.clear();
}

QLabel* ModuleSummaryStrip::addColumn(const QString& value, const QString& label, const AppearanceColor& colour,
                                      bool monospacedDigits, const QString& toolTip) {
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* figure = new TokenLabel(value, colour);
    figure->setTextFormat(Qt::PlainText);
    figure->setFont(monospacedDigits ? Typography::monospaced(26, QFont::DemiBold)
                                     : Typography::system(26, QFont::DemiBold));
    auto* caption = new TokenLabel(label, Brand::secondaryLabel());
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(Typography::system(12));
    lines->addWidget(figure);
    lines->addWidget(caption);
    column->setToolTip(toolTip);
    column->setAccessibleName(label + QStringLiteral(": ") + value);
    row_->addWidget(column);
    columns_.push_back({value, label, toolTip});
    figures_.emplace_back(figure);
    return figure;
}

QString ModuleSummaryStrip::shownValue(std::size_t index) const {
    return index < figures_.size() && figures_[index] ? figures_[index]->text() : QString();
}

void ModuleSummaryStrip::showCounting() {
    for (std::size_t index = 0; index < figures_.size(); ++index) {
        if (!figures_[index]) {
            continue;
        }
        if (kind_ == Kind::bytes && index == 0) {
            figures_[index]->setText(selected_.text());
        } else if (kind_ == Kind::counts) {
            const auto found = counts_.find(columns_[index].label);
            if (found != counts_.end()) {
                figures_[index]->setText(found->second->text());
            }
        }
    }
}

void ModuleSummaryStrip::count(CountingFigure& figure, std::int64_t value, QLabel* label) {
    const QString before = figure.text();
    figure.setValue(value, isVisible());
    // The column keeps its width while the digits change.
    const QFontMetricsF metrics(label->font());
    label->setMinimumWidth(static_cast<int>(std::ceil(
        std::max(CountingFigure::steadyWidth(metrics, before), CountingFigure::steadyWidth(metrics, figure.text())))));
    label->setText(figure.text());
}

void ModuleSummaryStrip::addDivider() {
    row_->addWidget(new SummaryDivider, 0, Qt::AlignVCenter);
    ++dividers_;
}

void ModuleSummaryStrip::addFreeSpace(const CleanerStore::Module& module) {
    const auto available = store_.volume().availableBytes();
    if (module.dimension != duruzivoza::ResourceDimension::disk || !available) {
        return;
    }
    freeSpace_ = qtText(formatted(duruzivoza::EstimateTotal{*available, false}));
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* figure = new TokenLabel(*freeSpace_, Brand::label());
    figure->setFont(Typography::system(15, QFont::Medium));
    figure->setAlignment(Qt::AlignTrailing);
    auto* caption = new TokenLabel(localizedText("ui.free_now"), Brand::secondaryLabel());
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
    for (const auto& row : store_.scan().modules()) {
        if (row.id == moduleID_) {
            module = &row;
            break;
        }
    }
    const auto summary = module ? store_.figures().summary(*module) : ModuleSummary{ModuleSummary::NoFigures{}};
    setMinimumHeight(0);
    if (const auto* bytes = std::get_if<ModuleSummary::Bytes>(&summary.value)) {
        kind_ = Kind::bytes;
        row_->setSpacing(20);
        selectedIsLowerBound_ = bytes->selected.isLowerBound;
        auto* selected =
            addColumn(qtText(formatted(bytes->selected)), localizedText("ui.selected"), Brand::accent(), false);
        count(selected_, bytes->selected.bytes, selected);
        addDivider();
        addColumn(qtText(formatted(bytes->estimated)), localizedText("ui.found_total"), Brand::label(), false);
        if (bytes->otherVolume.bytes >= 1) {
            addDivider();
            addColumn(qtText(formatted(bytes->otherVolume)), localizedText("ui.other_volumes"), Brand::secondaryLabel(),
                      false, localizedText("ui.other_volumes.detail"));
        }
        row_->addStretch(1);
        addFreeSpace(*module);
    } else if (const auto* counts = std::get_if<ModuleSummary::Counts>(&summary.value)) {
        kind_ = Kind::counts;
        row_->setSpacing(20);
        const QLocale locale;
        bool first = true;
        for (const auto& figure : counts->summary.figures) {
            if (!first) {
                addDivider();
            }
            first = false;
            auto* shown = addColumn(locale.toString(figure.value), qtText(figure.label),
                                    figure.isAccented ? Brand::accent() : Brand::label(), true);
            auto& counting = counts_[qtText(figure.label)];
            if (!counting) {
                counting = std::make_unique<CountingFigure>(
                    timers_, [](std::int64_t value) { return QLocale().toString(static_cast<qlonglong>(value)); },
                    [this] { showCounting(); });
                counting->setShownTest([this] { return isVisible(); });
            }
            count(*counting, figure.value, shown);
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
        if (const auto reason = module->blockedReason()) {
            leadingText_ = qtText(*reason);
            // At most two lines: the rest is cut.
            leading->setMaximumHeight(2 * leading->fontMetrics().lineSpacing());
        } else if (module->partialItemCount >= 1) {
            leadingText_ = qtText(L("ui.item_count.so_far", static_cast<long long>(module->partialItemCount)));
        }
        leading->setText(leadingText_);
        row_->addWidget(leading, 1);
        addFreeSpace(*module);
    } else {
        kind_ = Kind::none;
    }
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

#include "moc_ModuleSummaryStrip.cpp"
