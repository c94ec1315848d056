#pragma once

#include <chrono>

namespace duruzivoza {

// Where live readings come from (processor ticks, memory, interface counters,
// volume capacity, battery). Only the live binding exists so far.
struct LiveReadingProbe {
    static LiveReadingProbe live() { return {}; }
};

// Samples live readings through a probe, re-reading disk capacity and battery
// only every `volumeStride`. Each sampler keeps its own previous marks, so two
// samplers never disturb each other's rates.
class LiveReadingSampler {
public:
    static constexpr std::chrono::seconds defaultVolumeStride{5};

    explicit LiveReadingSampler(LiveReadingProbe probe, std::chrono::seconds volumeStride = defaultVolumeStride)
        : probe_(probe), volumeStride_(volumeStride) {}

    std::chrono::seconds volumeStride() const { return volumeStride_; }

private:
    LiveReadingProbe probe_;
    std::chrono::seconds volumeStride_;
};

} // namespace duruzivoza
