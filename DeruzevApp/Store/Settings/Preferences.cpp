#include "Store/Settings/Preferences.h"

#include "Services/LinuxApplications/LinuxApplication.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Text/QtText.h"
#include "Support/PathIdentity.h"

#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

QStringList sortedList(const std::set<std::string>& values) {
    QStringList list;
    for (const auto& value : values) { // std::set is already sorted ascending
        list.append(QString::fromStdString(value));
    }
    return list;
}

std::set<std::string> setOf(const std::optional<QStringList>& list) {
    std::set<std::string> values;
    if (list) {
        for (const auto& value : *list) {
            values.insert(value.toStdString());
        }
    }
    return values;
}

// The stored object as an integer when it is one of `allowed`, else the fallback.
int option(const std::optional<QVariant>& stored, const std::array<int, 5>& allowed, int fallback) {
    if (!stored) {
        return fallback;
    }
    bool converted = false;
    const qlonglong value = stored->typeId() == QMetaType::Bool ? -1 : stored->toLongLong(&converted);
    if (!converted || (stored->typeId() == QMetaType::Double && std::trunc(stored->toDouble()) != stored->toDouble())) {
        return fallback;
    }
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? static_cast<int>(value) : fallback;
}

} // namespace

Preferences::Preferences(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    using duruzivoza::fromRawValue;
    if (auto stored = defaults_.string(Keys::language)) {
        language_ = LanguagePreferences::fromRawValue(stored->toStdString()).value_or(LanguagePreference::system);
    }
    languageAtLaunch_ = language_;
    scansOnLaunch_ = defaults_.contains(Keys::scansOnLaunch) ? defaults_.boolValue(Keys::scansOnLaunch) : true;
    const auto method = defaults_.string(Keys::removalMethod);
    removalMethod_ = method && *method == "permanent" ? duruzivoza::RemovalPreference::permanent
                                                      : duruzivoza::RemovalPreference::trash;
    scansProtectedFolders_ = defaults_.boolValue(Keys::scansProtectedFolders);
    hasAnsweredPersonalFolders_ = defaults_.boolValue(Keys::hasAnsweredPersonalFolders);
    staleTemporaryDays_ =
        option(defaults_.object(Keys::staleTemporaryDays), staleTemporaryDayOptions, defaultStaleTemporaryDays);
    activeTemporaryHours_ =
        option(defaults_.object(Keys::activeTemporaryHours), activeTemporaryHourOptions, defaultActiveTemporaryHours);
    disabledModuleIDs_ = setOf(defaults_.stringArray(Keys::disabledModules));
    const auto interval = defaults_.string(Keys::watchInterval);
    watchInterval_ = interval && *interval == "daily"    ? duruzivoza::WatchInterval::daily
                     : interval && *interval == "weekly" ? duruzivoza::WatchInterval::weekly
                                                         : duruzivoza::WatchInterval::off;
    const auto threshold = defaults_.integer(Keys::watchThreshold);
    watchThreshold_ = threshold == 1    ? duruzivoza::WatchThreshold::oneGigabyte
                      : threshold == 10 ? duruzivoza::WatchThreshold::tenGigabytes
                                        : duruzivoza::WatchThreshold::fiveGigabytes;
    const double looked = defaults_.doubleValue(Keys::lastWatchedAt);
    if (looked > 0) {
        lastWatchedAt_ = Date(std::chrono::duration<double>(looked));
    }
    reportedBytes_ = defaults_.integer(Keys::reportedBytes);
    const auto notices = defaults_.object(Keys::sendsMachineNotices);
    sendsMachineNotices_ = notices && notices->typeId() == QMetaType::Bool ? notices->toBool() : true;
    if (auto dates = defaults_.dictionary(Keys::lastNotices)) {
        NoticeDates read;
        bool allNumbers = true;
        for (auto it = dates->begin(); it != dates->end(); ++it) {
            if (!UserDefaults::holdsNumber(it.value())) {
                allNumbers = false;
                break;
            }
            read[it.key().toStdString()] = Date(std::chrono::duration<double>(it.value().toDouble()));
        }
        if (allNumbers) {
            lastNoticeDates_ = std::move(read);
        }
    }
    routineGroupIDs_ = setOf(defaults_.stringArray(Keys::routineGroups));
    if (auto targets = defaults_.stringArray(Keys::uninstallTargets); targets && !targets->isEmpty()) {
        // Only the last stored path comes back, as the one target, and only
        // when it is an application of this system (an older version may
        // have kept a folder named like a bundle).
        if (std::filesystem::path last(targets->last().toStdString()); isUninstallTarget(last)) {
            uninstallTargets_ = {std::move(last)};
        }
    }
    if (auto identities = defaults_.dictionary(Keys::uninstallIdentities)) {
        IdentityMap read;
        bool wellTyped = true;
        for (auto it = identities->begin(); it != identities->end() && wellTyped; ++it) {
            const auto& value = it.value();
            if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
                wellTyped = false;
                break;
            }
            std::vector<std::string> ids;
            for (const auto& element : value.toList()) {
                if (element.typeId() != QMetaType::QString) {
                    wellTyped = false;
                    break;
                }
                ids.push_back(element.toString().toStdString());
            }
            read[it.key().toStdString()] = std::move(ids);
        }
        if (wellTyped) {
            uninstallIdentities_ = std::move(read);
        }
    }
}

