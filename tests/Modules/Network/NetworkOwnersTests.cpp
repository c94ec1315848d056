/*
 * Checks how an address is mapped to the organization that announces it, from a hand-written
 * binary table, a table generated out of CSV text and the shipped one. TableBytes assembles an
 * inflated table, which goes either straight into NetworkOwners::fromInflated or through
 * deflateRaw into the constructor; owner() then answers with an Organization, LocalNetwork or
 * Unknown. Malformed input is expected to throw at those two entry points, while load() is
 * expected to log and return nothing. Port names and display names are checked on their own,
 * without a table.
 */
#include "Modules/Network/NetworkOwners.h"
#include "Modules/Network/NetworkOwnersGenerator.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

namespace duruzivoza {
namespace {

using Owner = NetworkOwners::Owner;
using Organization = NetworkOwners::Organization;

// An inflated table written by hand.
class TableBytes {
public:
    // The counts go into the header as given and are not compared with the entries appended later,
    // so a test can announce more than it supplies. Entries must be appended in the order v4, v6,
    // registrations, because nothing here sorts them.
    TableBytes(std::uint32_t v4, std::uint32_t v6, std::uint32_t registrations) {
        bytes_ = "SNO2";
        little(v4, 4);
        little(v6, 4);
        little(registrations, 4);
    }
    // An entry carries only its start; the range runs up to the next entry's start. The owner is
    // an index into the registrations, counted from 0, not an AS number.
    TableBytes& v4(std::uint32_t start, std::uint32_t owner) {
        little(start, 4);
        little(owner, 4);
        return *this;
    }
    // The two address halves are written high byte first, as in network order, while the owner
    // index stays little-endian like the other numbers.
    TableBytes& v6(std::uint64_t high, std::uint64_t low, std::uint32_t owner) {
        big(high);
        big(low);
        little(owner, 4);
        return *this;
    }
    // Passing a length overrides the true size of the name, which lets a test claim bytes that are
    // not there.
    TableBytes& registration(std::uint32_t asn, std::string_view name, std::optional<std::uint16_t> length = {}) {
        little(asn, 4);
        little(length.value_or(static_cast<std::uint16_t>(name.size())), 2);
        bytes_ += name;
        return *this;
    }
    TableBytes& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }
    std::string compressed() const { return NetworkOwnersGenerator::deflateRaw(bytes_); }

private:
    void little(std::uint64_t value, int count) {
        for (int index = 0; index < count; ++index) {
            bytes_.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
        }
    }
    void big(std::uint64_t value) {
        for (int index = 7; index >= 0; --index) {
            bytes_.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
        }
    }
    std::string bytes_;
};

constexpr std::uint32_t ip(int a, int b, int c, int d) {
    // Each part is widened to unsigned before the shift, since shifting an int of 128 or more by
    // 24 would not fit a signed 32-bit value.
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
           static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

TEST(NetworkOwnersTest, EmptyTableKnowsOnlyLocalAddresses) {
    NetworkOwners table(TableBytes(0, 0, 0).compressed());
    EXPECT_EQ(table.owner("8.8.8.8"), Owner(NetworkOwners::Unknown{}));
    EXPECT_EQ(table.owner("2001:4860::8888"), Owner(NetworkOwners::Unknown{}));
    EXPECT_EQ(table.owner("192.168.1.5"), Owner(NetworkOwners::LocalNetwork{}));
}

TEST(NetworkOwnersTest, TruncatedTablesAreMalformed) {
    // A header is the 4-byte tag plus three 4-byte counts, 16 bytes in all. The cases cover no
    // data, a cut tag, another tag at full length, a header one byte short, a v4 entry with 4 of 8
    // bytes, a v6 entry with 10 of 20, a name of 5 bytes declared as 40, and one registration
    // where two are announced.
    const std::vector<std::string> tables = {
        "",
        "SNO",
        "SNO1" + std::string(12, '\0'),
        "SNO2" + std::string(11, '\0'),
        TableBytes(1, 0, 0).raw("abcd").bytes(),
        TableBytes(0, 1, 0).v4(1, 2).raw("0123456789").bytes(),
        TableBytes(0, 0, 1).registration(1, "Short", 40).bytes(),
        TableBytes(0, 0, 2).registration(1, "One").bytes(),
        // Counts far beyond the bytes at hand are refused before anything is reserved.
        TableBytes(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF).bytes(),
    };
    for (const auto& bytes : tables) {
        EXPECT_THROW(NetworkOwners::fromInflated(bytes), NetworkOwners::TableError) << testing::PrintToString(bytes);
        EXPECT_THROW(NetworkOwners(NetworkOwnersGenerator::deflateRaw(bytes)), NetworkOwners::TableError);
    }
}

TEST(NetworkOwnersTest, FindsTheRangeBelowAnAddress) {
    NetworkOwners table(TableBytes(2, 2, 1)
                            .v4(ip(8, 8, 8, 0), 0)
                            .v4(ip(8, 8, 9, 0), NetworkOwners::noOwner)
                            .v6(0x2001486000000000, 0, 0)
                            .v6(0x2001486000000000, 0x10, 7) // owner out of range: no registration
                            .registration(15169, "AS15169 Google LLC")
                            .raw("ignored trailing bytes")
                            .compressed());
    const Owner google = Organization{15169, "AS15169 Google LLC"};
    const Owner unknown = NetworkOwners::Unknown{};
    const Owner local = NetworkOwners::LocalNetwork{};
    const std::vector<std::pair<std::string, Owner>> cases = {
        {"8.8.8.200", google},
        {"8.8.8.0", google},
        {"8.8.9.1", unknown},
        {"8.8.7.255", unknown},
        {"::ffff:8.8.8.200", google},
        {"8.8.8.200%en0", google},
        {"%%8.8.8.200", google},
        {"fe80::1%en0", local},
        {"ff02::fb", local},
        {"::1", local},
        {"fd12::1", local},
        {"::", unknown},
        {"2001:4860::", google},
        {"2001:4860::f", google},
        {"2001:4860::10", unknown},
        {"2001:485f:ffff:ffff:ffff:ffff:ffff:ffff", unknown},
        {"10.1.2.3", local},
        {"100.64.0.1", local},
        {"100.128.0.1", unknown},
        {"172.31.255.255", local},
        {"169.254.1.1", local},
        {"0.1.2.3", local},
        {"224.0.0.251", local},
        {"255.255.255.255", local},
        {"*", unknown},
        {"", unknown},
        {"%", unknown},
        {std::string(200, '1'), unknown},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(table.owner(address), expected) << address;
    }
}

TEST(NetworkOwnersTest, RepairsInvalidNames) {
    // The byte FF cannot occur in UTF-8, so it is expected back as U+FFFD, the bytes EF BF BD.
    NetworkOwners table(TableBytes(1, 0, 1).v4(ip(1, 0, 0, 0), 0).registration(1, "AS1 \xFF").compressed());
    EXPECT_EQ(table.owner("1.2.3.4"), Owner(Organization{1, "AS1 \xEF\xBF\xBD"}));
}

TEST(NetworkOwnersTest, RefusesWhatIsNotRawDeflate) {
    const std::string table = TableBytes(0, 0, 0).bytes();
    // compress2 wraps the deflate data in a zlib header and checksum. The buffer starts at the
    // worst-case size and is trimmed to the length written, so that only the wrapping can cause
    // the refusal.
    std::string wrapped(compressBound(static_cast<uLong>(table.size())), '\0');
    uLongf length = static_cast<uLongf>(wrapped.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(wrapped.data()), &length, reinterpret_cast<const Bytef*>(table.data()),
                        static_cast<uLong>(table.size()), 9),
              Z_OK);
    wrapped.resize(length);
    EXPECT_ANY_THROW(NetworkOwners{wrapped});

    const std::string whole = TableBytes(1, 0, 1).v4(ip(1, 0, 0, 0), 0).registration(1, "AS1 Name").compressed();
    // Tries each proper prefix, from the empty one to one byte short. The full stream is loaded
    // afterwards to show that the cuts alone made it fail.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_ANY_THROW(NetworkOwners{whole.substr(0, cut)}) << cut;
    }
    EXPECT_NO_THROW(NetworkOwners{whole});
}

