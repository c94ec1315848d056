#include "Store/Access/KeptUnreadablePlaces.h"

#include "Store/Settings/UserDefaults.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace deruzev {
namespace {

QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::optional<std::filesystem::path> pathIn(const QVariantMap& map, const QString& name) {
    const auto value = map.value(name);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(value.toString().toStdString());
}

std::optional<KeptUnreadablePlaces::Place> placeFrom(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const auto map = stored.toMap();
    const auto url = pathIn(map, QStringLiteral("path"));
    const auto found = map.value(QStringLiteral("foundAt"));
    if (!url || !url->is_absolute() || !UserDefaults::holdsNumber(found)) {
        return std::nullopt;
    }
    const double seconds = found.toDouble();
    // Beyond what the clock's microseconds hold: not a moment of ours.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12) {
        return std::nullopt;
    }
    KeptUnreadablePlaces::Place place;
    place.path.url = *url;
    place.path.root = pathIn(map, QStringLiteral("root"));
    if (const auto error = map.value(QStringLiteral("errno")); UserDefaults::holdsNumber(error)) {
        const auto value = error.toLongLong();
        if (value > 0 && value <= std::numeric_limits<std::int32_t>::max()) {
            place.path.errnoValue = static_cast<std::int32_t>(value);
        }
    }
    place.foundAt = KeptUnreadablePlaces::Date(
        std::chrono::duration_cast<KeptUnreadablePlaces::Date::duration>(std::chrono::duration<double>(seconds)));
    return place;
}

} // namespace

KeptUnreadablePlaces::KeptUnreadablePlaces(std::vector<Place> places) : places_(std::move(places)) {}

KeptUnreadablePlaces KeptUnreadablePlaces::load(const UserDefaults& defaults) {
    const auto stored = defaults.object(key);
    if (!stored || stored->typeId() != QMetaType::QVariantList) {
        return {};
    }
    std::vector<Place> places;
    for (const auto& entry : stored->toList()) {
        auto place = placeFrom(entry);
        if (!place) {
            continue;
        }
        const auto same = std::find_if(places.begin(), places.end(),
                                       [&](const Place& kept) { return kept.path.url == place->path.url; });
        if (same != places.end()) {
            *same = std::move(*place);
        } else {
            places.push_back(std::move(*place));
        }
    }
    if (places.size() > limit) {
        places.erase(places.begin(), places.end() - static_cast<std::ptrdiff_t>(limit));
    }
    return KeptUnreadablePlaces(std::move(places));
}

void KeptUnreadablePlaces::save(UserDefaults& defaults) const {
    if (places_.empty()) {
        defaults.remove(key);
        return;
    }
    QVariantList list;
    for (const auto& place : places_) {
        QVariantMap map;
        map.insert(QStringLiteral("path"), text(place.path.url));
        if (place.path.root) {
            map.insert(QStringLiteral("root"), text(*place.path.root));
        }
        if (place.path.errnoValue) {
            map.insert(QStringLiteral("errno"), static_cast<qint64>(*place.path.errnoValue));
        }
        map.insert(QStringLiteral("foundAt"), std::chrono::duration<double>(place.foundAt.time_since_epoch()).count());
        list.push_back(map);
    }
    defaults.set(key, list);
}

std::vector<duruzivoza::UnreadablePath> KeptUnreadablePlaces::paths() const {
    std::vector<duruzivoza::UnreadablePath> paths;
    paths.reserve(places_.size());
    for (const auto& place : places_) {
        paths.push_back(place.path);
    }
    return paths;
}

std::optional<KeptUnreadablePlaces::Date> KeptUnreadablePlaces::foundAt(const std::filesystem::path& url) const {
    const auto found =
        std::find_if(places_.begin(), places_.end(), [&](const Place& place) { return place.path.url == url; });
    if (found == places_.end()) {
        return std::nullopt;
    }
    return found->foundAt;
}

void KeptUnreadablePlaces::note(const std::vector<duruzivoza::UnreadablePath>& found, Date now) {
    for (const auto& path : found) {
        std::erase_if(places_, [&](const Place& place) { return place.path.url == path.url; });
        places_.push_back({path, now});
    }
    if (places_.size() > limit) {
        places_.erase(places_.begin(), places_.end() - static_cast<std::ptrdiff_t>(limit));
    }
}

bool KeptUnreadablePlaces::keepClosed(const std::vector<duruzivoza::UnreadablePath>& checked,
                                      const std::vector<duruzivoza::AccessObstacle>& closed) {
    const auto before = places_.size();
    std::erase_if(places_, [&](const Place& place) {
        const bool looked = std::any_of(checked.begin(), checked.end(), [&](const duruzivoza::UnreadablePath& path) {
            return path.url == place.path.url;
        });
        const bool stillClosed =
            std::any_of(closed.begin(), closed.end(),
                        [&](const duruzivoza::AccessObstacle& obstacle) { return obstacle.url == place.path.url; });
        return looked && !stillClosed;
    });
    return places_.size() != before;
}

} // namespace deruzev
