#pragma once

#include "Modules/LiveReadings/InterfaceCounters.h"
#include "Modules/LiveReadings/NetworkVolume.h"

#include <filesystem>
#include <map>
#include <string>

namespace duruzivoza {

// Byte counters of the interfaces that carry the machine's own traffic.
struct NetworkCounters {
    std::map<std::string, InterfaceCounters> interfaces;

    // Called on the newer counters: the bytes carried by every interface the
    // previous counters also hold. A counter that went down counts as wrapped
    // when 32 bits wide (2^32 - old + new while old fits) and as reset (0)
    // otherwise.
    NetworkVolume bytesCarried(const NetworkCounters& previous) const;

    // A fresh reading of `procRoot`/net/dev, counting only interfaces that
    // `sysRoot`/class/net says are neither loopback, point-to-point nor a
    // bridge and (when any interface has one) have a backing device. Throws
    // NetworkCountersError.
    static NetworkCounters current(const std::filesystem::path& procRoot = "/proc",
                                   const std::filesystem::path& sysRoot = "/sys");

    friend bool operator==(const NetworkCounters&, const NetworkCounters&) = default;
};

} // namespace duruzivoza
