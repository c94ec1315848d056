#pragma once

#include <cstdint>

namespace duruzivoza {

// The sections of the user-junk module, an option set of bits.
struct UserJunkSections {
    std::uint32_t rawValue = 0;

    static constexpr UserJunkSections trash() { return {1}; }
    static constexpr UserJunkSections deviceBackups() { return {2}; }
    static constexpr UserJunkSections mail() { return {4}; }
    static constexpr UserJunkSections staleDownloads() { return {8}; }
    static constexpr UserJunkSections default_() { return {7}; }
    static constexpr UserJunkSections all() { return {15}; }

    constexpr bool contains(UserJunkSections other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr UserJunkSections operator|(UserJunkSections other) const { return {rawValue | other.rawValue}; }

    friend constexpr bool operator==(UserJunkSections, UserJunkSections) = default;
};

} // namespace duruzivoza
