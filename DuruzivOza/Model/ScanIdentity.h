#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace duruzivoza {

// The entry a removal path stood for when it was measured: the removal acts
// only when the path still leads there. Its parent folder is kept as a
// canonical path (every link above the entry resolved when it was read), so
// the removal can reopen exactly that folder without following any link.
struct ScanIdentity {
    enum class Kind { file, folder, link, other };

    // The removal path as the row names it.
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Kind kind = Kind::other;
    // The folder holding the entry, links resolved.
    std::filesystem::path canonicalParent;

    // The identity recorded for `path` among `identities`, if any.
    static std::optional<ScanIdentity> find(const std::vector<ScanIdentity>& identities,
                                            const std::filesystem::path& path) {
        for (const auto& identity : identities) {
            if (identity.path == path) {
                return identity;
            }
        }
        return std::nullopt;
    }

    friend bool operator==(const ScanIdentity&, const ScanIdentity&) = default;
};

} // namespace duruzivoza
