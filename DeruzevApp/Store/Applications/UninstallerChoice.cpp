#include "Store/Applications/UninstallerChoice.h"

#include "Modules/Uninstaller/UninstallTargetIdentity.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Platform/ProcessEnvironment.h"
#include "Services/Processes/RunningPrograms.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Applications/UninstallTargets.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/Preferences.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace deruzev {
namespace fs = std::filesystem;

UninstallerChoice::UninstallerChoice(CleanerStore& store, Preferences& preferences, InstalledApplicationIndex& index,
                                     InstalledApplicationIndex::OwnApplication own, QObject* parent)
    : QObject(parent), store_(store), preferences_(preferences), index_(index), seenInstalled_(installedPaths()),
      seenFirstTarget_(firstTarget()), sandbox_(duruzivoza::LinuxApplicationProcesses::procReader("/proc")),
      own_(std::move(own)) {
    connect(&index_, &InstalledApplicationIndex::applicationsChanged, this, &UninstallerChoice::schedule);
    connect(&preferences_, &Preferences::uninstallTargetsChanged, this, &UninstallerChoice::schedule);
}

std::optional<fs::path> UninstallerChoice::firstTarget() const {
    const auto& targets = preferences_.uninstallTargets();
    return targets.empty() ? std::nullopt : std::optional<fs::path>(targets.front());
}

void UninstallerChoice::setSelection(std::optional<UninstallerRow> row) {
    if (row == selection_) {
        return;
    }
    selection_ = std::move(row);
    emit selectionChanged();
    schedule();
}

void UninstallerChoice::setBatch(std::vector<fs::path> batch) {
    if (batch == batch_) {
        return;
    }
    batch_ = std::move(batch);
    emit batchChanged();
    schedule();
}

void UninstallerChoice::chooseBundle(const fs::path& bundle) {
    setSelection(UninstallerRow::application(bundle.string()));
}

void UninstallerChoice::appeared() {
    if (!selection_) {
        if (const auto first = firstTarget(); first && !isOwnEntry(*first)) {
            setSelection(UninstallerRow::application(first->string()));
        }
    }
}

void UninstallerChoice::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &UninstallerChoice::react, Qt::QueuedConnection);
}

void UninstallerChoice::react() {
    scheduled_ = false;
    forgetRunningIfTargetChanged();
    if (selection_ != seenSelection_) {
        seenSelection_ = selection_;
        selectionReaction();
    }
    if (batch_ != seenBatch_) {
        seenBatch_ = batch_;
        batchReaction();
    }
    if (auto installed = installedPaths(); installed != seenInstalled_) {
        seenInstalled_ = std::move(installed);
        if (batch_.size() > 1) {
            chooseBatch();
        } else if (selection_ && !selection_->isLeftovers()) {
            choose(selection_->path);
        }
    }
}

void UninstallerChoice::forgetRunningIfTargetChanged() {
    if (const auto first = firstTarget(); first != seenFirstTarget_) {
        seenFirstTarget_ = first;
        if (chosenIsRunning_) {
            chosenIsRunning_.reset();
            emit chosenIsRunningChanged();
        }
    }
}

void UninstallerChoice::selectionReaction() {
    if (!selection_ || selection_->isLeftovers()) {
        return;
    }
    if (batch_.size() < 2) {
        choose(selection_->path);
        return;
    }
    // A batch is shown: the new row goes into it, or out when it is there.
    auto batch = batch_;
    const auto before = batch.size();
    std::erase_if(batch, [&](const fs::path& member) { return member.string() == selection_->path; });
    if (batch.size() == before) {
        batch.push_back(selection_->path);
    }
    setBatch(std::move(batch));
}

void UninstallerChoice::batchReaction() {
    if (batch_.size() > 1) {
        chooseBatch();
        return;
    }
    if (batch_.size() == 1) {
        const auto only = UninstallerRow::application(batch_.front().string());
        if (selection_ != only) {
            // The selection's own reaction chooses it.
            setSelection(only);
            return;
        }
    }
    if (selection_ && !selection_->isLeftovers()) {
        choose(selection_->path);
    }
}

void UninstallerChoice::choose(const fs::path& application) {
    // This program never uninstalls itself, whatever was stored before.
    if (isOwnEntry(application)) {
        return;
    }
    UninstallTargets::choose(application, preferences_, store_, identify());
}

void UninstallerChoice::chooseBatch() {
    auto batch = batch_;
    std::erase_if(batch, [this](const fs::path& member) { return isOwnEntry(member); });
    UninstallTargets::choose(batch, preferences_, store_, identify());
}

bool UninstallerChoice::isOwnEntry(const fs::path& path) const {
    return path.extension() == ".desktop" && !own_.desktopID.empty() && path.stem() == own_.desktopID;
}

