#pragma once

#include "Model/RemovalPreference.h"
#include "Model/WatchInterval.h"
#include "Model/WatchThreshold.h"
#include "Modules/Cache/TemporaryThresholds.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Settings/LanguagePreference.h"

#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {
class RemovalLog;
}

namespace deruzev {

class UserDefaults;

// Every user setting and the few small records kept between launches. Read
// once, when made, from the settings file (validated as it is read), then
// served from memory; every assignment is written straight back under the
// same key, changed or not, and announces only a real change. Main thread only.
class Preferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(deruzev::LanguagePreference language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool scansOnLaunch READ scansOnLaunch WRITE setScansOnLaunch NOTIFY scansOnLaunchChanged)
    Q_PROPERTY(duruzivoza::RemovalPreference removalMethod READ removalMethod WRITE setRemovalMethod NOTIFY
                   removalMethodChanged)
    Q_PROPERTY(bool scansProtectedFolders READ scansProtectedFolders WRITE setScansProtectedFolders NOTIFY
                   scansProtectedFoldersChanged)
    Q_PROPERTY(bool hasAnsweredPersonalFolders READ hasAnsweredPersonalFolders WRITE setHasAnsweredPersonalFolders
                   NOTIFY hasAnsweredPersonalFoldersChanged)
    Q_PROPERTY(
        int staleTemporaryDays READ staleTemporaryDays WRITE setStaleTemporaryDays NOTIFY staleTemporaryDaysChanged)
    Q_PROPERTY(int activeTemporaryHours READ activeTemporaryHours WRITE setActiveTemporaryHours NOTIFY
                   activeTemporaryHoursChanged)
    Q_PROPERTY(std::vector<std::filesystem::path> uninstallTargets READ uninstallTargets WRITE setUninstallTargets
                   NOTIFY uninstallTargetsChanged)
    Q_PROPERTY(deruzev::Preferences::IdentityMap uninstallIdentities READ uninstallIdentities WRITE
                   setUninstallIdentities NOTIFY uninstallIdentitiesChanged)
    Q_PROPERTY(
        duruzivoza::WatchInterval watchInterval READ watchInterval WRITE setWatchInterval NOTIFY watchIntervalChanged)
    Q_PROPERTY(duruzivoza::WatchThreshold watchThreshold READ watchThreshold WRITE setWatchThreshold NOTIFY
                   watchThresholdChanged)
    Q_PROPERTY(std::optional<deruzev::Preferences::Date> lastWatchedAt READ lastWatchedAt WRITE setLastWatchedAt NOTIFY
                   lastWatchedAtChanged)
    Q_PROPERTY(std::int64_t reportedBytes READ reportedBytes WRITE setReportedBytes NOTIFY reportedBytesChanged)
    Q_PROPERTY(bool sendsMachineNotices READ sendsMachineNotices WRITE setSendsMachineNotices NOTIFY
                   sendsMachineNoticesChanged)
    Q_PROPERTY(deruzev::Preferences::NoticeDates lastNoticeDates READ lastNoticeDates NOTIFY lastNoticeDatesChanged)
    Q_PROPERTY(std::set<std::string> routineGroupIDs READ routineGroupIDs WRITE setRoutineGroupIDs NOTIFY
                   routineGroupIDsChanged)
    Q_PROPERTY(std::set<std::string> disabledModuleIDs READ disabledModuleIDs NOTIFY disabledModuleIDsChanged)

public:
    // Seconds since 1970 as a number, exactly as stored.
    using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;
    using IdentityMap = std::map<std::string, std::vector<std::string>>;
    using NoticeDates = std::map<std::string, Date>;

    static constexpr std::array<int, 5> staleTemporaryDayOptions{1, 3, 7, 14, 30};
    static constexpr std::array<int, 5> activeTemporaryHourOptions{1, 3, 6, 12, 24};
    static constexpr int defaultStaleTemporaryDays =
        static_cast<int>(duruzivoza::TemporaryThresholds::default_().staleAge / 86400);
    static constexpr int defaultActiveTemporaryHours =
        static_cast<int>(duruzivoza::TemporaryThresholds::default_().activeAge / 3600);

