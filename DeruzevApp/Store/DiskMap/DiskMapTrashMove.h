#pragma once

#include "Modules/DiskMap/DiskMapNode.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunResult.h"
#include "Removal/Remover.h"
#include "Removal/TrashRoute.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace deruzev {

// The one-press move of a disk-map node to the Trash: the remover's trash
// method, never a permanent deletion and never a fallback to one, with every
// check of a cleanup's removal. The entry must still be the one the walk saw
// (device, inode, the parent folder as the walk resolved it); the remover's
// guard refuses the root folder, the home folder and the folders holding
// it, the system folders and the application's own data; a mount point, a
// folder with a mount below it and a volume without a usable Trash are
// refused with their reason.
//
// A move takes the removal run lock for its whole length, so it and a
// cleanup wait for each other. Synchronous: the model calls it on a worker.
class DiskMapTrashMove {
public:
    // Every part is given: no remover, and so no Trash, is made here.
    struct Parts {
        Parts(duruzivoza::Remover givenRemover, std::shared_ptr<duruzivoza::RemovalLog> givenLog,
              duruzivoza::TrashRoute givenTrashRoute)
            : remover(std::move(givenRemover)), log(std::move(givenLog)), trashRoute(std::move(givenTrashRoute)) {}

        duruzivoza::Remover remover;
        std::shared_ptr<duruzivoza::RemovalLog> log;
        duruzivoza::TrashRoute trashRoute;
    };

    struct Outcome {
        enum class Kind { trashed, refused };
        Kind kind = Kind::refused;
        // refused: why nothing was moved.
        std::string reason;
        // trashed, but the removal record is not in the log: the localized reason.
        std::optional<std::string> logFailure;
        // trashed: the move as a one-step run (for the follow-up).
        duruzivoza::RemovalRunResult result;
    };

    // The live remover (without its permanent deletion) and Trash come from
    // the composition (CompositionSteps::diskMapTrashMove()).
    explicit DiskMapTrashMove(Parts parts) : parts_(std::move(parts)) {}

    // Moves the node to the Trash; never throws.
    Outcome move(const duruzivoza::DiskMapNode& node) const;

    const Parts& parts() const { return parts_; }

private:
    Parts parts_;
};

} // namespace deruzev
