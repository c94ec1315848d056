#include "Store/Memory/DockerMemoryWatch.h"

#include "Store/Memory/WorkerResults.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

namespace deruzev {
namespace {} // namespace

DockerMemoryWatch::DockerMemoryWatch(Reader reader, Timers& timers, QObject* parent)
    : QObject(parent), reader_(std::move(reader)), timers_(timers) {
    workers_ = new WorkerResults(this);
}

DockerMemoryWatch::~DockerMemoryWatch() { timers_.cancel(next_); }

void DockerMemoryWatch::load(std::function<void()> done) {
    const std::uint64_t number = ++asked_;
    struct Outcome {
        std::optional<duruzivoza::DockerMemory> reading;
        std::string failure;
    };
    // The reader only starts its reading (the engine's own runs on a thread
    // of its own); the worker owns the future and waits on it.
    auto future = std::make_shared<std::future<duruzivoza::DockerMemory>>();
    std::string started;
    try {
        *future = reader_();
    } catch (const std::exception& error) {
        started = duruzivoza::describe(error);
    }
    workers_->run<Outcome>(
        [future, started] {
            Outcome outcome;
            if (!future->valid()) {
                outcome.failure = started.empty() ? std::string("no reading") : started;
                return outcome;
            }
            try {
                outcome.reading = future->get();
            } catch (const std::exception& error) {
                outcome.failure = duruzivoza::describe(error);
            } catch (...) {
                outcome.failure = "unknown error";
            }
            return outcome;
        },
        [this, number, done = std::move(done)](Outcome outcome) {
            land(number, std::move(outcome.reading), std::move(outcome.failure));
            if (done) {
                done();
            }
        });
}

void DockerMemoryWatch::land(std::uint64_t number, std::optional<duruzivoza::DockerMemory> reading,
                             std::string failure) {
    if (number < landed_) {
        return;
    }
    landed_ = number;
    if (reading) {
        lastFailure_.reset();
    } else if (lastFailure_ != failure) {
        lastFailure_ = failure;
        duruzivoza::CleanerLog::memory().notice("docker memory not read: %{public}s", {failure});
    }
    if (memory_ != reading) {
        memory_ = std::move(reading);
        emit memoryChanged();
    }
}

void DockerMemoryWatch::run() {
    if (running_) {
        return;
    }
    running_ = true;
    tick(++generation_);
}

void DockerMemoryWatch::stop() {
    running_ = false;
    ++generation_;
    timers_.cancel(next_);
    next_ = 0;
}

void DockerMemoryWatch::tick(std::uint64_t generation) {
    load([this, generation] {
        if (!running_ || generation != generation_) {
            return;
        }
        next_ = timers_.after(interval, [this, generation] {
            next_ = 0;
            if (running_ && generation == generation_) {
                tick(generation);
            }
        });
    });
}

} // namespace deruzev

#include "moc_DockerMemoryWatch.cpp"
