/*
 * Turns the kernel's interface table into byte counters and forms the traffic between two such
 * readings. Inside current, the text is parsed into rows, each name is classified through sysfs,
 * and counted drops the interfaces that would not represent the machine's own traffic. The result
 * is a plain value: bytesCarried is called on the newer one with the older as argument, and the
 * caller keeps both. A table that cannot be read or recognised throws, while a malformed row is
 * merely skipped.
 */
#include "Services/LiveReadings/NetworkCounters.h"

#include "Platform/KernelFile.h"
#include "Services/LiveReadings/NetworkCountersError.h"
#include "Support/Localization.h"
#include "Support/SaturatingSum.h"
#include "Support/TextTrimming.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

namespace duruzivoza {

std::string NetworkCountersError::description() const { return L("error.network.interfaces", errno_); }

namespace {

std::int64_t delta(std::uint64_t newer, std::uint64_t older, int bits) {
    // The counters are unsigned and the result is signed, so a larger difference is capped at the
    // signed maximum.
    if (newer >= older) {
        std::uint64_t difference = newer - older;
        return difference > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(difference);
    }
    // A 32-bit counter wraps; a wider one that goes down was reset.
    constexpr std::uint64_t span32 = std::uint64_t{1} << 32;
    // From 4,294,967,000 to 500 the counter carried 296 bytes up to 2^32 and 500 after it, 796 in
    // all. The check on the older value keeps the subtraction from going below zero.
    if (bits <= 32 && older < span32) {
        return static_cast<std::int64_t>(span32 - older + newer);
    }
    return 0;
}

} // namespace

NetworkVolume NetworkCounters::bytesCarried(const NetworkCounters& previous) const {
    NetworkVolume volume;
    for (const auto& [name, counters] : interfaces) {
        auto old = previous.interfaces.find(name);
        // An interface that has just appeared has no earlier value, and its whole total would show
        // up as a burst. It counts from the next reading on.
        if (old == previous.interfaces.end()) {
            continue;
        }
        // Taking the wider width means a fall is treated as a wrap only when both readings are 32
        // bits wide.
        int bits = std::max(counters.counterBits, old->second.counterBits);
        volume.receivedBytes =
            saturatingAdd(volume.receivedBytes, delta(counters.receivedBytes, old->second.receivedBytes, bits));
        volume.sentBytes = saturatingAdd(volume.sentBytes, delta(counters.sentBytes, old->second.sentBytes, bits));
    }
    return volume;
}

std::optional<std::vector<std::pair<std::string, InterfaceCounters>>>
NetworkCounters::parseDeviceTable(std::string_view text) {
    // Two header lines ("Inter-|   Receive ..." and " face |bytes ..."),
    // then "  name: rx_bytes rx_packets ... (8 receive) tx_bytes ... (8 sent)".
    if (text.find('|') == std::string_view::npos || text.find("bytes") == std::string_view::npos) {
        // Different from a table with headers and no rows, which gives an empty list. The caller
        // turns this result into an error.
        return std::nullopt;
    }
    std::vector<std::pair<std::string, InterfaceCounters>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        auto colon = line.find(':');
        // The header lines contain a bar and are dropped here.
        if (colon == std::string_view::npos || line.find('|') != std::string_view::npos) {
            continue;
        }
        std::string_view name = TextTrimming::blanksTrimmed(line.substr(0, colon));
        // A kernel interface name is one word.
        if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
            continue;
        }
        std::string_view rest = line.substr(colon + 1);
        // Nine columns suffice: index 0 holds the received bytes and index 8, after the eight
        // receive columns, the sent bytes.
        std::uint64_t fields[9] = {};
        std::size_t count = 0;
        std::size_t position = 0;
        bool valid = true;
        while (count < 9) {
            while (position < rest.size() && (rest[position] == ' ' || rest[position] == '\t')) {
                ++position;
            }
            if (position >= rest.size()) {
                break;
            }
            // Parsing stops at the first character that is no digit, and blanks before a number
            // are optional, so "lo:123" works too. A number too large for 64 bits makes the row
            // invalid.
            auto [next, error] = std::from_chars(rest.data() + position, rest.data() + rest.size(), fields[count]);
            if (error != std::errc()) {
                valid = false;
                break;
            }
            ++count;
            position = static_cast<std::size_t>(next - rest.data());
        }
        if (!valid || count < 9) {
            continue;
        }
        // The width of 64 makes a later fall of these counters a reset, not a wrap.
        rows.emplace_back(std::string(name), InterfaceCounters{fields[0], fields[8], 64});
    }
    return rows;
}

