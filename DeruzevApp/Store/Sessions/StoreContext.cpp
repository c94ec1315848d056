#include "Store/Sessions/StoreContext.h"

namespace deruzev {

StoreContext::StoreContext(StoreParts storeParts, QObject* owner) : parts(std::move(storeParts)) {
    EventWake::attach(wake, mailbox, owner);
    workers = std::make_unique<WorkerThreads>(2);
    // No folders named: the home folder is the one searched folder.
    if (parts.searchedFolders.empty() && !parts.homeDirectory.empty()) {
        parts.searchedFolders.push_back(parts.homeDirectory);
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
