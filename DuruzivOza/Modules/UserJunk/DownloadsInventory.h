#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A stale entry of the Downloads folder.
struct StaleDownload {
    std::filesystem::path url;
    // Whole days since the reference date (never below 30).
    std::int64_t ageDays = 0;
    // True when the entry had no date added and its modification date served.
    bool usedModificationDate = false;

    friend bool operator==(const StaleDownload&, const StaleDownload&) = default;
};

// The top level of one folder (the user's Downloads): which entries are
// installers and which are stale. Reads listings and dates only; a folder that
// cannot be listed gives empty lists, and nothing is logged. Hidden entries
// are in neither list.
class DownloadsInventory {
public:
    using Date = std::chrono::system_clock::time_point;
    using Clock = std::function<Date()>;
    struct Dates {
        std::optional<Date> added;
        std::optional<Date> modified;
    };
    using DateReader = std::function<Dates(const std::filesystem::path&)>;

    // Path extensions (lower case) of installers: disk images, installer
    // packages, the platform's archives and the Linux package kinds.
    static constexpr std::array<std::string_view, 6> installerExtensions{"dmg", "pkg", "mpkg", "xip", "deb", "rpm"};
    // Disk images: the installers that can be attached.
    static constexpr std::string_view diskImageExtension = "dmg";
    static constexpr std::int64_t staleAgeSeconds = 2'592'000;
    // The most stale rows the user-junk cleaner offers one by one.
    static constexpr std::size_t maximumRows = 20;

    // `readDates` defaults to resourceDates().
    DownloadsInventory(std::filesystem::path downloadsDirectory, Clock now, DateReader readDates = nullptr);

    const std::filesystem::path& directory() const { return directory_; }

    // The installers, in the order people sort names (stable), as listed.
    std::vector<std::filesystem::path> installers() const;
    // Every entry added (or, without a date added, last modified) at least
    // 30 days before now, oldest first (stable). Not capped, and installers
    // are not left out.
    std::vector<StaleDownload> staleEntries() const;

    // Whether the name's last extension makes it an installer; a disk image.
    static bool isInstaller(const std::filesystem::path& path);
    static bool isDiskImage(const std::filesystem::path& path);

    // The entry's date added and modification date. Linux records no date
    // added: it is always absent here, so the modification date decides.
    static Dates resourceDates(const std::filesystem::path& path);

private:
    std::filesystem::path directory_;
    Clock now_;
    DateReader readDates_;
};

} // namespace duruzivoza
