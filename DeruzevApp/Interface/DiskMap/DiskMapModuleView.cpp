#include "Interface/DiskMap/DiskMapModuleView.h"

#include "Interface/Design/Components.h"
#include "Interface/DiskMap/DiskMapPageParts.h"
#include "Store/DiskMap/DiskMapTexts.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QFileDialog>
#include <QScrollArea>
#include <QVBoxLayout>

namespace deruzev {
namespace {

QString diskMapBytes(std::int64_t count) { return qtText(duruzivoza::ByteCountText::numericFile(count)); }

bool isRest(const duruzivoza::DiskMapNode& node) {
    return node.kind().kindCase == duruzivoza::DiskMapNode::Kind::Case::rest;
}

} // namespace

DiskMapModuleView::DiskMapModuleView(CleanerStore::Module module, Parts parts, QWidget* parent)
    : QWidget(parent), module_(std::move(module)), parts_(std::move(parts)), timers_(parts_.timers.get()),
      handoverSearch_(std::make_unique<DiskMapHandoverSearch>()), scroll_(new QScrollArea),
      header_(new DiskMapPage::HeaderCard(timers_)), trail_(new DiskMapPage::Trail), mapRegion_(new QWidget),
      tiles_(new TreemapTiles(timers_, parts_.layoutRunner ? parts_.layoutRunner : TreemapTiles::workerRunner())),
      emptyMap_(new DiskMapPage::EmptyMap), selection_(new DiskMapPage::SelectionCard),
      trashNote_(new DiskMapPage::TrashNoteLine), footnotes_(new DiskMapPage::Footnotes(parts_.onOpenAccess, timers_)),
      actionBar_(new DiskMapPage::ActionBar([this] {
          if (model().isWalking()) {
              model().survey().stop();
          } else {
              startWalk();
          }
      })) {
    setObjectName(QStringLiteral("DiskMapModuleView"));

    // The page: scrolled only when it is taller than the room it has.
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    stack->addWidget(header_);
    stack->addWidget(trail_);
    auto* map = new QVBoxLayout(mapRegion_);
    map->setContentsMargins(0, 0, 0, 0);
    map->setSpacing(0);
    map->addWidget(tiles_);
    map->addWidget(emptyMap_);
    mapRegion_->setMinimumHeight(static_cast<int>(TreemapTiles::minimumHeight));
    mapRegion_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack->addWidget(mapRegion_, 1);
    stack->addWidget(selection_);
    stack->addWidget(trashNote_);
    stack->addWidget(footnotes_);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(page);
    page->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll_, 1);
    outer->addWidget(actionBar_);

    tiles_->onClick = [this](const duruzivoza::DiskMapNode& node) {
        if (node.isEnterable()) {
            model().enter(node);
        } else {
            model().select(node);
        }
    };
    tiles_->onUp = [this] {
        if (auto focused = model().focused(); focused && !focused->names.empty()) {
            model().jump(static_cast<int>(focused->names.size()) - 1);
        }
    };
    connect(emptyMap_->startButton(), &QAbstractButton::clicked, this, [this] { startWalk(); });
    connect(selection_->enterButton(), &QAbstractButton::clicked, this, [this] {
        if (auto node = model().selectedNode()) {
            model().enter(*node);
        }
    });
    connect(selection_->revealButton(), &QAbstractButton::clicked, this, [this] {
        if (auto node = model().selectedNode(); node && node->url() && parts_.reveal) {
            parts_.reveal(*node->url());
        }
    });
    connect(selection_->trashButton(), &QAbstractButton::clicked, this, [this] {
        if (auto node = model().selectedNode()) {
            model().trash(*node);
        }
    });
    connect(selection_->handoverButton(), &QAbstractButton::clicked, this, [this] {
        if (handover_ && parts_.onOpenGroup) {
            // A copy: opening the group may rebuild the tab, and this page with it.
            const DiskMapHandover target = *handover_;
            parts_.onOpenGroup(target.moduleID, target.groupID);
        }
    });