    // The keys of the settings file.
    struct Keys {
        static constexpr const char* language = "preferences.language";
        static constexpr const char* scansOnLaunch = "preferences.scansOnLaunch";
        static constexpr const char* removalMethod = "preferences.removalMethod";
        static constexpr const char* scansProtectedFolders = "preferences.scan.protectedFolders";
        static constexpr const char* hasAnsweredPersonalFolders = "preferences.scan.protectedFoldersAnswered";
        static constexpr const char* staleTemporaryDays = "preferences.scan.staleTemporaryDays";
        static constexpr const char* activeTemporaryHours = "preferences.scan.activeTemporaryHours";
        static constexpr const char* disabledModules = "preferences.scan.disabledModules";
        static constexpr const char* watchInterval = "preferences.watch.interval";
        static constexpr const char* watchThreshold = "preferences.watch.threshold";
        static constexpr const char* lastWatchedAt = "preferences.watch.lastLookedAt";
        static constexpr const char* reportedBytes = "preferences.watch.reportedBytes";
        static constexpr const char* sendsMachineNotices = "preferences.watch.machineNotices";
        static constexpr const char* lastNotices = "preferences.watch.lastNotices";
        static constexpr const char* routineGroups = "preferences.routine.groups";
        static constexpr const char* uninstallTargets = "preferences.uninstall.targets";
        static constexpr const char* uninstallIdentities = "preferences.uninstall.identities";
    };

    // Reads every key of `defaults`, which must outlive the object. Writes nothing.
    explicit Preferences(UserDefaults& defaults, QObject* parent = nullptr);

    // The language read at creation; the running process keeps it.
    LanguagePreference languageAtLaunch() const { return languageAtLaunch_; }

    LanguagePreference language() const { return language_; }
    bool scansOnLaunch() const { return scansOnLaunch_; }
    duruzivoza::RemovalPreference removalMethod() const { return removalMethod_; }
    bool scansProtectedFolders() const { return scansProtectedFolders_; }
    bool hasAnsweredPersonalFolders() const { return hasAnsweredPersonalFolders_; }
    int staleTemporaryDays() const { return staleTemporaryDays_; }
    int activeTemporaryHours() const { return activeTemporaryHours_; }
    const std::vector<std::filesystem::path>& uninstallTargets() const { return uninstallTargets_; }
    const IdentityMap& uninstallIdentities() const { return uninstallIdentities_; }
    duruzivoza::WatchInterval watchInterval() const { return watchInterval_; }
    duruzivoza::WatchThreshold watchThreshold() const { return watchThreshold_; }
    std::optional<Date> lastWatchedAt() const { return lastWatchedAt_; }
    std::int64_t reportedBytes() const { return reportedBytes_; }
    bool sendsMachineNotices() const { return sendsMachineNotices_; }
    const NoticeDates& lastNoticeDates() const { return lastNoticeDates_; }
    const std::set<std::string>& routineGroupIDs() const { return routineGroupIDs_; }
    const std::set<std::string>& disabledModuleIDs() const { return disabledModuleIDs_; }

    // A new language takes effect at the next start.
    void setLanguage(LanguagePreference value);
    void setScansOnLaunch(bool value);
    void setRemovalMethod(duruzivoza::RemovalPreference value);
    void setScansProtectedFolders(bool value);
    void setHasAnsweredPersonalFolders(bool value);
    void setStaleTemporaryDays(int value);
    void setActiveTemporaryHours(int value);
    void setUninstallTargets(std::vector<std::filesystem::path> value);
    void setUninstallIdentities(IdentityMap value);
    void setWatchInterval(duruzivoza::WatchInterval value);
    void setWatchThreshold(duruzivoza::WatchThreshold value);
    // None removes the key.
    void setLastWatchedAt(std::optional<Date> value);
    void setReportedBytes(std::int64_t value);
    void setSendsMachineNotices(bool value);
    void setRoutineGroupIDs(std::set<std::string> value);
    // One notice kind's date ("memory", "disk"); announces and writes the whole map.
    void setLastNoticeDate(const std::string& kind, Date date);

