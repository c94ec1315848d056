#include "Store/Sessions/StoreContext.h"

#include "Measurement/ScanContainment.h"

namespace deruzev {

StoreContext::StoreContext(StoreParts storeParts, QObject* owner) : parts(std::move(storeParts)) {
    EventWake::attach(wake, mailbox, owner);
    workers = std::make_unique<WorkerThreads>(2);
    if (parts.searchedFolders.empty()) {
        parts.searchedFolders = duruzivoza::ScanContainment::liveSearchedFolders();
        if (!parts.homeDirectory.empty()) {
            parts.searchedFolders.push_back(parts.homeDirectory);
        }
    }
}

StoreContext::~StoreContext() = default;

WorkerThreads& StoreContext::memoryWorkers() {
    if (!memoryPool) {
        memoryPool = std::make_unique<WorkerThreads>(2);
    }
    return *memoryPool;
}

} // namespace deruzev
