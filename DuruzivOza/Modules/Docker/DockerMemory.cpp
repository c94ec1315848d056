/*
 * Reads the engine's memory figures over its API and derives advice from them. `read` gathers the
 * figures in one pass, and `advice` works on the stored values without asking the engine again.
 * Sums saturate and divisions round without overflowing, so extreme figures cannot wrap around
 * into false advice.
 */
#include "Modules/Docker/DockerMemory.h"

#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

#include <stdexcept>

namespace duruzivoza {
namespace {

constexpr std::int64_t gibibyte = std::int64_t{1} << 30;
// 2 GiB: a smaller excess does not call for a restart.
constexpr std::int64_t restartThreshold = std::int64_t{1} << 31;
constexpr std::int64_t minimumTargetGigabytes = 4;
constexpr std::int64_t lowerLimitMargin = 4;

// Rounded up; for negative values C++ division already rounds toward zero.
std::int64_t divideRoundingUp(std::int64_t value, std::int64_t divisor) {
    // Subtracting first avoids the overflow of `value + divisor - 1`. With a divisor of 2^30, 2^30
    // gives 1 and 2^30 + 1 gives 2.
    return value > 0 ? (value - 1) / divisor + 1 : value / divisor;
}

std::int64_t saturatingMemorySum(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > INT64_MAX - b) {
        return INT64_MAX;
    }
    if (b < 0 && a < INT64_MIN - b) {
        return INT64_MIN;
    }
    return a + b;
}

} // namespace

std::int64_t DockerMemory::configuredGigabytes() const { return divideRoundingUp(allocatedBytes, gibibyte); }

std::vector<DockerMemoryAdvice> DockerMemory::advice(std::optional<std::int64_t> heldBytes) const {
    std::vector<DockerMemoryAdvice> result;
    const std::int64_t used = containersUsedBytes;
    if (heldBytes) {
        const std::int64_t held = *heldBytes;
        // INT64_MIN has no positive counterpart, so its negation is replaced by INT64_MAX.
        const std::int64_t excess = saturatingMemorySum(held, used == INT64_MIN ? INT64_MAX : -used);
        // held >= 2 * used, without doubling.
        const bool heldAtLeastTwiceUsed =
            used <= 0 ? held >= 2 * std::max<std::int64_t>(used, INT64_MIN / 2) : held >= 0 && used <= held / 2;
        // Both conditions must hold. 5 GiB held with 2 GiB used gives an excess of 3 GiB and
        // advises a restart; with 3 GiB used the excess is still 2 GiB, but held is less than
        // twice used.
        if (excess >= restartThreshold && heldAtLeastTwiceUsed) {
            result.push_back(DockerMemoryAdvice::restart(excess));
        }
    }
    // Twice the use in gibibytes rounded up is the use in units of 2^29.
    const std::int64_t target = std::max(divideRoundingUp(used, gibibyte / 2), minimumTargetGigabytes);
    // For 3 GiB used the target is 6, so the advice appears from 10 configured gigabytes upwards.
    if (!runsNatively && configuredGigabytes() - target >= lowerLimitMargin) {
        result.push_back(DockerMemoryAdvice::lowerLimit(target));
    }
    return result;
}

DockerMemory DockerMemory::read(const DockerEndpointResolver& resolver, const MakeAPI& makeAPI,
                                const HostMemory::Reader& hostMemory) {
    auto endpoint = resolver.resolve();
    auto unversioned = makeAPI(endpoint);
    // The ping comes first because its answer selects the version the later requests speak.
    auto api = unversioned.speaking(unversioned.ping());
    auto info = api.info();
    auto listed = api.runningContainers();

    DockerMemory reading;
    reading.allocatedBytes = info.memoryBytes;
    for (const auto& container : listed) {
        if (!container.isRunning()) {
            continue;
        }
        // Counted before the statistics are asked for, so a failure below still leaves it in the
        // count.
        ++reading.runningContainers;
        try {
            auto memory = api.memoryStats(container.id);
            reading.containersUsedBytes = saturatingMemorySum(reading.containersUsedBytes, memory.usedBytes);
        } catch (const EngineError& error) {
            CleanerLog::measurement().notice("docker stats skipped %{public}s: %{public}s",
                                             {container.id, error.description()});
        }
    }
    reading.runsNatively = isNativeEngine(reading.allocatedBytes, hostMemory ? hostMemory() : std::nullopt);
    return reading;
}

std::future<DockerMemory> DockerMemory::readInBackground(DockerClientParts parts) {
    return std::async(std::launch::async, [parts = std::move(parts)] {
        // Checked inside the task, so the exception reaches the caller through the future.
        if (!parts.resolver || !parts.makeAPI) {
            throw std::invalid_argument("the container engine's memory needs its resolver and client");
        }
        return read(parts.resolver(), parts.makeAPI, parts.hostMemory);
    });
}

bool DockerMemory::isNativeEngine(std::int64_t engineBytes, std::optional<std::int64_t> hostBytes) {
    if (!hostBytes || *hostBytes <= 0 || engineBytes <= 0) {
        return false;
    }
    // Both values are positive here, so the larger less the smaller cannot overflow.
    auto difference = engineBytes > *hostBytes ? engineBytes - *hostBytes : *hostBytes - engineBytes;
    return difference <= *hostBytes / 100;
}

} // namespace duruzivoza
