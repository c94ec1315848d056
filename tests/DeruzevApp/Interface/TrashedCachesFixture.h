#pragma once

// A home with two cache files, "locked" and "plain", that a fake cache
// cleaner lists while they exist, and store parts that remove for real: the
// removal runner over the temporary home's Trash and a removal log of its own.
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

inline CleanerStore::Parts trashedCachesParts(duruzivoza::test::TemporaryFolder& folder,
                                              const std::filesystem::path& home,
                                              std::optional<std::string> groupID = std::nullopt) {
    folder.write("home/caches/locked", "aaaa");
    folder.write("home/caches/plain", "bbbbbbbb");
    folder.write("home/keep.txt", "mine");
    auto cache = std::make_shared<FakeCleaner>();
    cache->moduleID = "cache";
    cache->result = [home, groupID](const duruzivoza::ScanProgressHandler&) {
        std::vector<duruzivoza::CleanupItem> found;
        for (const char* name : {"locked", "plain"}) {
            const auto path = home / "caches" / name;
            if (std::filesystem::exists(path)) {
                auto row =
                    item(std::string("cache.") + name,
                         name == std::string("locked") ? duruzivoza::RiskTier::locked : duruzivoza::RiskTier::on, 4);
                row.path = path;
                row.groupID = groupID;
                row.reversibility = duruzivoza::Reversibility::trash;
                found.push_back(std::move(row));
            }
        }
        return duruzivoza::ScanResult(found, {});
    };
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    auto parts = quietParts([cache] { return cleanersOf({cache}); });
    parts.homeDirectory = home;
    parts.removalLog = log;
    parts.runner = std::make_shared<duruzivoza::RemovalRunner>(
        log, [] { return std::chrono::system_clock::now(); },
        duruzivoza::VolumeProbe::over(duruzivoza::VolumeSource::live()), nullptr, duruzivoza::Live::trashRoute(),
        duruzivoza::Live::removalRunnerParts());
    return parts;
}

} // namespace deruzev::test
