#pragma once

#include "Access/AccessObstacle.h"
#include "Model/UnreadablePath.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace deruzev {

class UserDefaults;

// The places disk-map walks could not read, kept across launches so the
// Access page still lists them after a restart, each with when a walk found
// it. They are kept in the settings beside the last-scan record, under
// "access.unreadable": a list of maps with "path", "root" and "errno" (each
// absent when the place had none) and "foundAt" (seconds since 1970, UTC).
// A place is dropped as soon as a look finds it readable or gone.
class KeptUnreadablePlaces {
public:
    using Date = std::chrono::system_clock::time_point;

    struct Place {
        duruzivoza::UnreadablePath path;
        Date foundAt;

        friend bool operator==(const Place&, const Place&) = default;
    };

    static constexpr const char* key = "access.unreadable";
    // The most places kept; the ones found last stay.
    static constexpr std::size_t limit = 500;

    KeptUnreadablePlaces() = default;
    explicit KeptUnreadablePlaces(std::vector<Place> places);

    // The stored places; none when there are none or the entry is not such
    // a list (an entry that is not such a map is passed over).
    static KeptUnreadablePlaces load(const UserDefaults& defaults);
    // Writes the places; with none left the entry is removed.
    void save(UserDefaults& defaults) const;

    const std::vector<Place>& places() const { return places_; }
    bool empty() const { return places_.empty(); }
    std::vector<duruzivoza::UnreadablePath> paths() const;
    // When the place at `url` was found; nothing for a place not kept.
    std::optional<Date> foundAt(const std::filesystem::path& url) const;

    // What a walk found at `now`: new places are added, a place kept
    // already takes the new moment and what the walk saw.
    void note(const std::vector<duruzivoza::UnreadablePath>& found, Date now);
    // After a look at `checked`: a place looked at that is not among the
    // obstacles still closed is dropped. Places not looked at stay. Answers
    // whether any was dropped.
    bool keepClosed(const std::vector<duruzivoza::UnreadablePath>& checked,
                    const std::vector<duruzivoza::AccessObstacle>& closed);

    friend bool operator==(const KeptUnreadablePlaces&, const KeptUnreadablePlaces&) = default;

private:
    std::vector<Place> places_;
};

} // namespace deruzev
