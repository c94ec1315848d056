#include "Store/Applications/ApplicationQuitRun.h"

#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"

#include <algorithm>

namespace deruzev {

ApplicationQuitRun::ApplicationQuitRun(CleanerStore& store, std::vector<std::filesystem::path> bundles, bool force,
                                       FreshItems freshItems, Remeasure remeasure)
    : QObject(&store), store_(store), bundles_(std::move(bundles)), force_(force), freshItems_(std::move(freshItems)),
      remeasure_(remeasure), quit_(quitterOf(store.parts())), worker_(std::make_unique<WorkerThreads>(1)) {
    EventWake::attach(wake_, mailbox_, this);
}

ApplicationQuitRun::~ApplicationQuitRun() {
    // A run cut off with its store ends its wait at once.
    stop_.request_stop();
    worker_.reset();
    mailbox_->close();
}

ApplicationQuitRun::Quit ApplicationQuitRun::quitterOf(const CleanerStore::Parts& parts) {
    if (parts.quitApplication) {
        return parts.quitApplication;
    }
    // A store without a quitter quits nothing.
    return [](const std::filesystem::path& bundle, bool, std::stop_token) {
        return Outcome::notPermitted(ApplicationQuitter::displayName(bundle));
    };
}

std::function<bool(const std::filesystem::path&)> ApplicationQuitRun::askabilityOf(const CleanerStore::Parts& parts) {
    if (parts.canAskToClose) {
        return parts.canAskToClose;
    }
    return [](const std::filesystem::path&) { return false; };
}

ApplicationQuitRun* ApplicationQuitRun::start(CleanerStore& store, std::vector<std::filesystem::path> bundles,
                                              bool force, FreshItems freshItems, Remeasure remeasure) {
    auto* run = new ApplicationQuitRun(store, std::move(bundles), force, std::move(freshItems), remeasure);
    run->quitNext(0);
    return run;
}

ApplicationQuitRun* ApplicationQuitRun::running(const CleanerStore& store, const std::filesystem::path& bundle) {
    for (auto* run : store.findChildren<ApplicationQuitRun*>(Qt::FindDirectChildrenOnly)) {
        if (!run->ended_ && std::ranges::find(run->bundles_, bundle) != run->bundles_.end()) {
            return run;
        }
    }
    return nullptr;
}

void ApplicationQuitRun::quitNext(std::size_t index) {
    if (index >= bundles_.size()) {
        hasQuit_ = true;
        emit quitEnded(failures_);
        if (failures_.empty() || remeasure_ == Remeasure::always) {
            remeasure();
        } else {
            end();
        }
        return;
    }
    worker_->run([this, index, bundle = bundles_[index], quit = quit_, force = force_, stop = stop_.get_token(),
                  mailbox = mailbox_] {
        auto outcome = quit(bundle, force, stop);
        mailbox->post([this, index, bundle, outcome = std::move(outcome)]() mutable {
            if (outcome.kind != Outcome::Kind::quit) {
                failures_[bundle.string()] = std::move(outcome);
            }
            quitNext(index + 1);
        });
    });
}

void ApplicationQuitRun::remeasure() {
    store_.scan().remeasureAndWait(moduleID, {}, [this] { end(); });
}

void ApplicationQuitRun::end() {
    bool planned = false;
    if (freshItems_ && failures_.empty()) {
        for (const auto& module : store_.scan().modules()) {
            if (module.id != moduleID) {
                continue;
            }
            auto items = freshItems_(store_, module);
            // After a quit a review opens only over something chosen.
            if (!items.empty() && store_.figures().selectedCount(items) > 0 &&
                !store_.cleanup().cleanupPhase().isRunning()) {
                store_.cleanup().plan(std::move(items));
                planned = true;
            }
            break;
        }
    }
    ended_ = true;
    emit finished(planned);
    deleteLater();
}

} // namespace deruzev

#include "moc_ApplicationQuitRun.cpp"
