#include "Modules/Cache/OtherPlatform/LibraryCacheCleaner.h"

#include "Modules/Cache/OtherPlatform/DeveloperToolRows.h"
#include "Modules/Cache/OtherPlatform/LibraryCachesListing.h"

namespace duruzivoza {

namespace fs = std::filesystem;

LibraryCacheCleaner::LibraryCacheCleaner(CacheCleaner cache, const fs::path& systemRoot, DerivedDataDiscovery discovery,
                                         SimulatorInventory inventory)
    : cache_(std::move(cache)), catalogue_(cache_.home(), systemRoot), discovery_(std::move(discovery)),
      inventory_(std::move(inventory)) {}

ScanResult LibraryCacheCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    const auto& home = cache_.home();
    const LibraryCachesListing listing(catalogue_.cachesDirectory());
    CacheCleaner::Pass pass(cache_, stopToken, progress);
    pass.measure(DeveloperToolRows::buildProductRows(discovery_, home, cache_.scansProtectedFolders()));
    pass.measure(cache_.shownFixedRows(catalogue_.locations()));
    pass.measure(cache_.cacheFolderLocations(pass.claims(), stopToken));
    pass.measure(listing.rows([&](const fs::path& entry) { return pass.claims().excludes(entry); }));
    pass.measure(cache_.temporaryLocations(pass.claims(), stopToken));
    if (!stopToken.stop_requested()) {
        pass.measure(DeveloperToolRows::simulatorRows(inventory_, home, pass.failures(), stopToken));
    }
    auto roots = cache_.cacheRoots();
    roots.insert(roots.begin(), listing.folder());
    return pass.finish(roots);
}

} // namespace duruzivoza
