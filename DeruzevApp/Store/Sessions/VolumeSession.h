#pragma once

#include "Measurement/VolumeReading.h"
#include "Model/CleanupItem.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace deruzev {

struct StoreContext;

// The home volume's capacity, the mounted volumes and the displayed volume
// that the figures count on. Read on a worker; the results land on the
// store's thread, each field announcing its own change.
class VolumeSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<std::int64_t> availableBytes READ availableBytes NOTIFY availableBytesChanged)
    Q_PROPERTY(std::optional<std::int64_t> totalBytes READ totalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(std::optional<std::filesystem::path> displayedVolumeURL READ displayedVolumeURL NOTIFY
                   displayedVolumeURLChanged)
    Q_PROPERTY(std::vector<duruzivoza::VolumeReading> volumes READ volumes NOTIFY volumesChanged)
    Q_PROPERTY(std::optional<std::string> lastError READ lastError NOTIFY lastErrorChanged)

public:
    explicit VolumeSession(StoreContext& context, QObject* parent = nullptr);
    ~VolumeSession() override;

    std::optional<std::int64_t> availableBytes() const { return availableBytes_; }
    std::optional<std::int64_t> totalBytes() const { return totalBytes_; }
    const std::optional<std::filesystem::path>& displayedVolumeURL() const { return displayedVolumeURL_; }
    const std::vector<duruzivoza::VolumeReading>& volumes() const { return volumes_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

    // Reads the capacity and the volumes again on a worker.
    void read();
    // Whether a read is under way.
    bool isReading() const { return readsInFlight_ > 0; }
    // Called on the store's thread each time the last read under way has landed.
    void whenSettled(std::function<void()> settled) { settled_ = std::move(settled); }
    // Whether the item lies on the displayed volume; an item without a
    // volume, or on a volume not listed, counts as on it.
    bool isOnDisplayedVolume(const duruzivoza::CleanupItem& item) const;

    void setAvailableBytesForTesting(std::optional<std::int64_t> bytes);
    void setLastErrorForTesting(std::optional<std::string> error);
    void setVolumesForTesting(std::optional<std::filesystem::path> displayed, std::set<std::string> listed);

signals:
    void availableBytesChanged();
    void totalBytesChanged();
    void displayedVolumeURLChanged();
    void volumesChanged();
    void lastErrorChanged();

private:
    std::optional<std::string> listedVolume(const std::filesystem::path& url) const;

    StoreContext& context_;
    std::optional<std::int64_t> availableBytes_;
    std::optional<std::int64_t> totalBytes_;
    std::optional<std::filesystem::path> displayedVolumeURL_;
    std::vector<duruzivoza::VolumeReading> volumes_;
    std::set<std::string> listedVolumePaths_;
    std::optional<std::string> lastError_;
    int readsInFlight_ = 0;
    std::function<void()> settled_;
};

} // namespace deruzev
