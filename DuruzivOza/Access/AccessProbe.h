#pragma once

#include "Access/AccessFileSystem.h"
#include "Access/AccessObstacle.h"
#include "Access/AccessReport.h"
#include "Model/UnreadablePath.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace duruzivoza {

// Looks again at the paths a scan could not read and explains why each is
// still closed. Blocking; run it off the interface thread.
struct AccessProbe {
    // The probe the application uses (Live::accessProbe()): the real file
    // system and the process's real user id.
    AccessFileSystem fileSystem;
    std::uint32_t currentUserID = 0;

    // The obstacle keeping the path closed; absent when it is gone or readable now.
    std::optional<AccessObstacle> classify(const UnreadablePath& path) const;

    // One obstacle per distinct item (paths resolving to the same item count
    // once, the first one met standing for them), in the order handed over.
    AccessReport report(const std::vector<UnreadablePath>& paths, std::int64_t unreadableFileCount,
                        FullDiskAccessStatus fullDiskAccess, CodeSignatureStatus codeSignature) const;

private:
    // Whether the current user owns the item and has the `required` owner bits.
    bool ownedAndPermitted(const AccessFacts& facts, std::uint16_t required) const;
    // Why an item that cannot even be looked at is closed, told by the
    // folder above it that keeps it out of reach.
    AccessObstacle::Kind closingFolderKind(const std::filesystem::path& url) const;
};

} // namespace duruzivoza