// Some AS numbers have a fixed name that wins over the registered text. Otherwise a leading "AS1 "
// style prefix is dropped, along with blanks before it, but inner spacing stays, and a name that
// is nothing but the prefix is kept whole.
TEST(NetworkOwnersTest, DisplayNames) {
    EXPECT_EQ(NetworkOwners::displayName(15169, "anything at all"), "Google");
    EXPECT_EQ(NetworkOwners::displayName(9121, "x"), "Türk Telekom");
    EXPECT_EQ(NetworkOwners::displayName(13414, ""), "X");
    EXPECT_EQ(NetworkOwners::displayName(1, "Single"), "Single");
    EXPECT_EQ(NetworkOwners::displayName(1, "AS1 Example  Networks"), "Example  Networks");
    EXPECT_EQ(NetworkOwners::displayName(1, "  AS1 Example"), "Example");
    EXPECT_EQ(NetworkOwners::displayName(1, "AS1"), "AS1");
    EXPECT_EQ(NetworkOwners::displayName(1, ""), "");
}

TEST(NetworkServiceTest, NamesWellKnownPorts) {
    // 3478 and 3497 are both STUN while 3498 has no name, which pins the upper end of that run of
    // ports.
    const std::vector<std::pair<std::uint16_t, std::optional<std::string>>> cases = {
        {22, "SSH"}, {443, "HTTPS"},       {8443, "HTTPS"}, {3478, "STUN"}, {3497, "STUN"},
        {3498, {}},  {41641, "Tailscale"}, {0, {}},         {5353, "mDNS"}, {853, "DoT"},
    };
    for (const auto& [port, name] : cases) {
        EXPECT_EQ(NetworkService::name(port), name) << port;
    }
}

