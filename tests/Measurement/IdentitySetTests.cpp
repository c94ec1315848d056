/*
 * Feeds IdentitySet the same 200000 device and inode pairs as a std::set and requires the same
 * answer from each insert, then checks lookups and that a copy is independent.
 */
#include "Measurement/IdentitySet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

using namespace duruzivoza;

TEST(IdentitySet, AgreesWithAPlainSetAcrossDevicesAndGrowth) {
    IdentitySet set;
    std::set<std::pair<std::uint64_t, std::uint64_t>> reference;
    // The fixed seed makes every run insert the same pairs.
    std::mt19937_64 random(7);
    for (int index = 0; index < 200000; ++index) {
        std::uint64_t device = index % 3 == 0 ? 0x10300000001ull : (index % 3 == 1 ? 2049 : 0);
        // Runs of neighbouring inodes, large scattered ones, repeats and inode 0.
        std::uint64_t inode = index % 5 == 0 ? random() : static_cast<std::uint64_t>(index / 2);
        bool isNew = reference.emplace(device, inode).second;
        ASSERT_EQ(set.insert(device, inode), isNew) << device << " " << inode;
    }
    EXPECT_EQ(set.size(), reference.size());
    for (const auto& [device, inode] : reference) {
        ASSERT_TRUE(set.contains(device, inode));
    }
    EXPECT_FALSE(set.contains(2049, 0xFFFFFFFFFFFFull));
    EXPECT_FALSE(set.contains(99, 1));

    IdentitySet copy = set;
    // Already present from index 1, which gives device 2049 and inode 1 / 2 = 0.
    EXPECT_FALSE(copy.insert(2049, 0));
    EXPECT_TRUE(copy.insert(99, 1));
    EXPECT_FALSE(set.contains(99, 1));
    EXPECT_EQ(copy.size(), set.size() + 1);
}
