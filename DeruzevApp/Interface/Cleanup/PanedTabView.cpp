#include "Interface/Cleanup/PanedTabView.h"

#include "Interface/Cleanup/ModuleFooter.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Frame/PanePicker.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Store/Sessions/ScanSession.h"

#include <QVBoxLayout>

namespace deruzev {

PanedTabView::PanedTabView(CleanerStore& store, WindowState& windowState, AppTab tab,
                           std::function<void()> onOpenAccess, std::optional<std::string> customModuleID, Custom custom,
                           ActivityClock clock, std::shared_ptr<FileReveal> reveal,
                           std::function<SignatureScanState*()> signatureScan, QWidget* parent)
    : QWidget(parent), store_(store), windowState_(windowState), tab_(tab), onOpenAccess_(std::move(onOpenAccess)),
      reveal_(std::move(reveal)), timers_(*clock.timers), customModuleID_(std::move(customModuleID)),
      custom_(std::move(custom)), signatureScan_(std::move(signatureScan)), picker_(new PanePicker(windowState, tab)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    scaffold_ = new TabScaffold(
        store_, tab_,
        [this] {
            const auto shown = module();
            return shown ? std::vector<CleanerStore::Module>{*shown} : std::vector<CleanerStore::Module>{};
        },
        {}, picker_, nullptr, nullptr, std::move(clock));
    column->addWidget(scaffold_);
    connect(&windowState_, &WindowState::paneModuleIDsChanged, this, &PanedTabView::update);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &PanedTabView::update);
    update();
}

std::optional<std::string> PanedTabView::paneID() const { return windowState_.paneModuleID(tab_); }

std::optional<CleanerStore::Module> PanedTabView::module() const {
    const auto id = paneID();
    if (!id) {
        return std::nullopt;
    }
    for (const auto& row : store_.scan().modules()) {
        if (row.id == *id) {
            return row;
        }
    }
    return std::nullopt;
}

QString PanedTabView::restingSymbolName(AppTab tab) {
    switch (tab) {
    case AppTab::overview:
        return QStringLiteral("gauge.with.dots.needle.33percent");
    case AppTab::cleanup:
        return QStringLiteral("sparkles");
    case AppTab::applications:
        return QStringLiteral("square.grid.2x2");
    case AppTab::space:
        return QStringLiteral("internaldrive");
    case AppTab::memory:
        return QStringLiteral("waveform.path.ecg");
    case AppTab::network:
        return QStringLiteral("point.3.connected.trianglepath.dotted");
    case AppTab::maintenance:
        return QStringLiteral("wrench.and.screwdriver");
    }
    return QStringLiteral("internaldrive");
}

void PanedTabView::keepCustomViewWhileModuleChanges() {
    customFollowsModule_ = false;
    if (shown_ && shown_->paneID && customModuleID_ && *shown_->paneID == *customModuleID_) {
        shown_->hasModule = false;
    }
}

void PanedTabView::update() {
    const auto id = paneID();
    const auto row = module();
    const bool isCustom = id && customModuleID_ && *id == *customModuleID_;
    const Shown shown{id, row.has_value() && (customFollowsModule_ || !isCustom)};
    if (shown_ && *shown_ == shown) {
        scaffold_->refresh();
        return;
    }
    shown_ = shown;
    QWidget* content = nullptr;
    if (isCustom && custom_) {
        content = custom_(row);
    } else if (!row) {
        content = new ScanPlaceholder(store_, restingSymbolName(tab_));
    } else {
        SignatureScanState* scan = row->id == "security" && signatureScan_ ? signatureScan_() : nullptr;
        content = new ModulePane(store_, windowState_, row->id, onOpenAccess_, reveal_, timers_, {}, nullptr, scan);
    }
    scaffold_->setContent(content);
    scaffold_->setFooter(row && !isCustom ? new ModuleFooter(store_, row->id, nullptr, reveal_) : nullptr);
    scaffold_->refresh();
}

} // namespace deruzev

#include "moc_PanedTabView.cpp"
