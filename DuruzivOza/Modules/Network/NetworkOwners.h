#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace duruzivoza {

// Which organisation owns an address: a table of IPv4 and IPv6 ranges, each
// pointing to a registration (an autonomous-system number and its registered
// organisation name), read from the resource "network-owners.bin".
//
// The file is one raw DEFLATE stream. Inflated: the magic "SNO2", then the
// numbers of IPv4 ranges, IPv6 ranges and registrations (32-bit little-endian);
// the IPv4 ranges (start, owner: 32-bit little-endian each), the IPv6 ranges
// (start as two 64-bit big-endian halves, owner 32-bit little-endian), and the
// registrations (asn 32-bit and name length 16-bit little-endian, then the
// UTF-8 name). A range reaches up to the next range's start; an owner of
// 0xFFFFFFFF is a gap without registration.
class NetworkOwners {
public:
    struct Organization {
        std::uint32_t asn = 0;
        std::string registered;
        friend bool operator==(const Organization&, const Organization&) = default;
    };
    struct LocalNetwork {
        friend bool operator==(const LocalNetwork&, const LocalNetwork&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Owner = std::variant<Organization, LocalNetwork, Unknown>;

    // The table could not be used: bad magic, or a record running past the end.
    class TableError : public std::exception {
    public:
        enum class Case { malformed };
        Case kind() const { return Case::malformed; }
        const char* what() const noexcept override { return "network owner table malformed"; }
        friend bool operator==(const TableError&, const TableError&) { return true; }
    };

    // The inflater refused the stream (not raw DEFLATE, cut short, or larger
    // than any table could be).
    class InflationError : public std::exception {
    public:
        explicit InflationError(std::string reason) : reason_(std::move(reason)) {}
        const std::string& reason() const { return reason_; }
        const char* what() const noexcept override { return reason_.c_str(); }

    private:
        std::string reason_;
    };

    static constexpr std::uint32_t noOwner = 0xFFFFFFFF;
    // An inflated table larger than this is refused as malformed.
    static constexpr std::size_t inflatedLimit = 256u * 1024 * 1024;

    NetworkOwners() = default;

    // Inflates and parses a table file's bytes. Throws InflationError or TableError.
    explicit NetworkOwners(std::string_view compressed);

    // Parses an inflated table. Throws TableError.
    static NetworkOwners fromInflated(std::string_view bytes);

    // The table shipped in the engine's resource bundle; absent (with one error
    // line on the app log) when it is missing or cannot be read.
    static std::optional<NetworkOwners> loadShipped();
    // The same for a given table file (absent: the resource was not found).
    static std::optional<NetworkOwners> load(const std::optional<std::filesystem::path>& file);

    Owner owner(std::string_view address) const;

    // The name shown for an organisation: the brand of a well-known network,
    // otherwise the registered name without its first word.
    static std::string displayName(std::uint32_t asn, std::string_view registered);

    std::size_t v4Count() const { return v4_.size(); }
    std::size_t v6Count() const { return v6_.size(); }
    std::size_t registrationCount() const { return registrations_.size(); }

private:
    struct V4Range {
        std::uint32_t start = 0;
        std::uint32_t owner = 0;
    };
    struct V6Range {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint32_t owner = 0;
    };
    struct Registration {
        std::uint32_t asn = 0;
        std::string name;
    };

    Owner ownerOfV4(std::uint32_t address) const;
    Owner ownerOfV6(std::uint64_t high, std::uint64_t low) const;
    Owner organizationOf(std::uint32_t owner) const;

    std::vector<V4Range> v4_;
    std::vector<V6Range> v6_;
    std::vector<Registration> registrations_;
};

// Short names of well-known ports.
namespace NetworkService {

// "HTTPS" for 443, "SSH" for 22 ...; absent for a port without a name here.
std::optional<std::string> name(std::uint16_t port);

} // namespace NetworkService
} // namespace duruzivoza
