#include "Modules/Network/TrafficMonitor.h"

#include "Modules/Network/SocketTrafficReading.h"
#include "Modules/Network/TrafficMonitorError.h"
#include "Support/CleanerLog.h"

#include <cerrno>

namespace duruzivoza {

TrafficMonitor::TrafficMonitor(SampleHandler onSample, FailureHandler onFailure,
                               std::shared_ptr<const TrafficReading> reading, Timing timing)
    : onSample_(std::move(onSample)), onFailure_(std::move(onFailure)),
      reading_(reading ? std::move(reading) : std::make_shared<SocketTrafficReading>()), timing_(std::move(timing)) {
    worker_ = std::thread([this] { work(); });
}

TrafficMonitor::~TrafficMonitor() {
    {
        std::lock_guard guard(lock_);
        ++generation_;
        ending_ = true;
        if (current_) {
            current_->request_stop();
        }
    }
    wake_.release();
    queued_.notify_all();
    worker_.join();
}

void TrafficMonitor::start() {
    {
        std::lock_guard guard(lock_);
        pending_.push_back(++generation_);
    }
    queued_.notify_all();
}

void TrafficMonitor::stop() {
    {
        std::lock_guard guard(lock_);
        ++generation_;
        if (current_) {
            current_->request_stop();
        }
    }
    wake_.release();
}

bool TrafficMonitor::isCurrent(std::uint64_t generation) {
    std::lock_guard guard(lock_);
    return generation_ == generation;
}

void TrafficMonitor::work() {
    while (true) {
        std::uint64_t generation = 0;
        {
            std::unique_lock guard(lock_);
            queued_.wait(guard, [this] { return ending_ || !pending_.empty(); });
            if (ending_) {
                return;
            }
            generation = pending_.front();
            pending_.pop_front();
        }
        runLoop(generation);
    }
}

void TrafficMonitor::runLoop(std::uint64_t generation) {
    bool first = true;
    while (isCurrent(generation)) {
        const auto began = timing_.now();
        if (!readOnce(generation)) {
            return;
        }
        const double interval = first ? timing_.firstInterval : timing_.readingInterval;
        first = false;
        const std::chrono::duration<double> took = timing_.now() - began;
        const double left = interval - took.count();
        if (left > 0) {
            timing_.wait(wake_, std::chrono::duration<double>(left));
        }
    }
}

bool TrafficMonitor::readOnce(std::uint64_t generation) {
    std::stop_source source;
    {
        std::lock_guard guard(lock_);
        if (generation_ != generation) {
            return false;
        }
        current_ = source;
    }
    std::vector<ProcessTraffic> processes;
    try {
        processes = reading_->read(source.get_token());
    } catch (const EngineError& error) {
        {
            std::lock_guard guard(lock_);
            current_.reset();
        }
        report(generation, error);
        return false;
    } catch (const std::exception&) {
        {
            std::lock_guard guard(lock_);
            current_.reset();
        }
        report(generation, TrafficReadingError::readingFailed(EIO));
        return false;
    }
    {
        std::lock_guard guard(lock_);
        current_.reset();
        if (generation_ != generation) {
            return false;
        }
    }
    onSample_(processes, std::chrono::system_clock::now());
    return true;
}

void TrafficMonitor::report(std::uint64_t generation, const EngineError& error) {
    if (!isCurrent(generation)) {
        return;
    }
    CleanerLog::app().error(reading_->failureLogLine(), {error.description()});
    onFailure_(error);
}

} // namespace duruzivoza
