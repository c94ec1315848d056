#include "Interface/Cleanup/CleanupTabView.h"

#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupDetailRoute.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Cleanup/RowEnvironment.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

CleanupTabView::CleanupTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                               ActivityClock clock, Timers& timers, std::shared_ptr<FileReveal> reveal,
                               const Preferences* preferences, QWidget* parent)
    : QWidget(parent), store_(store), windowState_(windowState), onOpenAccess_(std::move(onOpenAccess)),
      timers_(timers), preferences_(preferences),
      route_(new GroupDetailRoute([this](const GroupReference& reference) { toggle(reference); }, this)) {
    // Every card inside the tab finds the route and opens the panel through it.
    GroupDetailRoute::install(this, route_);
    // The doors of its item rows lead through the main window.
    new RowEnvironment(this, &windowState_, std::move(reveal));
    bar_ = new CleanupBar({}, {}, CleanupBar::Verb::clean, false,
                          [this] { store_.cleanup().planCleanup(store_.scan().modules(AppTab::cleanup)); });
    scaffold_ = new TabScaffold(
        store_, AppTab::cleanup, [this] { return tabModules(); }, {}, nullptr, new QWidget, bar_, std::move(clock));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold_);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &CleanupTabView::update);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &CleanupTabView::update);
    connect(&store_.selection(), &SelectionSession::unlockedItemIDsChanged, this, &CleanupTabView::update);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &CleanupTabView::update);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &CleanupTabView::update);
    connect(&store_.scan(), &ScanSession::isScanningChanged, this, &CleanupTabView::update);
    // A rescan hands the shown group's new items to the detail.
    connect(&store_.scan(), &ScanSession::modulesChanged, this, [this] {
        auto* shownDetail = layout_ ? qobject_cast<GroupDetail*>(layout_->detailContent()) : nullptr;
        const auto shown = shownGroup();
        if (shownDetail && shown && builtFor_ == detail_) {
            shownDetail->setGroup(shown->first, shown->second);
        }
    });
    connect(&windowState_, &WindowState::focusChanged, this, [this] {
        for (auto& [id, block] : blocks_) {
            block->setFocusedGroupID(focusedGroupID(id));
        }
        adoptFocus();
    });
    update();
    adoptFocus();
}

double CleanupTabView::detailWidth(double width) {
    return std::max(width * 0.5, width - columnWidth - SideDetailLayout::gap);
}

std::vector<CleanerStore::Module> CleanupTabView::tabModules() const { return store_.scan().modules(AppTab::cleanup); }

