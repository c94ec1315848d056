#pragma once

#include "Measurement/PathSpellings.h"
#include "Measurement/ProtectedFolders.h"

#include <filesystem>

namespace duruzivoza {

// Decides which entries a walk may measure: nothing inside a privacy-guarded
// place (the personal folders of the gate's home) unless the walk started inside that place itself.
//
// A gate belongs to one home, given when it is made; `live()` is the current
// user's. Immutable after construction, so one gate may serve many threads.
class PrivacyGate {
public:
    explicit PrivacyGate(const std::filesystem::path& home);

    // The gate of the current user's home, built once.
    static const PrivacyGate& live();

    const ProtectedFolders& protectedFolders() const { return folders_; }
    const std::filesystem::path& home() const { return folders_.home(); }

    // Inside a personal folder of this gate's home.
    bool isGated(const std::filesystem::path& path) const;
    bool isGated(PathSpellingsView spellings) const;

    // Whether a walk started at `root` may measure or enter `entry`.
    bool mayDescend(const std::filesystem::path& entry, const std::filesystem::path& root) const;
    bool mayDescend(PathSpellingsView entry, PathSpellingsView root) const;
    // Same, with the root's own gating already worked out (once per walk).
    bool mayDescend(PathSpellingsView entry, PathSpellingsView root, bool rootIsGated) const;

    // Each spelling of the entry lies in one of the root's spellings.
    static bool isWithin(PathSpellingsView entry, PathSpellingsView root);

private:
    ProtectedFolders folders_;
};

} // namespace duruzivoza
