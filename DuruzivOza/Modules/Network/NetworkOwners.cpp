/*
 * Finds the registered owner of an IP address in a compressed table, and gives display names for
 * network numbers and ports. The table is inflated and parsed into IPv4 ranges, IPv6 ranges and
 * registrations; a range holds just its start and an index into the registrations, so it reaches
 * up to the start of the next one. A lookup parses the address text, answers local addresses by
 * fixed rules and otherwise searches for the last range starting at or before the address, which
 * needs the ranges in ascending order. Loading logs its failures and returns nullopt. The brand
 * and port names do not depend on the loaded table.
 */
#include "Modules/Network/NetworkOwners.h"

#include "Platform/RegularFile.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"
#include "Support/ResourceBundleLocator.h"
#include "Support/ValidUtf8.h"

#include <zlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace duruzivoza {
namespace {

constexpr std::string_view magic = "SNO2";
// The four magic bytes and three 32-bit counts: 4 + 3 * 4 = 16.
constexpr std::size_t headerSize = 16;
// A start address and an owner index, 4 bytes each.
constexpr std::size_t v4RecordSize = 8;
// Two 8-byte halves of the start address and a 4-byte owner index: 8 + 8 + 4 = 20.
constexpr std::size_t v6RecordSize = 20;
// A compressed table file larger than this is not one.
constexpr std::size_t fileLimit = 64u * 1024 * 1024;

// Built byte by byte, so neither alignment nor the machine's byte order matters: 01 02 00 00 gives
// 0x0201, or 513. The casts come before the shifts because a high byte shifted by 24 as a signed
// int would not fit.
std::uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t littleEndian16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// IPv6 starts are stored in network order, the order inet_pton also writes, so table entries and
// parsed addresses compare as plain numbers.
std::uint64_t bigEndian64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int index = 0; index < 8; ++index) {
        value = value << 8 | bytes[index];
    }
    return value;
}

// Inflates in chunks of 64 KiB until the final block; bytes after that block are ignored. A broken
// stream throws InflationError, too much output throws TableError. Each throw after the setup must
// be preceded by inflateEnd, or zlib's state leaks.
std::string inflateRaw(std::string_view compressed) {
    z_stream stream{};
    // Negative window bits select raw deflate data with no zlib header or checksum; 15 stands for
    // a 32 KiB window.
    if (inflateInit2(&stream, -15) != Z_OK) {
        throw NetworkOwners::InflationError("the inflater could not be set up");
    }
    std::string output;
    std::array<unsigned char, 64 * 1024> chunk{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            std::string reason = stream.msg != nullptr ? stream.msg : "inflation failed";
            if (status == Z_BUF_ERROR) {
                // No progress possible: the input ended before the final block.
                reason = "the stream ends before its final block";
            }
            inflateEnd(&stream);
            throw NetworkOwners::InflationError(reason);
        }
        const std::size_t produced = chunk.size() - stream.avail_out;
        // Tested before appending, so the output never grows past the limit however far a small
        // input expands. Output of exactly the limit is accepted.
        if (output.size() + produced > NetworkOwners::inflatedLimit) {
            inflateEnd(&stream);
            throw NetworkOwners::TableError();
        }
        output.append(reinterpret_cast<const char*>(chunk.data()), produced);
        // With no input left and nothing produced, another round could not get any further, so the
        // loop must end here.
        if (status == Z_OK && stream.avail_in == 0 && produced == 0) {
            inflateEnd(&stream);
            throw NetworkOwners::InflationError("the stream ends before its final block");
        }
    }
    inflateEnd(&stream);
    return output;
}

bool isLocalV4(std::uint32_t a) {
    auto in = [a](std::uint32_t network, int bits) { return (a >> (32 - bits)) == (network >> (32 - bits)); };
    return a <= 0x00FFFFFF || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0x64400000, 10) || in(0xA9FE0000, 16) ||
           in(0xAC100000, 12) || in(0xC0A80000, 16) || a >= 0xE0000000;
}

} // namespace

NetworkOwners::NetworkOwners(std::string_view compressed) : NetworkOwners(fromInflated(inflateRaw(compressed))) {}

