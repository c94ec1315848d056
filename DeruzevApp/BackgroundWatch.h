#pragma once

#include "Modules/LiveReadings/LiveReadingSampler.h"
#include "Preferences.h"
#include "WatchNotifier.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace deruzev {

class CleanerStore;

// Looks at the machine every ten minutes while the application runs. It owns
// its own live-reading sampler, apart from the gauges' one. start() begins the
// loop once; later calls do nothing while the loop exists.
class BackgroundWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds lookInterval{600};

    BackgroundWatch(CleanerStore& store, Preferences& preferences, WatchNotifier notify,
                    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler);

    void start();
    bool isRunning() const { return loop_ != nullptr; }
    // How many loops were ever started (one at most).
    int loopsStarted() const { return loopsStarted_; }
    const duruzivoza::LiveReadingSampler& sampler() const { return *sampler_; }

private:
    void look();

    CleanerStore* store_;
    Preferences* preferences_;
    WatchNotifier notify_;
    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler_;
    std::unique_ptr<QTimer> loop_;
    int loopsStarted_ = 0;
};

} // namespace deruzev
