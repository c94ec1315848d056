#pragma once

#include <QObject>
#include <filesystem>
#include <vector>

namespace deruzev {

// The installed applications of the audited folders. Only what the main
// window reads exists so far: it starts empty and unread, and a read hands it
// the applications found.
class InstalledApplicationIndex : public QObject {
    Q_OBJECT
public:
    explicit InstalledApplicationIndex(std::vector<std::filesystem::path> directories)
        : directories_(std::move(directories)) {}

    const std::vector<std::filesystem::path>& directories() const { return directories_; }
    // Whether the folders have been read at least once.
    bool hasRead() const { return hasRead_; }
    // The application bundles found by the latest read.
    const std::vector<std::filesystem::path>& applications() const { return applications_; }

    // The result of a read: marks the index read.
    void setApplications(std::vector<std::filesystem::path> applications) {
        applications_ = std::move(applications);
        hasRead_ = true;
        emit applicationsChanged();
    }

signals:
    void applicationsChanged();

private:
    std::vector<std::filesystem::path> directories_;
    std::vector<std::filesystem::path> applications_;
    bool hasRead_ = false;
};

} // namespace deruzev
