#pragma once

#include "Services/Processes/ProcessList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace duruzivoza {

// Whether a process whose parent has the given pid was orphaned and adopted.
// On this system orphans go to the nearest subreaper, not always to pid 1.
using AdoptionTest = std::function<bool(std::int32_t parentPID)>;

// The live adoption test: the parent is pid 1, the user's service manager
// ("systemd" started with "--user"), or the first process of a pid namespace
// (a container's init). Each parent is read once per instance; safe to call
// from several threads.
class ProcessAdoption {
public:
    // Reads the parents in `processes`' table (normally the one under /proc).
    explicit ProcessAdoption(ProcessList processes);

    bool isAdoptedBy(std::int32_t parentPID) const;
    // This instance as an AdoptionTest (the instance must outlive it).
    AdoptionTest test() const;

private:
    bool readAdopter(std::int32_t parentPID) const;

    std::filesystem::path procRoot_;
    ProcessList processes_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::int32_t, bool> known_;
};

} // namespace duruzivoza