    DiskMapModel* model = parts_.model;
    connect(model, &DiskMapModel::rootsChanged, this, [this] { refreshHeader(); });
    connect(model, &DiskMapModel::rootIDChanged, this, [this] {
        refreshHeader();
        refreshTrail();
        refreshMap();
        if (isVisible()) {
            follow(); // a new root starts the reading afresh
        }
    });
    connect(model, &DiskMapModel::treeChanged, this, [this] {
        refreshHeader();
        refreshTrail();
        refreshMap();
        refreshSelection();
        refreshFootnotes();
        refreshActionBar();
        reportUnreadablePlaces();
    });
    connect(model, &DiskMapModel::isWalkingChanged, this, [this] {
        refreshHeader();
        refreshMap();
        refreshActionBar();
    });
    connect(model, &DiskMapModel::focusChanged, this, [this] {
        refreshTrail();
        refreshMap();
        refreshSelection();
    });
    connect(model, &DiskMapModel::selectedIDChanged, this, [this] {
        refreshMap();
        refreshSelection();
        readHandover();
    });
    connect(model, &DiskMapModel::trashedChanged, this, [this] {
        refreshMap();
        refreshSelection();
    });
    connect(model, &DiskMapModel::trashNoteChanged, this, [this] { refreshNote(); });
    connect(model, &DiskMapModel::isTrashingChanged, this, [this] { refreshSelection(); });
    if (parts_.store) {
        connect(&parts_.store->scan(), &ScanSession::modulesChanged, this, [this] { storeModulesChanged(); });
        connect(&parts_.store->volume(), &VolumeSession::availableBytesChanged, this, [this] { refreshHeader(); });
        for (const auto& row : parts_.store->scan().modules()) {
            moduleStates_.push_back(row.state);
        }
        for (const auto& row : parts_.store->scan().modules()) {
            if (row.id == module_.id) {
                module_ = row;
            }
        }
    }
    if (parts_.preferences) {
        connect(parts_.preferences, &Preferences::scansProtectedFoldersChanged, this, [this] { refreshMap(); });
    }

    // Every page offers the volumes mounted now; the current root and the
    // folders the user picked stay.
    model->refreshOfferedRoots();
    refreshAll();
    readHandover();
}

DiskMapModuleView::~DiskMapModuleView() {
    stopFollowing();
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
}

std::optional<std::filesystem::path> DiskMapModuleView::chooseFolderInDialog(QWidget* parent) {
    QFileDialog dialog(parent, localizedText("map.choose.message"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, localizedText("map.choose.prompt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen.toStdString());
}

bool DiskMapModuleView::showsTiles() const { return !tiles_->isHidden(); }

// Following the walk

void DiskMapModuleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* top = window(); top != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = top;
        watchedWindow_->installEventFilter(this);
    }
    follow();
}

void DiskMapModuleView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopFollowing();
}