std::optional<std::pair<CleanerStore::Module, CleanerStore::Group>> CleanupTabView::shownGroup() const {
    if (!detail_) {
        return std::nullopt;
    }
    for (const auto& module : tabModules()) {
        if (module.id != detail_->moduleID) {
            continue;
        }
        for (auto& group : store_.figures().groups(module)) {
            if (group.id == detail_->groupID) {
                return std::make_pair(module, std::move(group));
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void CleanupTabView::toggle(const Reference& reference) {
    setDetail(detail_ == reference ? std::nullopt : std::optional<Reference>(reference));
}

void CleanupTabView::closeDetail() { setDetail(std::nullopt); }

std::vector<ModuleBlock*> CleanupTabView::blocks() const {
    std::vector<ModuleBlock*> ordered;
    for (const auto& id : blockOrder_) {
        ordered.push_back(blocks_.at(id));
    }
    return ordered;
}

ModuleBlock* CleanupTabView::block(const std::string& moduleID) const {
    const auto found = blocks_.find(moduleID);
    return found == blocks_.end() ? nullptr : found->second;
}

std::optional<std::string> CleanupTabView::focusedGroupID(const std::string& moduleID) const {
    const auto& focus = windowState_.focus();
    if (focus && focus->moduleID == moduleID) {
        return focus->groupID;
    }
    return std::nullopt;
}

void CleanupTabView::update() {
    const auto modules = tabModules();
    if (modules.empty()) {
        if (qobject_cast<ScanPlaceholder*>(scaffold_->content()) == nullptr) {
            layout_ = nullptr;
            scroll_ = nullptr;
            list_ = nullptr;
            listLayout_ = nullptr;
            footnotes_ = nullptr;
            blocks_.clear();
            blockOrder_.clear();
            scaffold_->setContent(new ScanPlaceholder(store_, QStringLiteral("sparkles")));
        }
    } else {
        if (layout_ == nullptr) {
            buildGroupsView();
        }
        syncBlocks();
    }
    const bool anyReady = std::any_of(modules.begin(), modules.end(), [](const CleanerStore::Module& module) {
        return module.state.kind() == ModuleState::Kind::ready;
    });
    bar_->setState(store_.figures().selectionCount(modules), store_.figures().cleanupPromise(modules),
                   CleanupBar::Verb::clean, !store_.cleanup().cleanupPhase().isRunning() && anyReady);
    followDetail();
}

void CleanupTabView::buildGroupsView() {
    scroll_ = new FocusScrollView(windowState_);
    scroll_->setAccessibleName(QString::fromStdString(AppTabs::title(AppTab::cleanup)));
    list_ = new PageColumn;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(24, 24, 24, 24);
    listLayout_->setSpacing(26);
    footnotes_ = new ScanFootnotes(store_, preferences_, onOpenAccess_, AppTabs::moduleIDs(AppTab::cleanup));
    listLayout_->addWidget(footnotes_);
    listLayout_->addStretch(1);
    scroll_->setContent(list_);
    onBackgroundTap(list_, [this] { closeDetail(); });
    onBackgroundTap(scroll_->viewport(), [this] { closeDetail(); });
    layout_ = new SideDetailLayout(
        false, &CleanupTabView::detailWidth, 24, [this] { closeDetail(); }, scroll_,
        [this]() -> QWidget* {
            const auto shown = shownGroup();
            builtFor_ = detail_;
            if (!shown) {
                return nullptr;
            }
            auto* detail = new GroupDetail(store_, shown->first, shown->second, timers_);
            connect(detail, &GroupDetail::closeRequested, this, &CleanupTabView::closeDetail);
            return detail;
        },
        timers_);
    scaffold_->setContent(layout_);
}

void CleanupTabView::syncBlocks() {
    const auto modules = tabModules();
    std::vector<std::string> order;
    for (const auto& module : modules) {
        order.push_back(module.id);
        if (blocks_.contains(module.id)) {
            continue;
        }
        auto* made = new ModuleBlock(store_, module, focusedGroupID(module.id),
                                     ModuleGroupsList::forModuleBlocks(store_, onOpenAccess_, timers_),
                                     tint(AppTab::cleanup), timers_);
        blocks_[module.id] = made;
        scroll_->registerAnchor(module.id, made);
        auto* list = qobject_cast<ModuleGroupsList*>(made->groupCards());
        const std::string moduleID = module.id;
        connect(list, &ModuleGroupsList::cardMade, this, [this, moduleID](const std::string& groupID, QWidget* card) {
            if (scroll_) {
                scroll_->registerAnchor(moduleID + "/" + groupID, card);
            }
        });
        auto ids = list->actionableIDs();
        const auto notes = list->noteIDs();
        ids.insert(ids.end(), notes.begin(), notes.end());
        for (const auto& groupID : ids) {
            scroll_->registerAnchor(moduleID + "/" + groupID, list->card(groupID));
        }
    }
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            delete it->second;
            it = blocks_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto* made = blocks_.at(order[i]);
        if (listLayout_->indexOf(made) != static_cast<int>(i)) {
            listLayout_->removeWidget(made);
            listLayout_->insertWidget(static_cast<int>(i), made);
        }
    }
    blockOrder_ = order;
}

void CleanupTabView::adoptFocus() {
    const auto& focus = windowState_.focus();
    if (!focus || !focus->moduleID || !focus->groupID) {
        return;
    }
    const auto modules = tabModules();
    const bool ours = std::any_of(modules.begin(), modules.end(),
                                  [&](const CleanerStore::Module& module) { return module.id == *focus->moduleID; });
    if (ours) {
        setDetail(Reference{*focus->moduleID, *focus->groupID});
    }
}

void CleanupTabView::setDetail(std::optional<Reference> reference) {
    detail_ = std::move(reference);
    // A reference chosen now counts from here: it closes nothing by being absent.
    wasShown_ = false;
    followDetail();
}

void CleanupTabView::followDetail() {
    const bool isShown = shownGroup().has_value();
    if (wasShown_ && !isShown) {
        detail_.reset();
    }
    wasShown_ = isShown;
    if (layout_ == nullptr) {
        return;
    }
    route_->setShown(isShown ? detail_ : std::nullopt);
    if (isShown && layout_->isOpen() && builtFor_ != detail_) {
        layout_->reloadDetail();
    }
    layout_->setOpen(isShown);
    if (list_) {
        list_->update();
    }
}

void CleanupTabView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && detail_) {
        closeDetail();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace deruzev

#include "moc_CleanupTabView.cpp"
