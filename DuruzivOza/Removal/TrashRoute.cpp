#include "Removal/TrashRoute.h"

#include <stdexcept>

namespace duruzivoza {

TrashRoute TrashRoute::throughTrash(std::shared_ptr<const Trash> trash) {
    if (!trash) {
        throw std::invalid_argument("TrashRoute needs a Trash");
    }
    return TrashRoute(std::move(trash), nullptr);
}

TrashRoute TrashRoute::through(Mover mover) {
    if (!mover) {
        throw std::invalid_argument("TrashRoute needs a mover");
    }
    return TrashRoute(nullptr, std::move(mover));
}

std::optional<std::filesystem::path> TrashRoute::move(const std::filesystem::path& path) const {
    if (trash_) {
        return trash_->moveToTrash(path);
    }
    return mover_(path);
}

std::optional<std::filesystem::path> TrashRoute::move(const VerifiedEntry& entry) const {
    if (trash_) {
        return trash_->moveToTrash(entry);
    }
    return mover_(entry.canonicalPath);
}

} // namespace duruzivoza
