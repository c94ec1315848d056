#pragma once

#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreParts.h"

#include <atomic>
#include <memory>

namespace deruzev::test {

// Store parts that touch nothing of the machine: fixed capacity, no volumes,
// no removal log, undetermined access states.
inline CleanerStore::Parts quietParts(CleanerStore::MakeCleaners makeCleaners) {
    CleanerStore::Parts parts;
    parts.makeCleaners = std::move(makeCleaners);
    parts.homeDirectory = "/home/user";
    parts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    parts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
    parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    parts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    parts.homeCapacity = [](const std::filesystem::path&) {
        return HomeVolumeCapacity{100, 1000, std::filesystem::path("/")};
    };
    parts.removalLog = nullptr;
    return parts;
}

inline CleanerStore::CleanerList cleanersOf(const std::vector<std::shared_ptr<FakeCleaner>>& fakes) {
    return CleanerStore::CleanerList(fakes.begin(), fakes.end());
}

// Runs one full scan to its end; answers whether it ended in time. A scan of
// every live module under the sanitizers, on a loaded two-processor machine,
// takes well over the event loop's usual twenty seconds; the deadline only
// keeps a hung scan from hanging the run.
inline bool scanToEnd(CleanerStore& store) {
    bool ended = false;
    store.scan().refresh([&] { ended = true; });
    return runUntil([&] { return ended; }, std::chrono::minutes(3));
}

} // namespace deruzev::test
