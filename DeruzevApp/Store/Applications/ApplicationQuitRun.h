#pragma once

#include "Model/CleanupItem.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/CleanerStore.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace deruzev {

// One quit run of the uninstaller's details: quits the given bundles one
// after another (each on a worker, through the store's quitter), reads the
// uninstaller module again once they are done, and then, when it was asked to
// and every bundle quit, plans the fresh reading's items if any of them is
// selected. A run belongs to the store, never to the view that started it: it
// goes on when the view goes away and deletes itself at its end.
class EventWake;
class MainThreadMailbox;
class WorkerThreads;

class ApplicationQuitRun : public QObject {
    Q_OBJECT

public:
    using Outcome = ApplicationQuitter::Outcome;
    using Quit = std::function<Outcome(const std::filesystem::path& bundle, bool force, std::stop_token stop)>;
    // Bundle path to the outcome of every bundle that did not quit.
    using Failures = std::map<std::string, Outcome>;
    // The items to plan, taken from the module as the store holds it after
    // the re-measurement.
    using FreshItems =
        std::function<std::vector<duruzivoza::CleanupItem>(const CleanerStore&, const CleanerStore::Module&)>;

    static constexpr const char* moduleID = "uninstaller";

    ~ApplicationQuitRun() override;

    // The store's quitter: the one of its parts, else one that quits
    // nothing and answers that quitting was not permitted.
    static Quit quitterOf(const CleanerStore::Parts& parts);
    // Whether the store's quitter asks an application first: the one of its
    // parts, else never.
    static std::function<bool(const std::filesystem::path&)> askabilityOf(const CleanerStore::Parts& parts);

    // Whether the module is read again after a bundle did not quit (a batch
    // learns who still runs) or only after every bundle quit.
    enum class Remeasure { always, afterSuccess };

    // Starts a run over `bundles`; `freshItems` empty plans nothing.
    static ApplicationQuitRun* start(CleanerStore& store, std::vector<std::filesystem::path> bundles, bool force,
                                     FreshItems freshItems, Remeasure remeasure);
    // The run in progress that quits `bundle`, if any.
    static ApplicationQuitRun* running(const CleanerStore& store, const std::filesystem::path& bundle);

    const std::vector<std::filesystem::path>& bundles() const { return bundles_; }
    bool isForced() const { return force_; }
    bool plansAfterwards() const { return static_cast<bool>(freshItems_); }
    // True once the quitting step ended (the re-measurement runs).
    bool hasQuit() const { return hasQuit_; }
    const Failures& failures() const { return failures_; }

signals:
    // Every bundle had its turn; the re-measurement (if any) starts now.
    void quitEnded(const deruzev::ApplicationQuitRun::Failures& failures);
    // The run is over: the module was read again and, when asked and nothing
    // failed, the fresh items were planned (`planned`).
    void finished(bool planned);

private:
    ApplicationQuitRun(CleanerStore& store, std::vector<std::filesystem::path> bundles, bool force,
                       FreshItems freshItems, Remeasure remeasure);

    void quitNext(std::size_t index);
    void remeasure();
    void end();

    CleanerStore& store_;
    std::vector<std::filesystem::path> bundles_;
    bool force_;
    FreshItems freshItems_;
    Remeasure remeasure_;
    Quit quit_;
    Failures failures_;
    bool hasQuit_ = false;
    bool ended_ = false;
    std::stop_source stop_;
    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // Declared last: joined first, before the mailbox goes.
    std::unique_ptr<WorkerThreads> worker_;
};

} // namespace deruzev
