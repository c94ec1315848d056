// Times one live sample as the gauge clock takes it once a second.
//
//     LiveSamplerBench [--samples N]
//
// Samples the live probe N times (default 1000) at instants one second apart:
// the instants are handed to the sampler, nobody sleeps, so the disk and the
// battery are re-read every fifth sample as they would be. Each sample's
// processor time is this thread's CPU clock before and after. The last line
// holds the figures as key=value pairs.
#include "Live/Live.h"
#include "Services/LiveReadings/LiveReadingSampler.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double threadCpuMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    int samples = 1000;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (std::string(argv[index]) == "--samples") {
            samples = std::max(1, std::atoi(argv[index + 1]));
        }
    }
    using namespace duruzivoza;
    LiveReadingSampler sampler(Live::readingProbe(), LiveReadingSampler::defaultVolumeStride);
    auto instant = LiveReadingSampler::Clock::now();
    std::vector<double> costs;
    costs.reserve(static_cast<std::size_t>(samples));
    int measuredProcessor = 0;
    for (int i = 0; i < samples; ++i) {
        double before = threadCpuMicroseconds();
        auto readings = sampler.sample(instant);
        double after = threadCpuMicroseconds();
        costs.push_back(after - before);
        measuredProcessor += readings.processor.isMeasured() ? 1 : 0;
        instant += std::chrono::seconds(1);
    }
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double cost : costs) {
        sum += cost;
    }
    auto at = [&](double quantile) {
        auto index = static_cast<std::size_t>(quantile * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[std::min(index, sorted.size() - 1)];
    };
    std::printf("first sample %.0f us, median %.0f us, processor measured in %d samples\n", costs.front(), at(0.5),
                measuredProcessor);
    std::printf("samples=%d cpu_us_mean=%.1f cpu_us_p99=%.1f cpu_us_max=%.1f\n", samples,
                sum / static_cast<double>(samples), at(0.99), sorted.back());
    return 0;
}