TEST(NetworkOwnersGeneratorTest, RoundTrip) {
    const std::string ipv4 = "start,end,asn,org\n"
                             "9.0.0.0,9.0.0.255,64500,\"Example, Inc.\"\n"
                             "8.8.8.0,8.8.8.127,15169,Google LLC\r\n"
                             "8.8.8.128,8.8.8.255,15169,Google LLC\n"
                             "8.8.10.0,8.8.10.255,64501,\n"
                             "\n"
                             "9.0.1.0,9.0.1.255,64500,\"Example, Inc.\"\n"
                             "9.0.2.0,9.0.2.255,64502,\"Say \"\"hi\"\"\"\n";
    const std::string ipv6 = "2001:db8::,2001:db8::ffff,64500,\"Example, Inc.\"\n";
    NetworkOwnersGenerator::Counts counts;
    const auto inflated = NetworkOwnersGenerator::buildTable(ipv4, ipv6, &counts);
    const auto table = NetworkOwners::fromInflated(inflated);
    // 8.8.8.0 (merged), gap, 8.8.10.0, gap, 9.0.0.0 (merged with 9.0.1.0), 9.0.2.0, gap to the end.
    EXPECT_EQ(counts.v4Ranges, 7u);
    // One range for the listed block and one for the gap behind it.
    EXPECT_EQ(counts.v6Ranges, 2u);
    // AS64500 occurs in both the IPv4 and IPv6 text but is registered once, next to 15169, 64501
    // and 64502.
    EXPECT_EQ(counts.registrations, 4u);
    EXPECT_EQ(table.v4Count(), 7u);
    EXPECT_EQ(table.registrationCount(), 4u);

    const Owner google = Organization{15169, "AS15169 Google LLC"};
    const Owner example = Organization{64500, "AS64500 Example, Inc."};
    const Owner unknown = NetworkOwners::Unknown{};
    EXPECT_EQ(table.owner("8.8.8.255"), google);
    EXPECT_EQ(table.owner("8.8.9.0"), unknown);
    // With no organization in the row, the registered name is the AS number alone.
    EXPECT_EQ(table.owner("8.8.10.7"), Owner(Organization{64501, "AS64501"}));
    EXPECT_EQ(table.owner("8.8.11.0"), unknown);
    EXPECT_EQ(table.owner("9.0.1.200"), example);
    EXPECT_EQ(table.owner("9.0.2.1"), Owner(Organization{64502, "AS64502 Say \"hi\""}));
    EXPECT_EQ(table.owner("9.0.3.0"), unknown);
    EXPECT_EQ(table.owner("2001:db8::ff"), example);
    EXPECT_EQ(table.owner("2001:db8::1:0"), unknown);
    EXPECT_EQ(NetworkOwners(NetworkOwnersGenerator::deflateRaw(inflated)).v6Count(), 2u);

    // A field that is not a number and a quote left open must both stop the build instead of
    // dropping the row.
    EXPECT_THROW(NetworkOwnersGenerator::buildTable("1.0.0.0,1.0.0.255,notanumber,X\n", ""),
                 NetworkOwnersGenerator::InputError);
    EXPECT_THROW(NetworkOwnersGenerator::buildTable("1.0.0.0,1.0.0.255,1,\"open\n", ""),
                 NetworkOwnersGenerator::InputError);
}

TEST(NetworkOwnersTest, ShippedTableLoads) {
    auto table = NetworkOwners::loadShipped();
    ASSERT_TRUE(table.has_value());
    auto nameOf = [&](const std::string& address) -> std::string {
        // The result is held in a local because get_if returns a pointer into it.
        auto owner = table->owner(address);
        auto* organization = std::get_if<Organization>(&owner);
        return organization == nullptr ? "" : NetworkOwners::displayName(organization->asn, organization->registered);
    };
    EXPECT_EQ(nameOf("8.8.8.8"), "Google");
    EXPECT_EQ(nameOf("1.1.1.1"), "Cloudflare");
    EXPECT_EQ(nameOf("2606:4700::1111"), "Cloudflare");
}

TEST(NetworkOwnersTest, LoadingLogsMissingAndBrokenTables) {
    test::TemporaryFolder folder;
    const auto broken = folder.path() / "network-owners.bin";
    std::ofstream(broken) << "not deflate at all";
    test::LogCapture log;
    // Three ways to fail, each costing one log entry: no path at all, a file that does not
    // inflate, and a path with no file behind it.
    EXPECT_FALSE(NetworkOwners::load(std::nullopt).has_value());
    EXPECT_FALSE(NetworkOwners::load(broken).has_value());
    EXPECT_FALSE(NetworkOwners::load(folder.path() / "absent.bin").has_value());
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "network-owners.bin is missing from the resource bundle");
    EXPECT_TRUE(entries[1].message.starts_with("network-owners.bin could not be read: ")) << entries[1].message;
    EXPECT_EQ(entries[1].category, "app");
}

} // namespace
} // namespace duruzivoza
