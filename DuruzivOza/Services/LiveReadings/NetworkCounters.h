#pragma once

#include "Services/LiveReadings/InterfaceCounters.h"
#include "Services/LiveReadings/NetworkVolume.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // The rows of a /proc/net/dev text (name, received and sent bytes, 64-bit
    // counters); nothing when the text is not such a table. Rows that do not
    // parse are left out.
    static std::optional<std::vector<std::pair<std::string, InterfaceCounters>>>
    parseDeviceTable(std::string_view text);

    // Whether `sysRoot`/class/net/<name> describes an interface whose bytes
    // count: neither loopback nor point-to-point (its flags), not a bridge
    // (a bridge folder), and whether it has a backing device (a device link).
    struct InterfaceKind {
        bool excluded = false;
        bool hasDevice = false;
        friend bool operator==(const InterfaceKind&, const InterfaceKind&) = default;
    };
    static InterfaceKind interfaceKind(const std::filesystem::path& sysRoot, const std::string& name);

    // The counted interfaces of a table: excluded ones are dropped and, when
    // any remaining interface has a backing device, those without one too.
    static NetworkCounters counted(const std::vector<std::pair<std::string, InterfaceCounters>>& rows,
                                   const std::map<std::string, InterfaceKind>& kinds);

    friend bool operator==(const NetworkCounters&, const NetworkCounters&) = default;
};

} // namespace duruzivoza