    // The stale and active ages of the temporary folders, from the two settings.
    duruzivoza::TemporaryThresholds temporaryThresholds() const;
    // The switched-off modules, in scan order.
    std::vector<ScanModule> disabledModules() const;
    // Always announces and writes the set, changed or not.
    void setEnabled(bool enabled, ScanModule module);

    // The identifiers remembered for an application's location.
    std::vector<std::string> rememberedIdentifiers(const std::filesystem::path& application) const;
    // What is known of a desktop entry's application (as
    // LinuxApplication::remembered() writes it): `installed` from the
    // installed applications now, `trashed` from the copy of the entry a
    // logged removal left in the Trash; empty when nothing is.
    struct Identify {
        std::function<std::vector<std::string>(const std::filesystem::path&)> installed;
        std::function<std::vector<std::string>(const std::filesystem::path&)> trashed;
    };
    // Whether a path can be an uninstall target: a desktop entry
    // (".desktop") or an AppImage (by its name or its header's mark).
    static bool isUninstallTarget(const std::filesystem::path& application);
    // Makes the given desktop entries and AppImages the uninstall targets
    // (anything else is left out) and remembers their identifiers: what
    // `identify` knows of each, else those remembered, else (a desktop entry)
    // what `identify` reads of the copy a logged removal left in the Trash,
    // else a desktop entry's desktop id or what an AppImage's file name says.
    // Nothing changes when no application is among them.
    void chooseUninstallTargets(const std::vector<std::filesystem::path>& applications,
                                const duruzivoza::RemovalLog& log, const Identify& identify = {});

    // The key identities are remembered under: the parent folder resolved,
    // the last component kept, standardized.
    static std::string canonicalPathKey(const std::filesystem::path& application);

signals:
    void languageChanged();
    void scansOnLaunchChanged();
    void removalMethodChanged();
    void scansProtectedFoldersChanged();
    void hasAnsweredPersonalFoldersChanged();
    void staleTemporaryDaysChanged();
    void activeTemporaryHoursChanged();
    void uninstallTargetsChanged();
    void uninstallIdentitiesChanged();
    void watchIntervalChanged();
    void watchThresholdChanged();
    void lastWatchedAtChanged();
    void reportedBytesChanged();
    void sendsMachineNoticesChanged();
    void lastNoticeDatesChanged();
    void routineGroupIDsChanged();
    void disabledModuleIDsChanged();

private:
    template <typename T>
    void assign(T& field, T value, void (Preferences::*changed)()) {
        const bool differs = !(field == value);
        field = std::move(value);
        if (differs) {
            emit(this->*changed)();
        }
    }
    void writeDisabledModules();
    void writeNoticeDates();

    UserDefaults& defaults_;
    LanguagePreference languageAtLaunch_ = LanguagePreference::system;
    LanguagePreference language_ = LanguagePreference::system;
    bool scansOnLaunch_ = true;
    duruzivoza::RemovalPreference removalMethod_ = duruzivoza::RemovalPreference::trash;
    bool scansProtectedFolders_ = false;
    bool hasAnsweredPersonalFolders_ = false;
    int staleTemporaryDays_ = defaultStaleTemporaryDays;
    int activeTemporaryHours_ = defaultActiveTemporaryHours;
    std::vector<std::filesystem::path> uninstallTargets_;
    IdentityMap uninstallIdentities_;
    duruzivoza::WatchInterval watchInterval_ = duruzivoza::WatchInterval::off;
    duruzivoza::WatchThreshold watchThreshold_ = duruzivoza::WatchThreshold::fiveGigabytes;
    std::optional<Date> lastWatchedAt_;
    std::int64_t reportedBytes_ = 0;
    bool sendsMachineNotices_ = true;
    NoticeDates lastNoticeDates_;
    std::set<std::string> routineGroupIDs_;
    std::set<std::string> disabledModuleIDs_;
};

} // namespace deruzev