// Reads the header, the IPv4 ranges, the IPv6 ranges and then the registrations, back to back.
// Ranges are kept in the order of the input, which the binary searches need to be ascending.
NetworkOwners NetworkOwners::fromInflated(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    if (size < magic.size() || text.substr(0, magic.size()) != magic || size < headerSize) {
        throw TableError();
    }
    const std::uint64_t v4Count = littleEndian32(bytes + 4);
    const std::uint64_t v6Count = littleEndian32(bytes + 8);
    const std::uint64_t registrationCount = littleEndian32(bytes + 12);
    // Every count is checked against the bytes at hand before anything is
    // reserved for it; a registration takes at least 6 bytes.
    const std::uint64_t rangeBytes = v4Count * v4RecordSize + v6Count * v6RecordSize;
    // The counts are below 2^32, so the 64-bit products cannot overflow, and the second
    // subtraction is reached only when the ranges fit, so it cannot wrap. With 60 bytes and one
    // range of each kind, 60 - 16 - 28 leaves 16 bytes: two registrations pass, three would need
    // 18.
    if (rangeBytes > size - headerSize || registrationCount * 6 > size - headerSize - rangeBytes) {
        throw TableError();
    }
    NetworkOwners table;
    std::size_t offset = headerSize;
    table.v4_.reserve(v4Count);
    for (std::uint64_t index = 0; index < v4Count; ++index, offset += v4RecordSize) {
        table.v4_.push_back({littleEndian32(bytes + offset), littleEndian32(bytes + offset + 4)});
    }
    table.v6_.reserve(v6Count);
    for (std::uint64_t index = 0; index < v6Count; ++index, offset += v6RecordSize) {
        table.v6_.push_back(
            {bigEndian64(bytes + offset), bigEndian64(bytes + offset + 8), littleEndian32(bytes + offset + 16)});
    }
    table.registrations_.reserve(registrationCount);
    for (std::uint64_t index = 0; index < registrationCount; ++index) {
        // The check above assumed empty names, so the real lengths have to be tested entry by
        // entry. The offset never passes size, which keeps these subtractions from wrapping.
        if (size - offset < 6) {
            throw TableError();
        }
        // An entry is a 4-byte number, a 2-byte name length and the name itself; a 10-byte name
        // makes it 16 bytes long.
        const std::uint32_t asn = littleEndian32(bytes + offset);
        const std::size_t length = littleEndian16(bytes + offset + 4);
        offset += 6;
        if (size - offset < length) {
            throw TableError();
        }
        table.registrations_.push_back({asn, validUtf8(text.substr(offset, length))});
        // Advances by the stored length, not by the length of what validUtf8 returned.
        offset += length;
    }
    return table;
}

std::optional<NetworkOwners> NetworkOwners::loadShipped() {
    const auto bundle = Localization::localizationBundle();
    std::optional<std::filesystem::path> file;
    if (bundle.resourceFolder) {
        std::error_code error;
        auto candidate = *bundle.resourceFolder / "network-owners.bin";
        // The overload with an error code answers false where the other would throw. A missing
        // folder and a missing file both reach load as an empty path, which logs them.
        if (std::filesystem::is_regular_file(candidate, error)) {
            file = candidate;
        }
    }
    return load(file);
}

std::optional<NetworkOwners> NetworkOwners::load(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        CleanerLog::app().error("network-owners.bin is missing from the resource bundle");
        return std::nullopt;
    }
    auto contents = RegularFile::read(*file, {.maxBytes = fileLimit});
    if (!contents) {
        CleanerLog::app().error("network-owners.bin could not be read: %{public}s", {"the file cannot be read"});
        return std::nullopt;
    }
    // A table that cannot be inflated or parsed makes the constructor throw; here that becomes a
    // log line and no table.
    try {
        return NetworkOwners(*contents);
    } catch (const std::exception& error) {
        CleanerLog::app().error("network-owners.bin could not be read: %{public}s", {error.what()});
        return std::nullopt;
    }
}