bool DiskMapModuleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        if (!shouldPoll()) {
            stopFollowing();
        } else if (!isPolling()) {
            follow();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DiskMapModuleView::shouldPoll() const { return isVisible() && !window()->isMinimized(); }

void DiskMapModuleView::follow() {
    stopFollowing();
    if (!shouldPoll()) {
        return;
    }
    const bool entersProtectedFolders = parts_.preferences && parts_.preferences->scansProtectedFolders();
    // The model outlives the page: what the survey holds now (a walk that
    // ended while the page was away) decides, not what the model last read.
    model().read();
    if (model().startsOnAppearing(entersProtectedFolders)) {
        model().start(entersProtectedFolders);
    }
    poll();
}

void DiskMapModuleView::poll() {
    pollTimer_ = 0;
    if (!shouldPoll()) {
        return;
    }
    model().read();
    pollTimer_ = timers_.after(pollInterval, [this] { poll(); });
}

void DiskMapModuleView::stopFollowing() {
    timers_.cancel(pollTimer_);
    pollTimer_ = 0;
}

void DiskMapModuleView::startWalk() {
    model().start(parts_.preferences && parts_.preferences->scansProtectedFolders());
}

void DiskMapModuleView::chooseRoot() {
    const auto chosen = parts_.chooseFolder ? parts_.chooseFolder(this) : chooseFolderInDialog(this);
    if (chosen && !chosen->empty()) {
        model().adopt(*chosen);
    }
}

// The hand-over

void DiskMapModuleView::readHandover() {
    std::optional<std::filesystem::path> url;
    if (auto node = model().selectedNode()) {
        url = node->url();
    }
    std::vector<CleanerStore::Module> modules;
    if (parts_.store) {
        modules = parts_.store->scan().modules();
    }
    // The search is the page's own: its answers die with the page.
    handoverSearch_->request(url, std::move(modules), [this](std::optional<DiskMapHandover> found) {
        if (handover_ == found) {
            return;
        }
        handover_ = std::move(found);
        refreshSelection();
    });
}

void DiskMapModuleView::storeModulesChanged() {
    std::vector<ModuleState> states;
    for (const auto& row : parts_.store->scan().modules()) {
        states.push_back(row.state);
        if (row.id == module_.id) {
            module_ = row;
        }
    }
    refreshActionBar();
    if (states != moduleStates_) {
        moduleStates_ = std::move(states);
        readHandover();
    }
}

// Texts

std::optional<std::string> DiskMapModuleView::share(const duruzivoza::DiskMapNode& node) const {
    const auto focused = model().focused();
    if (!focused || focused->node.allocatedBytes() < 1) {
        return std::nullopt;
    }
    const double fraction =
        static_cast<double>(node.allocatedBytes()) / static_cast<double>(focused->node.allocatedBytes());
    const auto text = DiskMapTexts::percent(fraction);
    if (!text) {
        return std::nullopt;
    }
    return duruzivoza::L("map.share", *text);
}

std::string DiskMapModuleView::detail(const duruzivoza::DiskMapNode& node) const {
    std::vector<std::string> parts;
    if (auto url = node.url()) {
        parts.push_back(DiskMapTexts::displayPath(*url, model().home()));
    }
    if (auto part = share(node)) {
        parts.push_back(*part);
    }
    switch (node.kind().kindCase) {
    case duruzivoza::DiskMapNode::Kind::Case::package:
        parts.push_back(duruzivoza::L("map.kind.package"));
        break;
    case duruzivoza::DiskMapNode::Kind::Case::folded:
        parts.push_back(duruzivoza::L("map.kind.folded"));
        break;
    case duruzivoza::DiskMapNode::Kind::Case::rest:
        parts.push_back(duruzivoza::L("map.kind.rest.detail", node.kind().items));
        break;
    default:
        break;
    }
    std::string line;
    for (const auto& part : parts) {
        line += (line.empty() ? "" : " \u00B7 ") + part;
    }
    return line;
}

// The regions

void DiskMapModuleView::refreshAll() {
    refreshHeader();
    refreshTrail();
    refreshMap();
    refreshSelection();
    refreshNote();
    refreshFootnotes();
    refreshActionBar();
}

void DiskMapModuleView::refreshHeader() {
    const auto root = model().root();
    header_->setRoots(
        model().roots(), root, [this](const duruzivoza::DiskMapRoot& chosen) { model().select(chosen); },
        [this] { chooseRoot(); });
    const auto& tree = model().tree();
    if (model().isWalking()) {
        if (tree && tree->filesCounted > 0) {
            header_->countFiles(tree->filesCounted);
        } else {
            header_->setState(localizedText("map.state.walking"), false);
        }
    } else if (tree && !tree->isComplete) {
        header_->setState(localizedText("map.state.partial"), false);
    } else if (root) {
        header_->setState(qtText(DiskMapTexts::displayPath(root->url, model().home())), false);
    } else {
        header_->setState(std::nullopt, false);
    }
    if (tree) {
        header_->countTotal(tree->allocatedBytes(), localizedText(tree->isComplete ? "map.total" : "map.total.sofar"));
    } else {
        header_->setTotal(std::nullopt, {});
    }
    const auto available = parts_.store ? parts_.store->volume().availableBytes() : std::nullopt;
    header_->setFree(available ? std::optional<QString>(diskMapBytes(*available)) : std::nullopt);
}

void DiskMapModuleView::refreshTrail() {
    std::vector<QString> names;
    if (auto root = model().root()) {
        names.push_back(qtText(root->name));
    } else if (model().tree()) {
        names.push_back(qtText(model().tree()->root.name()));
    } else {
        names.emplace_back();
    }
    if (auto focused = model().focused()) {
        for (const auto& name : focused->names) {
            names.push_back(qtText(name));
        }
    }
    trail_->setCrumbs(names, [this](int depth) { model().jump(depth); });
}

void DiskMapModuleView::refreshMap() {
    const auto focused = model().focused();
    const bool hasTiles = focused && !focused->node.children().empty();
    if (hasTiles) {
        tiles_->setContent(focused->node.children(), focused->names);
        tiles_->setSelectedID(model().selectedID());
        tiles_->setTrashed(model().trashed());
        emptyMap_->hide();
        tiles_->show();
        return;
    }
    tiles_->hide();
    emptyMap_->show();
    if (model().isWalking()) {
        emptyMap_->setState(localizedText("map.state.walking"), QStringLiteral("square.grid.2x2"),
                            localizedText("map.state.idle.detail"), false, false);
    } else if (!model().tree()) {
        const auto root = model().root();
        const bool entersProtectedFolders = parts_.preferences && parts_.preferences->scansProtectedFolders();
        const bool gatedRootWaiting = root && root->isGated(model().home()) && !entersProtectedFolders;
        emptyMap_->setState(localizedText("map.state.idle"), QStringLiteral("square.grid.2x2"),
                            localizedText(gatedRootWaiting ? "map.state.gated.detail" : "map.state.idle.detail"), true,
                            model().canStart());
    } else {
        emptyMap_->setState(localizedText("map.empty.title"), QStringLiteral("square.dashed"),
                            localizedText("map.empty.body"), false, false);
    }
}

void DiskMapModuleView::refreshSelection() {
    const auto node = model().selectedNode();
    if (!node) {
        selection_->showNone();
        return;
    }
    DiskMapPage::SelectionCard::Actions actions;
    actions.enter = node->isEnterable();
    actions.reveal = node->hasURL() && static_cast<bool>(parts_.reveal);
    actions.trash = model().isTrashing() || model().canTrash(*node);
    actions.trashEnabled = !model().isTrashing();
    if (handover_) {
        actions.handover = std::make_pair(qtText(handover_->moduleTitle), qtText(handover_->itemTitle));
    } else {
        actions.notListed = node->hasURL();
    }
    const QString title =
        isRest(*node) ? qtText(duruzivoza::L("map.kind.rest", node->kind().items)) : qtText(node->name());
    selection_->showNode(title, qtText(detail(*node)), actions);
}

void DiskMapModuleView::refreshNote() { trashNote_->setNote(model().trashNote()); }

void DiskMapModuleView::reportUnreadablePlaces() {
    const auto& tree = model().tree();
    if (!parts_.store || !tree || !tree->isComplete) {
        return;
    }
    // What the walk could not read for want of access is the Access page's
    // to list, with its reason, as the footer names it.
    std::vector<duruzivoza::UnreadablePath> places;
    for (const auto& omission : tree->omissions) {
        if (omission.reason.reasonCase == duruzivoza::DiskMapOmission::Reason::Case::denied) {
            places.push_back({omission.url, tree->rootURL, omission.reason.errnoValue});
        }
    }
    if (!places.empty()) {
        parts_.store->scan().noteUnreadablePlaces(std::move(places));
    }
}

void DiskMapModuleView::refreshFootnotes() { footnotes_->setTree(model().tree(), model().home()); }

void DiskMapModuleView::refreshActionBar() {
    if (module_.state.kind() == ModuleState::Kind::scanning) {
        actionBar_->setCount(std::nullopt);
    } else {
        actionBar_->setCount(qtText(duruzivoza::L("ui.item_count", static_cast<std::int64_t>(module_.items.size()))));
    }
    if (model().isWalking()) {
        actionBar_->setButton(localizedText("map.action.stop"), true);
    } else if (!model().tree()) {
        actionBar_->setButton(localizedText("map.action.start"), model().canStart());
    } else {
        actionBar_->setButton(localizedText("map.action.again"), model().canStart());
    }
}

} // namespace deruzev

#include "moc_DiskMapModuleView.cpp"
