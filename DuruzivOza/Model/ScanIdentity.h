#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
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
    // When the entry was made (nanoseconds since the epoch), where the file
    // system reports it, and when its status last changed as measured. A
    // file deleted and made again can get the same inode number back: a
    // different birth time, or lacking one a later change time, says it is
    // not the entry the scan saw. Neither is written to any log.
    std::optional<std::int64_t> birthTime;
    std::optional<std::int64_t> changeTime;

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

    // The identities of one row by path, for a row of many places (a Trash
    // of thousands of items): each place is looked up, not searched for. It
    // reads the vector it was made over, identities added to it later
    // included, and answers as `find` does.
    class Lookup {
    public:
        explicit Lookup(const std::vector<ScanIdentity>& identities) : identities_(identities) {}

        const ScanIdentity* find(const std::filesystem::path& place) const {
            for (; indexed_ < identities_.size(); ++indexed_) {
                byPath_.try_emplace(key(identities_[indexed_].path), indexed_);
            }
            const auto found = byPath_.find(key(place));
            return found == byPath_.end() ? nullptr : &identities_[found->second];
        }

    private:
        // Paths are equal as `std::filesystem::path` compares them: part by
        // part, so "/a//b" is "/a/b".
        static std::string key(const std::filesystem::path& place) {
            std::string joined;
            for (const auto& part : place) {
                joined += part.native();
                joined += '\0';
            }
            return joined;
        }

        const std::vector<ScanIdentity>& identities_;
        mutable std::unordered_map<std::string, std::size_t> byPath_;
        mutable std::size_t indexed_ = 0;
    };

    // Whether an entry examined now, with the given device, inode, kind and
    // times, is still the one identified.
    bool matches(std::uint64_t deviceNow, std::uint64_t inodeNow, Kind kindNow,
                 std::optional<std::int64_t> birthTimeNow, std::int64_t changeTimeNow) const {
        if (deviceNow != device || inodeNow != inode || kindNow != kind) {
            return false;
        }
        if (birthTime && birthTimeNow) {
            return *birthTime == *birthTimeNow;
        }
        return !changeTime || changeTimeNow <= *changeTime;
    }

    friend bool operator==(const ScanIdentity&, const ScanIdentity&) = default;
};

} // namespace duruzivoza