Preferences::Identify UninstallerChoice::identify() const {
    Preferences::Identify identify;
    identify.installed = [index = &index_](const fs::path& entry) {
        const auto application = index->linuxApplication(entry);
        return application ? application->remembered() : std::vector<std::string>{};
    };
    identify.trashed = [log = store_.parts().removalLog, home = store_.parts().homeDirectory](const fs::path& entry) {
        if (!log || home.empty()) {
            return std::vector<std::string>{};
        }
        const duruzivoza::XdgLocations locations(home, "/", duruzivoza::ProcessEnvironment::current());
        return duruzivoza::UninstallTargetIdentity::fromTrashedEntry(entry, *log, locations, [](const fs::path& path) {
            std::error_code error;
            return fs::exists(fs::symlink_status(path, error));
        });
    };
    return identify;
}

bool UninstallerChoice::isRunning(const fs::path& target, const std::vector<duruzivoza::RunningProcess>& processes,
                                  std::int32_t ownPID) const {
    const auto application = index_.linuxApplication(target);
    if (!application) {
        return false; // gone: nothing of it can run
    }
    // Alone, as the uninstaller's row counts it: whatever runs one of its
    // package's files holds the package.
    const auto members =
        duruzivoza::LinuxApplicationProcesses::of(*application, processes, sandbox_, index_.packageFiles());
    if (std::any_of(members.begin(), members.end(),
                    [&](const duruzivoza::RunningProcess& process) { return process.pid != ownPID; })) {
        return true;
    }
    // A package's program is read as the uninstaller reads it for the row
    // and the removal checks it again: running, or not known not to run.
    if (application->kind == duruzivoza::LinuxApplicationKind::package && !application->program.empty()) {
        auto others = processes;
        std::erase_if(others, [&](const duruzivoza::RunningProcess& process) { return process.pid == ownPID; });
        return duruzivoza::RunningPrograms::status(application->program, others).kind() !=
               duruzivoza::RunningStatus::Kind::notRunning;
    }
    return false;
}

void UninstallerChoice::rereadIfRunningChanged(const std::vector<duruzivoza::RunningProcess>& processes,
                                               std::int32_t ownPID) {
    // A list may arrive before the reaction to a new first target ran: what
    // was seen of the previous target says nothing about this one.
    forgetRunningIfTargetChanged();
    const auto first = firstTarget();
    if (!first) {
        return;
    }
    const bool running = isRunning(*first, processes, ownPID);
    if (chosenIsRunning_ && *chosenIsRunning_ != running) {
        // Started or quit since the last look.
        remeasureLater();
    }
    if (chosenIsRunning_ != running) {
        chosenIsRunning_ = running;
        emit chosenIsRunningChanged();
    }
}

void UninstallerChoice::remeasureLater() {
    QMetaObject::invokeMethod(
        &store_,
        [store = QPointer<CleanerStore>(&store_)] {
            if (store) {
                store->scan().remeasure(UninstallTargets::moduleID);
            }
        },
        Qt::QueuedConnection);
}

std::vector<std::string> UninstallerChoice::installedPaths() const {
    std::vector<std::string> paths;
    for (const auto& bundle : index_.applications()) {
        paths.push_back(bundle.url.string());
    }
    return paths;
}

const CleanerStore::Module* UninstallerChoice::module() const {
    const auto& modules = store_.scan().modules();
    const auto found = std::find_if(modules.begin(), modules.end(), [](const CleanerStore::Module& row) {
        return row.id == UninstallTargets::moduleID;
    });
    return found == modules.end() ? nullptr : &*found;
}

std::vector<CleanerStore::Group> UninstallerChoice::leftoverGroups() const {
    const auto* row = module();
    if (row == nullptr || row->state.kind() != ModuleState::Kind::ready) {
        return {};
    }
    return leftoversAndNotes(store_, *row);
}

std::vector<CleanerStore::Group> UninstallerChoice::leftoversAndNotes(const CleanerStore& store,
                                                                      const CleanerStore::Module& module) {
    std::vector<CleanerStore::Group> kept;
    for (auto& group : store.figures().groups(module)) {
        if (group.id == duruzivoza::UninstallGroup::leftovers || group.id == duruzivoza::UninstallGroup::notes) {
            kept.push_back(std::move(group));
        }
    }
    return kept;
}

std::optional<std::string> UninstallerChoice::leftoverCaption() const {
    for (const auto& group : leftoverGroups()) {
        if (group.id == duruzivoza::UninstallGroup::leftovers) {
            return duruzivoza::L("ui.items_and_bytes", formatted(group.totalBytes),
                                 static_cast<std::int64_t>(group.items.size()));
        }
    }
    return std::nullopt;
}

UninstallerChoice::Detail UninstallerChoice::detail() const {
    if (batch_.size() >= 2) {
        return Detail::batch;
    }
    if (!selection_) {
        return Detail::pick;
    }
    return selection_->isLeftovers() ? Detail::leftovers : Detail::application;
}

const CleanerStore::Module* UninstallerChoice::moduleForSelection() const {
    const auto first = firstTarget();
    if (!first || !selection_ || selection_->isLeftovers() || first->string() != selection_->path) {
        return nullptr;
    }
    return module();
}

} // namespace deruzev

#include "moc_UninstallerChoice.cpp"
