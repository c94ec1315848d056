#pragma once

#include "Cleaner.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/Cache/OtherPlatform/DerivedDataDiscovery.h"
#include "Modules/Cache/OtherPlatform/LibraryCacheCatalogue.h"
#include "Modules/Cache/OtherPlatform/SimulatorInventory.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// The cache module in the other platform's layout: the build-products
// folders its developer tools' preferences name, the fixed rows of its
// library (LibraryCacheCatalogue), the cache folders and temporary entries
// of `cache`, one row per child of the library's caches folder, then the
// simulator devices and runtimes its inventory lists (a failure for each
// list that could not be taken); all in one pass of `cache`, so that data
// two rows reach counts once and a place one row offers is not offered
// again. It answers the same id and groups as `cache`.
class LibraryCacheCleaner final : public Cleaner {
public:
    LibraryCacheCleaner(CacheCleaner cache, const std::filesystem::path& systemRoot, DerivedDataDiscovery discovery,
                        SimulatorInventory inventory);

    std::string id() const override { return cache_.id(); }
    std::string title() const override { return cache_.title(); }
    ResourceDimension dimension() const override { return cache_.dimension(); }
    std::vector<std::string> plannedGroupIDs() const override { return cache_.plannedGroupIDs(); }
    Availability probe(std::stop_token stopToken) const override { return cache_.probe(stopToken); }
    using Cleaner::scan;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;

    const CacheCleaner& cache() const { return cache_; }

private:
    CacheCleaner cache_;
    LibraryCacheCatalogue catalogue_;
    DerivedDataDiscovery discovery_;
    SimulatorInventory inventory_;
};

} // namespace duruzivoza