void Preferences::setLanguage(LanguagePreference value) {
    assign(language_, value, &Preferences::languageChanged);
    defaults_.set(Keys::language, qtText(LanguagePreferences::rawValue(value)));
}

void Preferences::setScansOnLaunch(bool value) {
    assign(scansOnLaunch_, value, &Preferences::scansOnLaunchChanged);
    defaults_.set(Keys::scansOnLaunch, value);
}

void Preferences::setRemovalMethod(duruzivoza::RemovalPreference value) {
    assign(removalMethod_, value, &Preferences::removalMethodChanged);
    defaults_.set(Keys::removalMethod, qtText(duruzivoza::rawValue(value)));
}

void Preferences::setScansProtectedFolders(bool value) {
    assign(scansProtectedFolders_, value, &Preferences::scansProtectedFoldersChanged);
    defaults_.set(Keys::scansProtectedFolders, value);
}

void Preferences::setHasAnsweredPersonalFolders(bool value) {
    assign(hasAnsweredPersonalFolders_, value, &Preferences::hasAnsweredPersonalFoldersChanged);
    defaults_.set(Keys::hasAnsweredPersonalFolders, value);
}

void Preferences::setStaleTemporaryDays(int value) {
    assign(staleTemporaryDays_, value, &Preferences::staleTemporaryDaysChanged);
    defaults_.set(Keys::staleTemporaryDays, static_cast<qlonglong>(value));
}

void Preferences::setActiveTemporaryHours(int value) {
    assign(activeTemporaryHours_, value, &Preferences::activeTemporaryHoursChanged);
    defaults_.set(Keys::activeTemporaryHours, static_cast<qlonglong>(value));
}

void Preferences::setUninstallTargets(std::vector<std::filesystem::path> value) {
    QStringList paths;
    for (const auto& target : value) {
        paths.append(QString::fromStdString(target.string()));
    }
    assign(uninstallTargets_, std::move(value), &Preferences::uninstallTargetsChanged);
    defaults_.set(Keys::uninstallTargets, paths);
}

void Preferences::setUninstallIdentities(IdentityMap value) {
    QVariantMap map;
    for (const auto& [key, ids] : value) {
        QStringList list;
        for (const auto& id : ids) {
            list.append(QString::fromStdString(id));
        }
        map.insert(QString::fromStdString(key), list);
    }
    assign(uninstallIdentities_, std::move(value), &Preferences::uninstallIdentitiesChanged);
    defaults_.set(Keys::uninstallIdentities, map);
}

void Preferences::setWatchInterval(duruzivoza::WatchInterval value) {
    assign(watchInterval_, value, &Preferences::watchIntervalChanged);
    defaults_.set(Keys::watchInterval, qtText(duruzivoza::rawValue(value)));
}

void Preferences::setWatchThreshold(duruzivoza::WatchThreshold value) {
    assign(watchThreshold_, value, &Preferences::watchThresholdChanged);
    defaults_.set(Keys::watchThreshold, static_cast<qlonglong>(duruzivoza::rawValue(value)));
}

void Preferences::setLastWatchedAt(std::optional<Date> value) {
    assign(lastWatchedAt_, value, &Preferences::lastWatchedAtChanged);
    if (value) {
        defaults_.set(Keys::lastWatchedAt, value->time_since_epoch().count());
    } else {
        defaults_.remove(Keys::lastWatchedAt);
    }
}

