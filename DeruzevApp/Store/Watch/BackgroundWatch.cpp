#include "Store/Watch/BackgroundWatch.h"

#include "Model/EstimateTotal.h"
#include "Model/WatchDecision.h"
#include "Store/Overview/PanelAlerts.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Support/ByteCountText.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"

#include <QMetaObject>
#include <QPointer>
#include <stdexcept>

namespace deruzev {

namespace {

BackgroundWatch::Parts liveParts(WatchNotifier notify,
                                 std::function<std::future<duruzivoza::DockerMemory>()> readDocker) {
    BackgroundWatch::Parts parts;
    parts.notify = std::make_shared<WatchNotifier>(std::move(notify));
    parts.readDocker = std::move(readDocker);
    return parts;
}

} // namespace

BackgroundWatch::BackgroundWatch(CleanerStore& store, Preferences& preferences, Parts parts)
    : store_(&store), preferences_(&preferences), parts_(std::move(parts)) {
    if (!parts_.readDocker) {
        throw std::invalid_argument("the background watch needs the container engine's memory reader");
    }
    if (!parts_.timer) {
        parts_.timer = std::make_unique<BootTimer>();
    }
    if (!parts_.readings) {
        parts_.readings = [] { return duruzivoza::LiveReadings::pending(); };
    }
    // Workers wake this thread's loop through an event counter, as the store's do.
    EventWake::attach(wake_, mailbox_, this);
}

BackgroundWatch::BackgroundWatch(CleanerStore& store, Preferences& preferences, WatchNotifier notify,
                                 std::unique_ptr<duruzivoza::LiveReadingSampler> sampler,
                                 std::function<std::future<duruzivoza::DockerMemory>()> readDocker)
    : BackgroundWatch(store, preferences, liveParts(std::move(notify), std::move(readDocker))) {
    sampler_ = std::move(sampler);
    // The watch's own sampler, apart from the gauges' one.
    parts_.readings = [this] { return sampler_->sample(std::chrono::steady_clock::now()); };
}

BackgroundWatch::~BackgroundWatch() {
    mailbox_->close();
    workers_.reset();
}

WorkerThreads& BackgroundWatch::workers() {
    if (!workers_) {
        workers_ = std::make_unique<WorkerThreads>(1);
    }
    return *workers_;
}

// The loop.

void BackgroundWatch::start() {
    if (started_) {
        return;
    }
    started_ = true;
    ++loopsStarted_;
    // The first look comes one interval after the start, never at once.
    sleep();
}

void BackgroundWatch::sleep() {
    parts_.timer->arm(lookInterval, [this] { pass(); });
}

void BackgroundWatch::pass() {
    lookIfDue([this] { speakOfShortages([this] { sleep(); }); });
}

// The look.

// The figure the overview shows: a place inside another counts once.
std::int64_t BackgroundWatch::reclaimableBytes() const {
    return store_->figures().removableBytes(duruzivoza::ResourceDimension::disk).bytes;
}

void BackgroundWatch::lookIfDue(Completion done) {
    auto finish = [done = std::move(done)] {
        if (done)
            done();
    };
    const auto instant = parts_.now();
    const auto interval = preferences_->watchInterval();
    std::optional<Clock::time_point> last;
    if (const auto watched = preferences_->lastWatchedAt()) {
        last = std::chrono::time_point_cast<Clock::duration>(*watched);
    }
    if (!duruzivoza::WatchDecision::isDue(interval, last, instant) || !store_->scan().canStartScan() ||
        !store_->cleanup().cleanupPhase().isIdle()) {
        finish();
        return;
    }
    // Completions that come after the watch is gone do nothing.
    QPointer<BackgroundWatch> self(this);
    store_->scan().refreshInBackground([this, self, instant, finish = std::move(finish)] {
        if (!self) {
            return;
        }
        const auto reclaimable = reclaimableBytes();
        const auto reported = preferences_->reportedBytes();
        const bool worth =
            duruzivoza::WatchDecision::isWorthSaying(reclaimable, reported, preferences_->watchThreshold());
        auto remember = [this, self, instant, reclaimable, reported, worth, finish] {
            if (!self) {
                return;
            }
            preferences_->setLastWatchedAt(Preferences::Date(instant));
            preferences_->setReportedBytes(
                duruzivoza::WatchDecision::reportedAfterLooking(reclaimable, reported, worth));
            finish();
        };
        if (worth) {
            parts_.notify->say(reclaimable, std::move(remember));
        } else {
            remember();
        }
    });
}

// The shortages.

void BackgroundWatch::speakOfShortages(Completion done) {
    if (!preferences_->sendsMachineNotices()) {
        shortages_.clear();
        if (done)
            done();
        return;
    }
    const auto readings = parts_.readings();
    const auto& memory = readings.memory.value();
    if (readings.memory.kind() != duruzivoza::LiveReading<duruzivoza::MemoryReading>::Kind::measured || !memory ||
        !PanelAlerts::memoryHeadline(*memory)) {
        judge(readings, std::nullopt, false, std::nullopt, std::move(done));
        return;
    }
    QPointer<BackgroundWatch> self(this);
    store_->processes().heaviestHolders(
        1, [this, self, readings, done = std::move(done)](std::vector<duruzivoza::MemoryHolder> holders) mutable {
            if (!self) {
                return;
            }
            if (holders.empty()) {
                judge(readings, std::nullopt, false, std::nullopt, std::move(done));
                return;
            }
            // Whether it is the container engine (a file read), and its figures,
            // are read on a worker.
            auto heaviest = holders.front();
            auto readDocker = parts_.readDocker;
            std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
            workers().run([this, mailbox, readDocker, heaviest, readings, done = std::move(done)]() mutable {
                const bool isDocker = heaviest.isDocker();
                std::optional<duruzivoza::DockerMemory> docker;
                if (isDocker) {
                    try {
                        docker = readDocker().get();
                    } catch (const std::exception& error) {
                        duruzivoza::CleanerLog::memory().notice("docker memory not read: %{public}s",
                                                                {duruzivoza::describe(error)});
                    }
                }
                if (auto box = mailbox.lock()) {
                    box->post([this, readings, heaviest, isDocker, docker, done = std::move(done)]() mutable {
                        judge(readings, heaviest, isDocker, docker, std::move(done));
                    });
                }
            });
        });
}

void BackgroundWatch::judge(const duruzivoza::LiveReadings& readings, std::optional<duruzivoza::MemoryHolder> heaviest,
                            bool heaviestIsDocker, std::optional<duruzivoza::DockerMemory> docker, Completion done) {
    const auto instant = parts_.now();
    const auto reclaimable = reclaimableBytes();
    auto notices = std::make_shared<std::vector<MachineNotice>>();
    if (const auto& memory = readings.memory.value(); memory) {
        if (auto headline = PanelAlerts::memoryHeadline(*memory)) {
            MachineNotice notice;
            notice.kind = MachineNotice::Kind::memory;
            notice.title = headline->second;
            notice.body = MachineNotices::memoryBody(heaviest, heaviestIsDocker, docker, instant);
            // A holder the desktop session stands on is ended only after the
            // memory tab has asked: the notice offers no restart of it, and
            // a click opens that tab.
            if (heaviest && heaviest->bundlePath && heaviest->canEnd() && !heaviestIsDocker && !heaviest->sessionRole) {
                notice.restartBundlePath = heaviest->bundlePath;
            }
            notices->push_back(std::move(notice));
        }
    }
    if (const auto& disk = readings.disk.value(); disk && PanelAlerts::diskSeverity(*disk)) {
        MachineNotice notice;
        notice.kind = MachineNotice::Kind::disk;
        notice.title = duruzivoza::L("alert.disk.low", duruzivoza::ByteCountText::file(disk->freeBytes));
        notice.body = reclaimable < 1
                          ? duruzivoza::L("notice.disk.look")
                          : duruzivoza::L("notice.disk.reclaimable", duruzivoza::ByteCountText::file(reclaimable));
        notices->push_back(std::move(notice));
    }
    postEach(notices, 0, instant, std::move(done));
}

void BackgroundWatch::postEach(std::shared_ptr<std::vector<MachineNotice>> notices, std::size_t next,
                               Clock::time_point instant, Completion done) {
    if (next >= notices->size()) {
        // What is short now is what the next pass compares with.
        std::set<MachineNotice::Kind> kinds;
        for (const auto& notice : *notices) {
            kinds.insert(notice.kind);
        }
        shortages_ = std::move(kinds);
        if (done)
            done();
        return;
    }
    const auto& notice = (*notices)[next];
    const std::string key(rawValue(notice.kind));
    const auto& dates = preferences_->lastNoticeDates();
    const auto last = dates.find(key);
    const bool spaced = last == dates.end() || Preferences::Date(instant) - last->second >= noticeSpacing;
    if (shortages_.contains(notice.kind) || !spaced) {
        postEach(std::move(notices), next + 1, instant, std::move(done));
        return;
    }
    QPointer<BackgroundWatch> self(this);
    parts_.notify->post(notice, [this, self, notices, next, instant, key, done = std::move(done)]() mutable {
        if (!self) {
            return;
        }
        preferences_->setLastNoticeDate(key, Preferences::Date(instant));
        postEach(std::move(notices), next + 1, instant, std::move(done));
    });
}

} // namespace deruzev

#include "moc_BackgroundWatch.cpp"
