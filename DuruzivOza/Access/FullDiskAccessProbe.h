#pragma once

#include "Access/AccessFileSystem.h"
#include "Access/FullDiskAccessStatus.h"

namespace duruzivoza {

// Whether the application holds Full Disk Access: it may open the system's
// privacy database, which nothing else may read. Cheap enough to ask again
// and again. Where that database does not exist (any system but macOS) the
// answer is undetermined.
struct FullDiskAccessProbe {
    static constexpr const char* privacyDatabasePath = "/Library/Application Support/com.apple.TCC/TCC.db";

    AccessFileSystem fileSystem = AccessFileSystem::live();

    FullDiskAccessStatus status() const;
};

} // namespace duruzivoza
