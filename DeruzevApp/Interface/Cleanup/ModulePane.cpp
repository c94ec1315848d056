#include "Interface/Cleanup/ModulePane.h"

#include "Interface/Cleanup/ModuleSummaryStrip.h"
#include "Interface/Cleanup/RowEnvironment.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Rows/ClamAVSection.h"
#include "Store/Sessions/ScanSession.h"

#include <QVBoxLayout>

namespace deruzev {

ModulePane::ModulePane(CleanerStore& store, WindowState& windowState, std::string moduleID,
                       std::function<void()> onOpenAccess, std::shared_ptr<FileReveal> reveal, Timers& timers,
                       GroupCardFactory makeCard, const Preferences* preferences, SignatureScanState* signatureScan,
                       QWidget* parent)
    : QWidget(parent), store_(store), windowState_(windowState), moduleID_(std::move(moduleID)),
      scroll_(new FocusScrollView(windowState)), strip_(new ModuleSummaryStrip(store, moduleID_, timers)),
      footnotes_(new ScanFootnotes(store, preferences, onOpenAccess, std::vector<std::string>{})) {
    list_ = new ModuleGroupsList(store, moduleID_, {}, false, focusedGroupID(), std::move(onOpenAccess),
                                 std::move(makeCard), timers);
    // The doors of the pane's item rows lead through the main window.
    new RowEnvironment(this, &windowState_, std::move(reveal));

    auto* content = new PageColumn;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(strip_);
    if (moduleID_ == "security") {
        signatureScan_ = new ClamAVSection(signatureScan);
        column->addWidget(signatureScan_);
    }
    column->addWidget(list_);
    column->addSpacing(4);
    column->addWidget(footnotes_);
    column->addStretch(1);
    scroll_->setContent(content);
    for (const auto& module : store.scan().modules()) {
        if (module.id == moduleID_) {
            scroll_->setAccessibleName(QString::fromStdString(module.title));
        }
    }
    scroll_->registerAnchor(moduleID_, content);
    auto registerCard = [this](const std::string& groupID, QWidget* card) {
        scroll_->registerAnchor(moduleID_ + "/" + groupID, card);
    };
    connect(list_, &ModuleGroupsList::cardMade, this, registerCard);
    auto ids = list_->actionableIDs();
    const auto notes = list_->noteIDs();
    ids.insert(ids.end(), notes.begin(), notes.end());
    for (const auto& groupID : ids) {
        registerCard(groupID, list_->card(groupID));
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    connect(&windowState_, &WindowState::focusChanged, this, [this] { list_->setFocusedGroupID(focusedGroupID()); });
}

std::optional<std::string> ModulePane::focusedGroupID() const {
    const auto& focus = windowState_.focus();
    if (!focus || !focus->moduleID || *focus->moduleID != moduleID_) {
        return std::nullopt;
    }
    return focus->groupID;
}

} // namespace deruzev

#include "moc_ModulePane.cpp"
