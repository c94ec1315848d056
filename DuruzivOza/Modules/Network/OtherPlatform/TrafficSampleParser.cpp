/*
 * Rebuilds a list of processes with their connections from flat text lines, where a process line
 * is followed by the lines of its connections. parse cuts each line into fields, tries it as a
 * connection with connectionOf and then as a process with processOf, and collects flows until the
 * next process line closes the current one. The helpers report an unreadable line as an absent
 * value, which parse skips. They work on views into the caller's lines, and text is copied only
 * when it enters a result.
 */
#include "Modules/Network/OtherPlatform/TrafficSampleParser.h"

#include <charconv>
#include <limits>
#include <optional>

namespace duruzivoza {
namespace {

constexpr std::string_view arrow = "<->";

// The fields of a line cut at every comma; empty fields are kept.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (true) {
        auto comma = line.find(',', position);
        if (comma == std::string_view::npos) {
            // What follows the last comma counts as a field even when empty, so "x,1,2," gives
            // four.
            fields.push_back(line.substr(position));
            return fields;
        }
        fields.push_back(line.substr(position, comma - position));
        position = comma + 1;
    }
}

// A decimal number: an optional sign and digits only, within range.
template <typename Number>
std::optional<Number> decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Refuses a lone sign and a doubled one such as "+-5".
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    // Read the magnitude wide enough for the most negative value.
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (negative) {
        if constexpr (std::numeric_limits<Number>::is_signed) {
            // The negative side reaches one further than the positive: for 32 bits the limit is
            // 2147483648. That magnitude is returned as min() directly, since for 64 bits it could
            // not be converted to long long and negated.
            const auto limit = static_cast<unsigned long long>(std::numeric_limits<Number>::max()) + 1;
            if (magnitude > limit) {
                return std::nullopt;
            }
            return magnitude == limit ? std::numeric_limits<Number>::min()
                                      : static_cast<Number>(-static_cast<long long>(magnitude));
        } else {
            // An unsigned type accepts "-0" as zero and no other negative number.
            if (magnitude != 0) {
                return std::nullopt;
            }
            return Number{0};
        }
    }
    if (magnitude > static_cast<unsigned long long>(std::numeric_limits<Number>::max())) {
        return std::nullopt;
    }
    return static_cast<Number>(magnitude);
}

// The address is a view into the parsed line and is valid only as long as that line.
struct Endpoint {
    std::string_view address;
    std::uint16_t port = 0;
};

std::optional<Endpoint> endpointOf(std::string_view text, bool isIPv6) {
    // An IPv6 address is itself full of colons, so its port follows the last dot; an IPv4 address
    // is full of dots, so its port follows the last colon.
    auto separator = isIPv6 ? text.rfind('.') : text.rfind(':');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    auto portText = text.substr(separator + 1);
    // Digits only: a port is never signed.
    if (portText.empty() || portText.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    auto port = decimal<std::uint16_t>(portText);
    if (!port) {
        return std::nullopt;
    }
    return Endpoint{text.substr(0, separator), *port};
}

std::optional<TrafficFlow> connectionOf(const std::vector<std::string_view>& fields) {
    const auto first = fields[0];
    auto at = first.find(arrow);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto local = first.substr(0, at);
    const auto remoteText = first.substr(at + arrow.size());

    // The first word of the field names the protocol, and a final 6 in it, as in "tcp6", marks the
    // line as IPv6. The word stays at the front of the local part, which does no harm because only
    // the port is taken from there.
    auto tokenStart = first.find_first_not_of(' ');
    std::string_view token = tokenStart == std::string_view::npos ? std::string_view{} : first.substr(tokenStart);
    token = token.substr(0, token.find(' '));
    const bool isIPv6 = !token.empty() && token.back() == '6';

    auto remote = endpointOf(remoteText, isIPv6);
    // A remote side of "*" means there is no peer, so the line is no connection to report.
    if (!remote || remote->address == "*") {
        return std::nullopt;
    }
    auto bytesIn = decimal<std::int64_t>(fields[1]);
    auto bytesOut = decimal<std::int64_t>(fields[2]);
    if (!bytesIn || !bytesOut) {
        return std::nullopt;
    }
    auto localEndpoint = endpointOf(local, isIPv6);
    // An unreadable local port becomes 0 and the flow is kept, whereas an unreadable remote side
    // or byte count drops the line.
    return TrafficFlow{localEndpoint ? localEndpoint->port : std::uint16_t{0}, std::string(remote->address),
                       remote->port, *bytesIn, *bytesOut};
}

std::optional<ProcessTraffic> processOf(const std::vector<std::string_view>& fields) {
    const auto first = fields[0];
    // Cut at the last dot, so names may contain dots: "a.b.42" is process "a.b" with pid 42.
    auto point = first.rfind('.');
    if (point == std::string_view::npos) {
        return std::nullopt;
    }
    auto pid = decimal<std::int32_t>(first.substr(point + 1));
    if (!pid) {
        return std::nullopt;
    }
    ProcessTraffic process;
    process.pid = *pid;
    process.shortName = std::string(first.substr(0, point));
    // Unreadable totals count as 0, so that the process and the connections after it are not lost.
    process.bytesIn = decimal<std::int64_t>(fields[1]).value_or(0);
    process.bytesOut = decimal<std::int64_t>(fields[2]).value_or(0);
    return process;
}

} // namespace

std::vector<ProcessTraffic> TrafficSampleParser::parse(const std::vector<std::string>& lines) {
    std::vector<ProcessTraffic> result;
    std::optional<ProcessTraffic> current;
    std::vector<TrafficFlow> flows;
    for (const auto& line : lines) {
        if (line == header || line.empty()) {
            continue;
        }
        auto fields = fieldsOf(line);
        if (fields.size() < 3) {
            continue;
        }
        if (auto flow = connectionOf(fields)) {
            flows.push_back(std::move(*flow));
            continue;
        }
        // A refused connection line must not reach processOf, which could misread it: a line
        // ending in "<->*.443" would become a process with pid 443.
        if (fields[0].find(arrow) != std::string_view::npos) {
            continue;
        }
        if (auto process = processOf(fields)) {
            if (current) {
                current->flows = std::move(flows);
                result.push_back(std::move(*current));
            }
            // Connections read before the first process line belong to no one.
            flows.clear();
            current = std::move(process);
        }
    }
    // No further process line follows to close the last process, so it is added here.
    if (current) {
        current->flows = std::move(flows);
        result.push_back(std::move(*current));
    }
    return result;
}

} // namespace duruzivoza
