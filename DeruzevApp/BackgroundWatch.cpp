#include "BackgroundWatch.h"

namespace deruzev {

BackgroundWatch::BackgroundWatch(CleanerStore& store, Preferences& preferences, WatchNotifier notify,
                                 std::unique_ptr<duruzivoza::LiveReadingSampler> sampler)
    : store_(&store), preferences_(&preferences), notify_(notify), sampler_(std::move(sampler)) {}

void BackgroundWatch::start() {
    if (loop_) {
        return;
    }
    ++loopsStarted_;
    // The loop sleeps before its first look.
    loop_ = std::make_unique<QTimer>();
    loop_->setInterval(lookInterval);
    connect(loop_.get(), &QTimer::timeout, this, &BackgroundWatch::look);
    loop_->start();
}

void BackgroundWatch::look() {
    // The reclaimable-space and shortage notices are decided here once the
    // watch's notices exist; until then a look finds nothing to say.
}

} // namespace deruzev
