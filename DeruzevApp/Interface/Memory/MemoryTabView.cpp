#include "Interface/Memory/MemoryTabView.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Interface/Frame/FocusScrollView.h"
#include "Interface/Frame/PageColumn.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Memory/DockerMemoryCard.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/PurgeMemoryButton.h"
#include "Interface/Memory/PurgeStatusLine.h"
#include "Interface/Readings/StatusGrid.h"
#include "Interface/Rows/ModuleStateLine.h"
#include "Store/Memory/WorkerResults.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/AppTab.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace deruzev {
namespace {

TokenLabel* memoryLine(const QString& words, QFont font, const AppearanceColor& colour) {
    auto* label = new TokenLabel(words, colour);
    label->setFont(std::move(font));
    label->setWordWrap(true);
    // Names and error texts come from outside: never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// MemoryProcessList

MemoryProcessList::MemoryProcessList(CleanerStore& store, const CleanerStore::Module& module,
                                     std::function<void()> onOpenAccess, const MemoryTabParts& parts, QWidget* parent)
    : QWidget(parent), store_(store), module_(module), timers_(parts.timers.get()) {
    setObjectName(qtText(module.id));
    watch_ = new DockerMemoryWatch(parts.readDocker, timers_, this);
    workers_ = new WorkerResults(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new MonoLabel(localizedText("group.memory.processes"), QStringLiteral("memorychip"),
                                    Brand::secondaryLabel(), 1.4));
    header->addStretch(1);
    purgeButton_ = new PurgeMemoryButton(store_, false);
    header->addWidget(purgeButton_);
    column->addLayout(header);

    readings_ = memoryLine({}, Typography::monospaced(11.5), Brand::secondaryLabel());
    column->addWidget(readings_);
    purgeStatus_ = new PurgeStatusLine(store_, Typography::system(10.5));
    column->addWidget(purgeStatus_);

    stateLine_ = new ModuleStateLine(store_, module_, std::move(onOpenAccess));
    column->addWidget(stateLine_);
    card_ = new MemoryHolderCard(
        store_, [this] { refresh(); }, timers_, parts.settle);
    column->addWidget(card_);
    warning_ = memoryLine(localizedText("memory.process.warning"), Typography::system(10.5), Brand::secondaryLabel());
    column->addWidget(warning_);

    docker_ = new DockerMemoryCard(
        store_, [this] { watch_->load(); }, timers_);
    column->addWidget(docker_);
    error_ = memoryLine({}, Typography::system(10.5), Brand::failure());
    column->addWidget(error_);

    connect(watch_, &DockerMemoryWatch::memoryChanged, this, &MemoryProcessList::showDocker);
    connect(&store_.processes(), &ProcessControls::processErrorChanged, this, &MemoryProcessList::showError);
    setModule(module);
    land({});
    showDocker();
    showError();
    gate_ = new WatchesWhileVisible(
        this, [this] { start(); }, [this] { stop(); }, timers_);
}

MemoryProcessList::~MemoryProcessList() {
    gate_->finish();
    *alive_ = false;
    timers_.cancel(next_);
}

void MemoryProcessList::setModule(const CleanerStore::Module& module) {
    module_ = module;
    stateLine_->setModule(module_);
    const QString joined = readingsText();
    readings_->setText(joined);
    readings_->setHidden(joined.isEmpty());
}

QString MemoryProcessList::readingsText() const {
    QStringList titles;
    for (const auto& item : module_.items) {
        if (item.risk == duruzivoza::RiskTier::info) {
            titles.push_back(qtText(item.title));
        }
    }
    return titles.join(QStringLiteral(" \u00B7 "));
}

double MemoryProcessList::share(const duruzivoza::MemoryHolder& holder) const {
    return MemoryHolderRow::share(holder, holders_);
}

void MemoryProcessList::start() {
    if (watching_) {
        return;
    }
    watching_ = true;
    watch_->run();
    tick(++generation_);
}

void MemoryProcessList::stop() {
    watching_ = false;
    ++generation_;
    timers_.cancel(next_);
    next_ = 0;
    watch_->stop();
}

void MemoryProcessList::tick(std::uint64_t generation) {
    refresh();
    next_ = timers_.after(interval, [this, generation] {
        next_ = 0;
        if (watching_ && generation == generation_) {
            tick(generation);
        }
    });
}

void MemoryProcessList::refresh() {
    // One read at a time: a tick that finds one on its way is skipped.
    if (reading_ || !watching_) {
        return;
    }
    reading_ = true;
    ++readsAsked_;
    std::weak_ptr<bool> alive = alive_;
    // The store reads the process table on its worker; a failure lands in
    // its process error and gives an empty list.
    store_.processes().heaviestHolders(holderLimit, [this, alive](std::vector<duruzivoza::MemoryHolder> holders) {
        if (alive.expired()) {
            return;
        }
        reading_ = false;
        if (watching_) {
            land(std::move(holders));
        }
    });
}

void MemoryProcessList::land(std::vector<duruzivoza::MemoryHolder> holders) {
    holders_ = std::move(holders);
    const bool empty = holders_.empty();
    stateLine_->setHidden(!empty);
    card_->setHidden(empty);
    warning_->setHidden(empty);
    card_->setHolders(holders_);
    findContainerHolder();
}

void MemoryProcessList::findContainerHolder() {
    std::vector<duruzivoza::MemoryHolder> candidates;
    for (const auto& holder : holders_) {
        if (holder.bundlePath || holder.runsContainerEngine) {
            candidates.push_back(holder);
        }
    }
    if (candidates.empty()) {
        containerHolder_.reset();
        showDocker();
        return;
    }
    // Whether a bundle is the engine's application is a file read: off this thread.
    workers_->run<std::optional<duruzivoza::MemoryHolder>>(
        [candidates]() -> std::optional<duruzivoza::MemoryHolder> {
            for (const auto& holder : candidates) {
                if (holder.isDocker()) {
                    return holder;
                }
            }
            return std::nullopt;
        },
        [this](std::optional<duruzivoza::MemoryHolder> found) {
            // Only a holder still listed counts.
            if (found) {
                const auto listed = std::find_if(holders_.begin(), holders_.end(),
                                                 [&](const auto& holder) { return holder.id == found->id; });
                found = listed == holders_.end() ? std::nullopt : std::optional(*listed);
            }
            containerHolder_ = std::move(found);
            showDocker();
        });
}

void MemoryProcessList::showDocker() {
    const auto& memory = watch_->memory();
    docker_->setHidden(!memory);
    if (memory) {
        docker_->setReading(*memory, containerHolder_);
    }
}

void MemoryProcessList::showError() {
    const auto& error = store_.processes().processError();
    error_->setText(error ? qtText(*error) : QString());
    error_->setHidden(!error);
}

// MemoryTabView

MemoryTabView::MemoryTabView(CleanerStore& store, WindowState& windowState, std::function<void()> onOpenAccess,
                             GroupCardsMaker makeGroupCards, ActivityClock clock, MemoryTabParts parts, QWidget* parent)
    : QWidget(parent), store_(store), windowState_(windowState), onOpenAccess_(std::move(onOpenAccess)),
      makeGroupCards_(std::move(makeGroupCards)), parts_(std::move(parts)) {
    scroll_ = new FocusScrollView(windowState_);
    scroll_->setAccessibleName(qtText(AppTabs::title(AppTab::memory)));
    auto* page = new PageColumn;
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(26);
    grid_ = nullptr;
    if (parts_.gauges) {
        grid_ = new StatusGrid(*parts_.gauges, store_, parts_.readFacts, parts_.timers.get());
        column_->addWidget(grid_);
    }
    column_->addStretch(1);
    scroll_->setContent(page);
    auto* store_ptr = &store_;
    scaffold_ = new TabScaffold(
        store_, AppTab::memory, [store_ptr] { return store_ptr->scan().modules(AppTab::memory); }, {}, nullptr, scroll_,
        nullptr, clock);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &MemoryTabView::sync);
    sync();
}

ModuleBlock* MemoryTabView::block(const std::string& moduleID) const {
    const auto found = blocks_.find(moduleID);
    return found == blocks_.end() ? nullptr : found->second;
}

void MemoryTabView::sync() {
    const auto modules = store_.scan().modules(AppTab::memory);
    const auto& focus = windowState_.focus();
    std::vector<QWidget*> order;
    bool hasMemory = false;
    for (const auto& module : modules) {
        if (module.id == "memory") {
            hasMemory = true;
            if (list_ == nullptr) {
                list_ = new MemoryProcessList(store_, module, onOpenAccess_, parts_);
                scroll_->registerAnchor(module.id, list_);
            } else {
                list_->setModule(module);
            }
            order.push_back(list_);
            continue;
        }
        std::optional<std::string> focused;
        if (focus && focus->moduleID == module.id) {
            focused = focus->groupID;
        }
        auto found = blocks_.find(module.id);
        if (found == blocks_.end()) {
            auto* made = new ModuleBlock(store_, module, focused, makeGroupCards_, tint(AppTab::memory), parts_.timers);
            found = blocks_.emplace(module.id, made).first;
            scroll_->registerAnchor(module.id, made);
        } else if (focused) {
            found->second->setFocusedGroupID(focused);
        }
        order.push_back(found->second);
    }
    if (!hasMemory && list_ != nullptr) {
        delete list_;
        list_ = nullptr;
    }
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (std::find(order.begin(), order.end(), it->second) == order.end()) {
            delete it->second;
            it = blocks_.erase(it);
        } else {
            ++it;
        }
    }
    if (modules.empty() && placeholder_ == nullptr) {
        placeholder_ = new ScanPlaceholder(store_, QStringLiteral("waveform.path.ecg"));
    } else if (!modules.empty() && placeholder_ != nullptr) {
        delete placeholder_;
        placeholder_ = nullptr;
    }
    if (placeholder_) {
        // There is one only while there are no modules: it is the column's
        // only entry.
        order = {placeholder_};
    }
    // After the status grid when there is one.
    const int first = grid_ ? 1 : 0;
    for (std::size_t index = 0; index < order.size(); ++index) {
        const int at = static_cast<int>(index) + first;
        if (column_->indexOf(order[index]) != at) {
            column_->removeWidget(order[index]);
            column_->insertWidget(at, order[index]);
        }
    }
}

} // namespace deruzev

#include "moc_MemoryTabView.cpp"
