#pragma once

#include "Store/Sessions/CleanerStore.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

class EventWake;
class MainThreadMailbox;
class WorkerThreads;

// The row of another module that already lists a disk-map node: the page
// offers to open that module at that row.
struct DiskMapHandover {
    std::string moduleID;
    std::string moduleTitle;
    std::optional<std::string> groupID;
    std::string itemID;
    std::string itemTitle;

    // The row that fits the place best, over the modules in their order:
    // the row for exactly the place, else the nearest row above it, else the
    // shallowest row inside it (a row at most 99 levels above beats every row
    // inside). Notes and the disk map's own rows never count; among equal
    // fits the first in module, item and path order wins. Resolves every
    // row's paths: call it off the main thread.
    static std::optional<DiskMapHandover> owner(const std::filesystem::path& url,
                                                const std::vector<CleanerStore::Module>& modules);

    friend bool operator==(const DiskMapHandover&, const DiskMapHandover&) = default;
};

// Looks for the handover on a worker, from a snapshot of the modules; the
// answer lands on the thread that made the search. Only the newest request
// answers: an answer to an older one is dropped. Destroying the search drops
// every answer not yet landed.
class DiskMapHandoverSearch {
public:
    using Answer = std::function<void(std::optional<DiskMapHandover>)>;

    DiskMapHandoverSearch();
    ~DiskMapHandoverSearch();
    DiskMapHandoverSearch(const DiskMapHandoverSearch&) = delete;
    DiskMapHandoverSearch& operator=(const DiskMapHandoverSearch&) = delete;

    // Without a place the answer is none, at once.
    void request(std::optional<std::filesystem::path> url, std::vector<CleanerStore::Module> modules, Answer answer);

private:
    std::atomic<std::uint64_t> latest_ = 0;
    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // Declared last: destroyed first.
    std::unique_ptr<WorkerThreads> worker_;
};

} // namespace deruzev
