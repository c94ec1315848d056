#include "Interface/Applications/LeftoversDetail.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/PageColumn.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Store/Applications/UninstallerChoice.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

LeftoversDetail::LeftoversDetail(CleanerStore& store, ModuleGroupsList::Groups groups,
                                 std::function<void()> onOpenAccess, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers), groups_(std::move(groups)),
      onOpenAccess_(std::move(onOpenAccess)), column_(new PageColumn) {
    if (!groups_) {
        groups_ = [this](const CleanerStore::Module& module) {
            return UninstallerChoice::leftoversAndNotes(store_, module);
        };
    }
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    auto* title = new TokenLabel(localizedText("uninstall.leftovers.title"), Brand::label());
    title->setFont(Typography::system(15, QFont::DemiBold));
    auto* explanation = new TokenLabel(localizedText("uninstall.leftovers.detail"), Brand::secondaryLabel());
    explanation->setFont(Typography::system(12));
    explanation->setWordWrap(true);
    heading->addWidget(title);
    heading->addWidget(explanation);
    column->addLayout(heading);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column_);
    scroll->setAccessibleName(title->text());

    bar_ = new CleanupBar({}, {}, CleanupBar::Verb::clean, false, [this] { plan(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    outer->addWidget(bar_);

    connect(&store_.scan(), &ScanSession::modulesChanged, this, &LeftoversDetail::refresh);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &LeftoversDetail::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &LeftoversDetail::refresh);
    connect(&store_.volume(), &VolumeSession::displayedVolumeURLChanged, this, &LeftoversDetail::refresh);
    refresh();
}

std::vector<duruzivoza::CleanupItem> LeftoversDetail::leftoverItems(const std::vector<CleanerStore::Group>& groups) {
    std::vector<duruzivoza::CleanupItem> items;
    for (const auto& group : groups) {
        if (group.id == duruzivoza::UninstallGroup::leftovers) {
            items.insert(items.end(), group.items.begin(), group.items.end());
        }
    }
    return items;
}

std::optional<CleanerStore::Module> LeftoversDetail::module() const {
    for (const auto& module : store_.scan().modules()) {
        if (module.id == moduleID) {
            return module;
        }
    }
    return std::nullopt;
}

std::vector<duruzivoza::CleanupItem> LeftoversDetail::items() const {
    const auto current = module();
    return current ? leftoverItems(groups_(*current)) : std::vector<duruzivoza::CleanupItem>{};
}

void LeftoversDetail::refresh() {
    const auto current = module();
    if (current && !list_) {
        list_ = new ModuleGroupsList(store_, moduleID, groups_, true, std::nullopt, onOpenAccess_, {}, timers_);
        auto* column = static_cast<QVBoxLayout*>(column_->layout());
        column->insertWidget(1, list_);
    } else if (!current && list_) {
        delete list_;
        list_ = nullptr;
    }
    const auto shown = items();
    const bool isEnabled =
        current && current->state.kind() == ModuleState::Kind::ready && !store_.cleanup().cleanupPhase().isRunning();
    bar_->setState(SelectionCount{store_.figures().selectedCount(shown), static_cast<int>(shown.size())},
                   store_.figures().cleanupPromise(shown), CleanupBar::Verb::clean, isEnabled);
}

void LeftoversDetail::plan() {
    auto shown = items();
    if (!shown.empty()) {
        store_.cleanup().plan(std::move(shown));
    }
}

} // namespace deruzev

#include "moc_LeftoversDetail.cpp"
