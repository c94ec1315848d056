#include "Store/Sessions/VolumeSession.h"

#include "Measurement/VolumeCapacityError.h"
#include "Store/Sessions/Announce.h"
#include "Store/Sessions/StoreContext.h"
#include "Support/EngineError.h"

namespace deruzev {

namespace {} // namespace

VolumeSession::VolumeSession(StoreContext& context, QObject* parent) : QObject(parent), context_(context) {}

VolumeSession::~VolumeSession() = default;

void VolumeSession::read() {
    ++readsInFlight_;
    auto listedVolumes = context_.parts.listedVolumes;
    auto volumeReadings = context_.parts.volumeReadings;
    auto homeCapacity = context_.parts.homeCapacity;
    auto home = context_.parts.homeDirectory;
    context_.workers->run([this, listedVolumes, volumeReadings, homeCapacity, home] {
        // A reader the store was not given knows of no volume, and no
        // capacity is available.
        std::set<std::string> listed;
        for (const auto& url : listedVolumes ? listedVolumes() : std::vector<std::filesystem::path>{}) {
            listed.insert(url.string());
        }
        auto readings = volumeReadings ? volumeReadings() : std::vector<duruzivoza::VolumeReading>{};
        std::optional<HomeVolumeCapacity> capacity;
        std::optional<std::string> failure;
        try {
            if (!homeCapacity) {
                throw duruzivoza::VolumeCapacityError::capacityUnavailable(home);
            }
            capacity = homeCapacity(home);
        } catch (const std::exception& error) {
            failure = duruzivoza::describe(error);
        }
        context_.post([this, listed = std::move(listed), readings = std::move(readings), capacity, failure]() mutable {
            listedVolumePaths_ = std::move(listed);
            announce(*this, volumes_, std::move(readings), &VolumeSession::volumesChanged);
            if (capacity) {
                announce(*this, availableBytes_, std::optional<std::int64_t>(capacity->availableBytes),
                         &VolumeSession::availableBytesChanged);
                announce(*this, totalBytes_, std::optional<std::int64_t>(capacity->totalBytes),
                         &VolumeSession::totalBytesChanged);
                announce(*this, displayedVolumeURL_, capacity->volumeURL, &VolumeSession::displayedVolumeURLChanged);
                announce(*this, lastError_, std::optional<std::string>(), &VolumeSession::lastErrorChanged);
            } else {
                announce(*this, availableBytes_, std::optional<std::int64_t>(), &VolumeSession::availableBytesChanged);
                announce(*this, totalBytes_, std::optional<std::int64_t>(), &VolumeSession::totalBytesChanged);
                announce(*this, displayedVolumeURL_, std::optional<std::filesystem::path>(),
                         &VolumeSession::displayedVolumeURLChanged);
                announce(*this, lastError_, failure, &VolumeSession::lastErrorChanged);
            }
            if (--readsInFlight_ == 0 && settled_) {
                settled_();
            }
        });
    });
}

std::optional<std::string> VolumeSession::listedVolume(const std::filesystem::path& url) const {
    const std::string path = url.string();
    std::optional<std::string> best;
    for (const auto& listed : listedVolumePaths_) {
        const bool inside =
            path == listed ||
            (listed == "/" ? path.starts_with("/")
                           : path.size() > listed.size() && path.starts_with(listed) && path[listed.size()] == '/');
        if (inside && (!best || listed.size() > best->size())) {
            best = listed;
        }
    }
    return best;
}

bool VolumeSession::isOnDisplayedVolume(const duruzivoza::CleanupItem& item) const {
    if (!displayedVolumeURL_ || !item.volumeURL) {
        return true;
    }
    if (item.volumeURL->string() == displayedVolumeURL_->string()) {
        return true;
    }
    const auto listed = listedVolume(*item.volumeURL);
    return !listed || *listed == displayedVolumeURL_->string();
}

void VolumeSession::setAvailableBytesForTesting(std::optional<std::int64_t> bytes) {
    announce(*this, availableBytes_, bytes, &VolumeSession::availableBytesChanged);
}

void VolumeSession::setLastErrorForTesting(std::optional<std::string> error) {
    announce(*this, lastError_, std::move(error), &VolumeSession::lastErrorChanged);
}

void VolumeSession::setVolumesForTesting(std::optional<std::filesystem::path> displayed, std::set<std::string> listed) {
    listedVolumePaths_ = std::move(listed);
    announce(*this, displayedVolumeURL_, std::move(displayed), &VolumeSession::displayedVolumeURLChanged);
}

} // namespace deruzev

#include "moc_VolumeSession.cpp"
