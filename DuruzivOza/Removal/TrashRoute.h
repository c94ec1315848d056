#pragma once

#include "Removal/Trash.h"
#include "Removal/VerifiedEntry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace duruzivoza {

// The way an item whose method moves it to the Trash on its own route (an
// application bundle) gets there: live, through the desktop Trash; otherwise
// handed to a mover that moves it and reports where it now lies (another
// platform's script route, a test's fake).
class TrashRoute {
public:
    // Moves the item at a path and answers its place in the Trash (a folder's
    // place ends with a slash), or nothing when none was reported.
    using Mover = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    // Through the desktop Trash.
    static TrashRoute throughTrash(std::shared_ptr<const Trash> trash);
    // Through `mover`.
    static TrashRoute through(Mover mover);

    // Moves the item and answers its place in the Trash, or nothing when none
    // was reported. Passes on the desktop Trash's errors (TrashError) and the
    // mover's unchanged.
    std::optional<std::filesystem::path> move(const std::filesystem::path& path) const;
    // Moves an entry verified just before: through the desktop Trash, with
    // one rename from its open parent; through a mover, by its place with the
    // links above it resolved (a mover can only name a path).
    std::optional<std::filesystem::path> move(const VerifiedEntry& entry) const;

private:
    TrashRoute(std::shared_ptr<const Trash> trash, Mover mover) : trash_(std::move(trash)), mover_(std::move(mover)) {}

    std::shared_ptr<const Trash> trash_;
    Mover mover_;
};

} // namespace duruzivoza