NetworkOwners::Owner NetworkOwners::owner(std::string_view address) const {
    // The first non-empty piece before a percent sign: an IPv6 zone is dropped.
    std::string_view text = address;
    // "fe80::1%en0" gives "fe80::1", and leading percent signs are skipped. If there is no
    // non-empty piece, the whole text stays and inet_pton rejects it.
    std::size_t position = 0;
    while (position <= address.size()) {
        auto end = address.find('%', position);
        if (end == std::string_view::npos) {
            end = address.size();
        }
        if (end > position) {
            text = address.substr(position, end - position);
            break;
        }
        position = end + 1;
    }
    // inet_pton needs a terminated string; an address is never long.
    if (text.size() >= INET6_ADDRSTRLEN + 8) {
        return Unknown{};
    }
    char buffer[INET6_ADDRSTRLEN + 8];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';

    unsigned char v4[4];
    if (::inet_pton(AF_INET, buffer, v4) == 1) {
        return ownerOfV4(static_cast<std::uint32_t>(v4[0]) << 24 | static_cast<std::uint32_t>(v4[1]) << 16 |
                         static_cast<std::uint32_t>(v4[2]) << 8 | v4[3]);
    }
    unsigned char v6[16];
    if (::inet_pton(AF_INET6, buffer, v6) != 1) {
        return Unknown{};
    }
    static constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6, mappedPrefix, sizeof mappedPrefix) == 0) {
        return ownerOfV4(static_cast<std::uint32_t>(v6[12]) << 24 | static_cast<std::uint32_t>(v6[13]) << 16 |
                         static_cast<std::uint32_t>(v6[14]) << 8 | v6[15]);
    }
    static constexpr unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Local are ::1, unique local fc00::/7, link-local fe80::/10 and multicast ff00::/8. The masks
    // ignore the bits outside the prefix: 0xFD & 0xFE is 0xFC, so fd12::1 matches, and a second
    // byte from 0x80 to 0xBF passes for fe80::/10.
    if (std::memcmp(v6, loopback, sizeof loopback) == 0 || (v6[0] & 0xFE) == 0xFC ||
        (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80) || v6[0] == 0xFF) {
        return LocalNetwork{};
    }
    return ownerOfV6(bigEndian64(v6), bigEndian64(v6 + 8));
}

NetworkOwners::Owner NetworkOwners::ownerOfV4(std::uint32_t address) const {
    if (isLocalV4(address)) {
        return LocalNetwork{};
    }
    // Finds the first range that starts after the address; the one before it covers the address.
    // With starts 100, 200 and 300, address 250 stops at 300 and uses 200, and address 200 uses
    // 200 itself.
    auto after = std::upper_bound(v4_.begin(), v4_.end(), address,
                                  [](std::uint32_t value, const V4Range& range) { return value < range.start; });
    // The address lies below the first start, or the list is empty; std::prev would step before
    // the beginning.
    if (after == v4_.begin()) {
        return Unknown{};
    }
    return organizationOf(std::prev(after)->owner);
}

NetworkOwners::Owner NetworkOwners::ownerOfV6(std::uint64_t high, std::uint64_t low) const {
    // Pairs compare the high half first and the low half only on a tie, which is the numeric order
    // of the full 128 bits: (1, 5) comes before (2, 0).
    auto after =
        std::upper_bound(v6_.begin(), v6_.end(), std::pair(high, low), [](const auto& value, const V6Range& range) {
            return value < std::pair(range.high, range.low);
        });
    if (after == v6_.begin()) {
        return Unknown{};
    }
    return organizationOf(std::prev(after)->owner);
}

NetworkOwners::Owner NetworkOwners::organizationOf(std::uint32_t owner) const {
    // noOwner marks a range without a registration. fromInflated stores owner indexes without
    // comparing them to the list, so the bound test here is what keeps an index past its end from
    // being read.
    if (owner == noOwner || owner >= registrations_.size()) {
        return Unknown{};
    }
    const auto& registration = registrations_[owner];
    return Organization{registration.asn, registration.name};
}

