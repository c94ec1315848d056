#pragma once

#include <QObject>
#include <filesystem>
#include <vector>

namespace deruzev {

// The installed applications of the audited folders. Only its construction
// exists so far: it starts empty and unread.
class InstalledApplicationIndex : public QObject {
    Q_OBJECT
public:
    explicit InstalledApplicationIndex(std::vector<std::filesystem::path> directories)
        : directories_(std::move(directories)) {}

    const std::vector<std::filesystem::path>& directories() const { return directories_; }
    bool hasRead() const { return false; }

private:
    std::vector<std::filesystem::path> directories_;
};

} // namespace deruzev
