#pragma once

#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleRow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace deruzev {

// The overview's module cards, as figures: which modules of the cleanup tab
// hold the most and what their biggest groups are.
namespace ModuleRanking {

struct Entry {
    CleanerStore::Module module;
    std::int64_t bytes = 0;
};

inline constexpr std::size_t cardCount = 4;

// The cleanup tab's modules by their actionable bytes, largest first; equal
// ones keep the tab's order; at most four, those at 0 bytes included.
std::vector<Entry> ranked(const CleanerStore& store);
// The meters' full scale: the first entry's bytes, at least 1.
std::int64_t largest(const std::vector<Entry>& entries);
// The module's two largest groups above 0 bytes, each as its title and size,
// joined by " · "; empty when none is above 0.
std::string topGroups(const CleanerStore& store, const CleanerStore::Module& module);
// The ids in order (what a reordering is keyed on).
std::vector<std::string> ids(const std::vector<Entry>& entries);

} // namespace ModuleRanking
} // namespace deruzev