void Preferences::setReportedBytes(std::int64_t value) {
    assign(reportedBytes_, value, &Preferences::reportedBytesChanged);
    defaults_.set(Keys::reportedBytes, static_cast<qlonglong>(value));
}

void Preferences::setSendsMachineNotices(bool value) {
    assign(sendsMachineNotices_, value, &Preferences::sendsMachineNoticesChanged);
    defaults_.set(Keys::sendsMachineNotices, value);
}

void Preferences::setRoutineGroupIDs(std::set<std::string> value) {
    const auto list = sortedList(value);
    assign(routineGroupIDs_, std::move(value), &Preferences::routineGroupIDsChanged);
    defaults_.set(Keys::routineGroups, list);
}

void Preferences::setLastNoticeDate(const std::string& kind, Date date) {
    lastNoticeDates_[kind] = date;
    emit lastNoticeDatesChanged();
    writeNoticeDates();
}

void Preferences::writeNoticeDates() {
    QVariantMap map;
    for (const auto& [kind, date] : lastNoticeDates_) {
        map.insert(QString::fromStdString(kind), date.time_since_epoch().count());
    }
    defaults_.set(Keys::lastNotices, map);
}

duruzivoza::TemporaryThresholds Preferences::temporaryThresholds() const {
    return duruzivoza::TemporaryThresholds::fromDaysAndHours(staleTemporaryDays_, activeTemporaryHours_);
}

std::vector<ScanModule> Preferences::disabledModules() const {
    std::vector<ScanModule> modules;
    for (auto module : ScanModules::allCases()) {
        if (disabledModuleIDs_.contains(ScanModules::id(module))) {
            modules.push_back(module);
        }
    }
    return modules;
}

void Preferences::setEnabled(bool enabled, ScanModule module) {
    if (enabled) {
        disabledModuleIDs_.erase(ScanModules::id(module));
    } else {
        disabledModuleIDs_.insert(ScanModules::id(module));
    }
    emit disabledModuleIDsChanged();
    writeDisabledModules();
}

void Preferences::writeDisabledModules() { defaults_.set(Keys::disabledModules, sortedList(disabledModuleIDs_)); }

std::string Preferences::canonicalPathKey(const std::filesystem::path& application) {
    return duruzivoza::PathIdentity::location(application);
}

std::vector<std::string> Preferences::rememberedIdentifiers(const std::filesystem::path& application) const {
    const auto found = uninstallIdentities_.find(canonicalPathKey(application));
    return found == uninstallIdentities_.end() ? std::vector<std::string>{} : found->second;
}

bool Preferences::isUninstallTarget(const std::filesystem::path& application) {
    return application.extension() == ".desktop" || duruzivoza::LinuxApplication::isAppImage(application);
}

void Preferences::chooseUninstallTargets(const std::vector<std::filesystem::path>& applications,
                                         const duruzivoza::RemovalLog&, const Identify& identify) {
    std::vector<std::filesystem::path> kept;
    for (const auto& application : applications) {
        if (isUninstallTarget(application)) {
            kept.push_back(application);
        }
    }
    if (kept.empty()) {
        return;
    }
    IdentityMap identities;
    for (const auto& application : kept) {
        const auto key = canonicalPathKey(application);
        const bool isEntry = application.extension() == ".desktop";
        // An application is known by what the installed applications say of
        // it.
        auto ids = identify.installed ? identify.installed(application) : std::vector<std::string>{};
        if (ids.empty()) {
            ids = rememberedIdentifiers(application);
        }
        if (ids.empty() && isEntry && identify.trashed) {
            ids = identify.trashed(application);
        }
        if (ids.empty()) {
            // A desktop entry by its desktop id; an AppImage by what its file
            // name says.
            ids = isEntry ? std::vector<std::string>{application.stem().string()}
                          : duruzivoza::LinuxApplication::fromAppImage(application).remembered();
        }
        if (!ids.empty()) {
            identities[key] = std::move(ids);
        }
    }
    setUninstallIdentities(std::move(identities));
    setUninstallTargets(std::move(kept));
}

} // namespace deruzev

#include "moc_Preferences.cpp"