NetworkCounters::InterfaceKind NetworkCounters::interfaceKind(const std::filesystem::path& sysRoot,
                                                              const std::string& name) {
    InterfaceKind kind;
    // The name becomes a path component below, and these values would lead to a folder other than
    // the interface's own.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        kind.excluded = true;
        return kind;
    }
    auto folder = sysRoot / "class" / "net" / name;
    auto flags = KernelFile::readOnce(folder / "flags", 64);
    if (flags.error == 0) {
        std::string_view text = TextTrimming::blanksTrimmed(flags.text);
        while (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
        }
        // The hexadecimal from_chars does not accept a "0x" prefix, so it has to go first.
        if (text.substr(0, 2) == "0x") {
            text.remove_prefix(2);
        }
        unsigned long value = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), value, 16).ec == std::errc()) {
            constexpr unsigned long loopback = 0x8;      // IFF_LOOPBACK
            constexpr unsigned long pointToPoint = 0x10; // IFF_POINTOPOINT
            // Flags 0x1003 share no bit with the mask 0x18 and stay; 0x9 contains the loopback bit
            // and is excluded.
            kind.excluded = (value & (loopback | pointToPoint)) != 0;
        }
    } else if (name == "lo") {
        // Without readable flags, the loopback interface can still be told by its usual name.
        kind.excluded = true;
    }
    std::error_code error;
    if (std::filesystem::is_directory(folder / "bridge", error)) {
        kind.excluded = true;
    }
    // symlink_status looks at the link itself, so it counts even if its target cannot be reached.
    kind.hasDevice = std::filesystem::exists(std::filesystem::symlink_status(folder / "device", error));
    return kind;
}

NetworkCounters NetworkCounters::counted(const std::vector<std::pair<std::string, InterfaceCounters>>& rows,
                                         const std::map<std::string, InterfaceKind>& kinds) {
    // A name without an entry is treated as not excluded and without a device.
    auto kindOf = [&](const std::string& name) {
        auto found = kinds.find(name);
        return found == kinds.end() ? InterfaceKind{} : found->second;
    };
    // Needs a pass of its own, since the interface with a device may stand in a later row. With
    // none at all, as in many containers, the interfaces without a device are kept.
    bool anyDevice = false;
    for (const auto& [name, counters] : rows) {
        auto kind = kindOf(name);
        anyDevice = anyDevice || (!kind.excluded && kind.hasDevice);
    }
    NetworkCounters result;
    for (const auto& [name, counters] : rows) {
        auto kind = kindOf(name);
        if (kind.excluded || (anyDevice && !kind.hasDevice)) {
            continue;
        }
        result.interfaces[name] = counters; // a later row of the same name replaces an earlier one
    }
    return result;
}

NetworkCounters NetworkCounters::current(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot) {
    auto reading = KernelFile::readOnce(procRoot / "net" / "dev", 1 << 20);
    if (reading.error != 0) {
        throw NetworkCountersError::interfaceListFailed(reading.error);
    }
    auto rows = parseDeviceTable(reading.text);
    if (!rows) {
        // There is no system error for an unrecognised text, so EINVAL takes its place.
        throw NetworkCountersError::interfaceListFailed(EINVAL);
    }
    std::map<std::string, InterfaceKind> kinds;
    for (const auto& [name, counters] : *rows) {
        kinds.emplace(name, interfaceKind(sysRoot, name));
    }
    return counted(*rows, kinds);
}

} // namespace duruzivoza
