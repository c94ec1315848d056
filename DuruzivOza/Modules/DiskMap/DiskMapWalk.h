#pragma once

#include "Measurement/EntryReader.h"
#include "Modules/DiskMap/DiskMapTree.h"
#include "Platform/CloneProbe.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

namespace duruzivoza {

// One disk-map walk: a folder, volume or file turned into a bounded size tree.
// Every entry below the root is visited depth-first in listing order and
// measured through the deduplicating sizer, so a hard-linked or cloned file
// counts once, under the first path met. Only the largest children of each
// folder down to a depth limit stay in the tree; the rest of a folder is one
// aggregate node. While the walk runs it hands out partial trees.
//
// The tree is read (listed and examined, see DirectoryWalk) on a thread of
// the walk's own while the calling thread builds the map from what it
// reports, in the same order; a partial tree is built from everything read
// before it.
//
// Below its root the walk enters no mount that the volume list hides (kernel
// and system file systems), no network or user-space mount and no automount
// point that has not been mounted: a stalled server would hang it and a cloud
// drive would download what it reads. Other volumes mounted below are entered
// (they are also roots of their own). The root's own file system is walked
// whatever it is.
struct DiskMapWalk {
    struct Limits {
        // Folders shallower than this keep their children (the root has depth 0).
        std::int64_t maximumDepth;
        // Children a folder keeps besides its rest node.
        std::int64_t maximumChildren;
        // An open folder's children are cut back once they number more than this.
        std::int64_t compactionThreshold;
        // Least time between two partial trees, in seconds.
        double publishInterval;

        friend bool operator==(const Limits&, const Limits&) = default;
    };

    // What the walk reads through (the live parts: Live::diskMapWalkParts()).
    // Without a clone probe or reader the walk reads the file system itself;
    // without a mount table or automount test it knows of no closed mounts.
    struct Parts {
        std::shared_ptr<const CloneProbe> clones;
        std::shared_ptr<const EntryReader> reader;
        // The mount table (mountinfo text); absent when it cannot be read.
        std::function<std::optional<std::string>()> mountTable;
        std::function<bool(const std::filesystem::path&)> isAutomountPoint;
    };

    using Publisher = std::function<void(const DiskMapTree&)>;

    DiskMapWalk(std::filesystem::path root, bool entersProtectedFolders, Limits limits,
                std::filesystem::path homeDirectory, Parts parts);

    // Extensions (lower case) that make a folder a package whatever else is known of it.
    static const std::set<std::string, std::less<>>& packageExtensions();
    // Whether a folder of this name is shown as one package item.
    static bool isPackageName(std::string_view name);

    // Walks, calling `publish` with partial trees on the calling thread, and
    // returns the final tree (incomplete when `stop` fired). The stop token is
    // tested before every entry and before every folder is closed. Never fails.
    DiskMapTree run(std::stop_token stop, const Publisher& publish) const;

    std::filesystem::path root;
    bool entersProtectedFolders = false;
    Limits limits;
    std::filesystem::path home;
    Parts parts;
};

} // namespace duruzivoza