namespace {

// The name is a view, so it must refer to text that lives as long as the program, as the literals
// below do.
struct Brand {
    std::string_view name;
    std::vector<std::uint32_t> numbers;
};

const std::vector<Brand>& brands() {
    static const std::vector<Brand> table = {
        {"Anthropic", {399358}},
        {"Google", {15169, 396982, 19527, 16550, 36492, 139070, 139190}},
        {"YouTube", {36040, 43515}},
        {"Apple", {714, 6185}},
        {"Microsoft", {8075, 8068, 8069, 8070, 12076, 3598, 5761, 6584, 35106, 45139}},
        {"Amazon", {16509, 14618, 7224}},
        {"Cloudflare", {13335, 14789, 202623, 203898, 394536, 395747}},
        {"Akamai", {20940, 16625, 12222, 21342, 17204, 24319}},
        {"Fastly", {54113, 394192}},
        {"Meta", {32934, 54115, 63293}},
        {"GitHub", {36459}},
        {"Adobe", {14365, 1313, 44786, 58664}},
        {"DigitalOcean", {14061, 393406}},
        {"Hetzner", {24940, 212317, 213230, 215859}},
        {"OVH", {16276, 35540}},
        {"Türk Telekom", {9121, 47331}},
        {"Turkcell", {16135}},
        {"Vodafone", {15897}},
        {"Oracle", {31898, 1215, 1217}},
        {"Zoom", {30103}},
        {"Dropbox", {19679}},
        {"Netflix", {40027}},
        {"X", {13414, 35995, 63179}},
        {"ByteDance", {396986}},
        {"Tencent", {132203, 45090, 133478}},
        {"Alibaba", {45102, 37963, 203513}},
    };
    return table;
}

// Turns the brand list around for lookup by number, once, on first use. emplace keeps an existing
// entry, so if a number were listed twice, the earlier brand would win.
const std::unordered_map<std::uint32_t, std::string_view>& brandOfNumber() {
    static const auto map = [] {
        std::unordered_map<std::uint32_t, std::string_view> result;
        for (const auto& brand : brands()) {
            for (auto number : brand.numbers) {
                result.emplace(number, brand.name);
            }
        }
        return result;
    }();
    return map;
}

} // namespace

// A listed number gets its brand name whatever the registration says. Otherwise the first word is
// dropped: "EXAMPLE-NET Example Networks" becomes "Example Networks".
std::string NetworkOwners::displayName(std::uint32_t asn, std::string_view registered) {
    const auto& map = brandOfNumber();
    if (auto found = map.find(asn); found != map.end()) {
        return std::string(found->second);
    }
    // Leading spaces do not count as a word. Text that is blank, has a single word or has nothing
    // after the space that ends its first word is returned unchanged, so a non-empty registration
    // never turns into an empty name.
    auto firstStart = registered.find_first_not_of(' ');
    if (firstStart == std::string_view::npos) {
        return std::string(registered);
    }
    auto firstEnd = registered.find(' ', firstStart);
    if (firstEnd == std::string_view::npos) {
        return std::string(registered);
    }
    auto rest = registered.substr(firstEnd + 1);
    if (rest.empty()) {
        return std::string(registered);
    }
    return std::string(rest);
}

// Goes by the port number alone, so the name says what the port is usually used for, not what the
// connection really carries. Ports without a name give nullopt.
std::optional<std::string> NetworkService::name(std::uint16_t port) {
    switch (port) {
    case 20:
    case 21:
        return "FTP";
    case 22:
        return "SSH";
    case 25:
    case 465:
    case 587:
        return "SMTP";
    case 53:
        return "DNS";
    case 80:
    case 8080:
        return "HTTP";
    case 110:
    case 995:
        return "POP3";
    case 123:
        return "NTP";
    case 143:
    case 993:
        return "IMAP";
    case 443:
    case 8443:
        return "HTTPS";
    case 853:
        return "DoT";
    case 1900:
        return "SSDP";
    case 3389:
        return "RDP";
    case 5223:
        return "APNs";
    case 5228:
        return "FCM";
    case 5353:
        return "mDNS";
    case 5900:
        return "VNC";
    case 7000:
        return "AirPlay";
    case 41641:
        return "Tailscale";
    default:
        break;
    }
    // A range does not fit the single-value cases above, so the default has to break out to here.
    // Both ends count: 3497 is named, 3498 is not.
    if (port >= 3478 && port <= 3497) {
        return "STUN";
    }
    return std::nullopt;
}

} // namespace duruzivoza
