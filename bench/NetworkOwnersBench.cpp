// Loads the shipped address-owner table, then classifies 1,000,000 address
// texts of a fixed-seed mix (public IPv4, IPv6, IPv4-mapped IPv6, local
// addresses). Target: under 500 ns per lookup and a load under 0.5 s.
//
// Last line: lookups= ns_per_lookup= load_seconds= v4_ranges= v6_ranges= registrations=

#include "Modules/Network/NetworkOwners.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

int main() {
    using namespace duruzivoza;
    using Clock = std::chrono::steady_clock;

    const auto loadStart = Clock::now();
    auto table = NetworkOwners::loadShipped();
    const std::chrono::duration<double> loadTime = Clock::now() - loadStart;
    if (!table) {
        std::fprintf(stderr, "NetworkOwnersBench: the shipped table could not be loaded\n");
        return 1;
    }

    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> octet(0, 255);
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    std::vector<std::string> addresses;
    constexpr int distinct = 4096;
    addresses.reserve(distinct);
    for (int index = 0; index < distinct; ++index) {
        char text[64];
        switch (index % 4) {
        case 0:
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", 1 + octet(random) % 223, octet(random), octet(random),
                          octet(random));
            break;
        case 1:
            std::snprintf(text, sizeof text, "2%03x:%x:%x::%x", word(random) % 0x1000, word(random), word(random),
                          word(random));
            break;
        case 2:
            std::snprintf(text, sizeof text, "::ffff:%d.%d.%d.%d", 1 + octet(random) % 223, octet(random),
                          octet(random), octet(random));
            break;
        default:
            std::snprintf(text, sizeof text, index % 8 == 3 ? "192.168.%d.%d" : "fe80::%x:%x%%eth0", octet(random),
                          octet(random));
            break;
        }
        addresses.emplace_back(text);
    }

    constexpr long lookups = 1'000'000;
    std::size_t organisations = 0;
    const auto start = Clock::now();
    for (long index = 0; index < lookups; ++index) {
        auto owner = table->owner(addresses[static_cast<std::size_t>(index) % addresses.size()]);
        organisations += std::holds_alternative<NetworkOwners::Organization>(owner) ? 1 : 0;
    }
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;

    std::printf("organisations_found=%zu\n", organisations);
    std::printf("lookups=%ld ns_per_lookup=%.1f load_seconds=%.4f v4_ranges=%zu v6_ranges=%zu registrations=%zu\n",
                lookups, elapsed.count() / static_cast<double>(lookups), loadTime.count(), table->v4Count(),
                table->v6Count(), table->registrationCount());
    return 0;
}
