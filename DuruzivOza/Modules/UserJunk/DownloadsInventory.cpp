/*
 * Lists the top level of one folder twice over, independently: by name for installers and by age
 * for stale entries. Both methods make a fresh listing on each call and keep nothing between
 * calls. The clock and the date reader are injected, so ages can be computed against a fixed time.
 */
#include "Modules/UserJunk/DownloadsInventory.h"

#include "Services/AITools/FolderListing.h"
#include "Support/AsciiText.h"
#include "Support/FileDates.h"
#include "Support/TextOrder.h"

#include <algorithm>
#include <string>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// The result has no dot: "Setup.DMG" gives "dmg" and "a.tar.gz" gives "gz". A name without an
// extension gives empty text, which matches no installer kind.
std::string lowerExtension(const fs::path& path) {
    std::string extension = path.filename().extension().native();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    return asciiLowered(extension);
}

} // namespace

// An empty clock or reader is replaced here, so the methods can call both without a test.
DownloadsInventory::DownloadsInventory(fs::path downloadsDirectory, Clock now, DateReader readDates)
    : directory_(std::move(downloadsDirectory)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })),
      readDates_(readDates ? std::move(readDates) : DateReader(resourceDates)) {}

bool DownloadsInventory::isInstaller(const fs::path& path) {
    const auto extension = lowerExtension(path);
    return std::find(installerExtensions.begin(), installerExtensions.end(), extension) != installerExtensions.end();
}

bool DownloadsInventory::isDiskImage(const fs::path& path) { return lowerExtension(path) == diskImageExtension; }

DownloadsInventory::Dates DownloadsInventory::resourceDates(const fs::path& path) {
    return {std::nullopt, FileDates::modificationDate(path)};
}

std::vector<fs::path> DownloadsInventory::installers() const {
    auto listing = FolderListing::of(directory_, false);
    std::vector<fs::path> found;
    for (auto& entry : listing.entries) {
        if (isInstaller(entry)) {
            found.push_back(std::move(entry));
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const fs::path& left, const fs::path& right) {
        return TextOrder::finderLess(left.filename().native(), right.filename().native());
    });
    return found;
}

std::vector<StaleDownload> DownloadsInventory::staleEntries() const {
    auto listing = FolderListing::of(directory_, false);
    // Read once, so that all entries are measured against the same moment.
    const Date now = now_();
    struct Aged {
        fs::path url;
        std::chrono::nanoseconds age;
        bool usedModificationDate;
    };
    std::vector<Aged> kept;
    for (auto& entry : listing.entries) {
        const auto dates = readDates_(entry);
        std::optional<Date> reference = dates.added;
        bool usedModification = false;
        if (!reference) {
            reference = dates.modified;
            usedModification = true;
        }
        // Without either date the age is unknown, and the entry is not called stale.
        if (!reference) {
            continue;
        }
        const auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *reference);
        // The limit is inclusive: 2,592,000 seconds are 30 days of 86,400. A date in the future
        // gives a negative age and stays out.
        if (age >= std::chrono::seconds(staleAgeSeconds)) {
            kept.push_back({std::move(entry), age, usedModification});
        }
    }
    // Sorted by the exact age, since whole days would make entries of the same day equal.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Aged& left, const Aged& right) { return left.age > right.age; });
    std::vector<StaleDownload> stale;
    for (auto& entry : kept) {
        // Integer division drops the part of a day: 30 days and 23 hours give 30.
        const auto days = std::chrono::duration_cast<std::chrono::seconds>(entry.age).count() / 86'400;
        stale.push_back({std::move(entry.url), days, entry.usedModificationDate});
    }
    return stale;
}

} // namespace duruzivoza
