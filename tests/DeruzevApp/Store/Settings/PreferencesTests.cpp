#include "Modules/Uninstaller/BundleFixture.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalLogTestSupport.h"
#include "Services/LinuxApplications/LinuxApplication.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace deruzev;
using duruzivoza::RemovalPreference;
using duruzivoza::WatchInterval;
using duruzivoza::WatchThreshold;
using duruzivoza::test::TemporaryFolder;
using Keys = Preferences::Keys;

namespace {} // namespace

TEST(Preferences, NothingStoredGivesTheDefaultsAndWritesNothing) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    EXPECT_EQ(preferences.language(), LanguagePreference::system);
    EXPECT_EQ(preferences.languageAtLaunch(), LanguagePreference::system);
    EXPECT_TRUE(preferences.scansOnLaunch());
    EXPECT_EQ(preferences.removalMethod(), RemovalPreference::trash);
    EXPECT_FALSE(preferences.scansProtectedFolders());
    EXPECT_FALSE(preferences.hasAnsweredPersonalFolders());
    EXPECT_EQ(preferences.staleTemporaryDays(), 7);
    EXPECT_EQ(preferences.activeTemporaryHours(), 1);
    EXPECT_TRUE(preferences.uninstallTargets().empty());
    EXPECT_TRUE(preferences.uninstallIdentities().empty());
    EXPECT_EQ(preferences.watchInterval(), WatchInterval::off);
    EXPECT_EQ(preferences.watchThreshold(), WatchThreshold::fiveGigabytes);
    EXPECT_FALSE(preferences.lastWatchedAt());
    EXPECT_EQ(preferences.reportedBytes(), 0);
    EXPECT_TRUE(preferences.sendsMachineNotices());
    EXPECT_TRUE(preferences.lastNoticeDates().empty());
    EXPECT_TRUE(preferences.routineGroupIDs().empty());
    EXPECT_TRUE(preferences.disabledModuleIDs().empty());
    EXPECT_FALSE(std::filesystem::exists(defaults.filePath()) &&
                 duruzivoza::test::readBytes(defaults.filePath()).find("preferences") != std::string::npos);
}

TEST(Preferences, StoredValuesAreValidatedAsTheyAreRead) {
    struct Case {
        const char* key;
        QVariant stored;
        std::function<bool(const Preferences&)> holds;
    };
    const std::vector<Case> cases{
        {Keys::staleTemporaryDays, 10, [](const Preferences& p) { return p.staleTemporaryDays() == 7; }},
        {Keys::staleTemporaryDays, 14, [](const Preferences& p) { return p.staleTemporaryDays() == 14; }},
        {Keys::staleTemporaryDays, "14", [](const Preferences& p) { return p.staleTemporaryDays() == 14; }},
        {Keys::activeTemporaryHours, 24, [](const Preferences& p) { return p.activeTemporaryHours() == 24; }},
        {Keys::activeTemporaryHours, 2, [](const Preferences& p) { return p.activeTemporaryHours() == 1; }},
        {Keys::watchThreshold, 5,
         [](const Preferences& p) { return p.watchThreshold() == WatchThreshold::fiveGigabytes; }},
        {Keys::watchThreshold, 3,
         [](const Preferences& p) { return p.watchThreshold() == WatchThreshold::fiveGigabytes; }},
        {Keys::watchThreshold, 1,
         [](const Preferences& p) { return p.watchThreshold() == WatchThreshold::oneGigabyte; }},
        {Keys::watchThreshold, 10,
         [](const Preferences& p) { return p.watchThreshold() == WatchThreshold::tenGigabytes; }},
        {Keys::watchInterval, "Daily", [](const Preferences& p) { return p.watchInterval() == WatchInterval::off; }},
        {Keys::watchInterval, "weekly",
         [](const Preferences& p) { return p.watchInterval() == WatchInterval::weekly; }},
        {Keys::lastWatchedAt, 0, [](const Preferences& p) { return !p.lastWatchedAt(); }},
        {Keys::lastWatchedAt, -4.5, [](const Preferences& p) { return !p.lastWatchedAt(); }},
        {Keys::lastWatchedAt, 1.5,
         [](const Preferences& p) {
             return p.lastWatchedAt() && p.lastWatchedAt()->time_since_epoch().count() == 1.5;
         }},
        {Keys::sendsMachineNotices, 0, [](const Preferences& p) { return p.sendsMachineNotices(); }},
        {Keys::sendsMachineNotices, false, [](const Preferences& p) { return !p.sendsMachineNotices(); }},
        {Keys::scansOnLaunch, false, [](const Preferences& p) { return !p.scansOnLaunch(); }},
        {Keys::removalMethod, "Permanent",
         [](const Preferences& p) { return p.removalMethod() == RemovalPreference::trash; }},
        {Keys::removalMethod, "permanent",
         [](const Preferences& p) { return p.removalMethod() == RemovalPreference::permanent; }},
        {Keys::language, "de", [](const Preferences& p) { return p.language() == LanguagePreference::system; }},
        {Keys::language, "portuguese",
         [](const Preferences& p) {
             return p.language() == LanguagePreference::portuguese &&
                    p.languageAtLaunch() == LanguagePreference::portuguese;
         }},
        {Keys::lastNotices, QVariantMap{{"memory", 5.0}, {"disk", "yesterday"}},
         [](const Preferences& p) { return p.lastNoticeDates().empty(); }},
        {Keys::lastNotices, QVariantMap{{"memory", 5.0}, {"disk", 7}},
         [](const Preferences& p) { return p.lastNoticeDates().size() == 2; }},
        {Keys::uninstallTargets, QStringList{"/x/a.desktop", "/x/B.AppImage", "/x/c.desktop"},
         [](const Preferences& p) {
             return p.uninstallTargets() == std::vector<std::filesystem::path>{"/x/c.desktop"};
         }},
        // A folder named like a bundle, which an older version kept, is no
        // application here.
        {Keys::uninstallTargets, QStringList{"/x/a.desktop", "/Applications/C.app"},
         [](const Preferences& p) { return p.uninstallTargets().empty(); }},
        {Keys::uninstallTargets, QStringList{}, [](const Preferences& p) { return p.uninstallTargets().empty(); }},
        {Keys::disabledModules, QStringList{"docker", "no-such-module"},
         [](const Preferences& p) {
             return p.disabledModuleIDs().size() == 2 &&
                    p.disabledModules() == std::vector<ScanModule>{ScanModule::docker};
         }},
        {Keys::reportedBytes, QVariant::fromValue(qlonglong(9'007'199'254'740'993)),
         [](const Preferences& p) { return p.reportedBytes() == 9'007'199'254'740'993; }},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        {
            UserDefaults defaults(folder.path());
            defaults.set(c.key, c.stored);
        }
        const auto before = duruzivoza::test::readBytes(folder / UserDefaults::fileName);
        UserDefaults defaults(folder.path());
        Preferences preferences(defaults);
        EXPECT_TRUE(c.holds(preferences)) << c.key << " = " << c.stored.toString().toStdString();
        // Reading wrote nothing back: an invalid value stays until it is assigned.
        EXPECT_EQ(duruzivoza::test::readBytes(folder / UserDefaults::fileName), before) << c.key;
    }
}

TEST(Preferences, AssignmentsWriteThroughAndAnnounceOnlyChanges) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    int scans = 0;
    int disabled = 0;
    QObject::connect(&preferences, &Preferences::scansOnLaunchChanged, [&] { ++scans; });
    QObject::connect(&preferences, &Preferences::disabledModuleIDsChanged, [&] { ++disabled; });

    preferences.setScansOnLaunch(true); // the current value
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(defaults.object(Keys::scansOnLaunch), QVariant(true));
    preferences.setScansOnLaunch(false);
    EXPECT_EQ(scans, 1);

    preferences.setEnabled(true, ScanModule::cache); // already enabled
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(defaults.stringArray(Keys::disabledModules), QStringList{});
    preferences.setEnabled(false, ScanModule::docker);
    preferences.setEnabled(false, ScanModule::browserPrivacy);
    EXPECT_EQ(defaults.stringArray(Keys::disabledModules), (QStringList{"browser-privacy", "docker"}));
    EXPECT_EQ(preferences.disabledModules(), (std::vector<ScanModule>{ScanModule::docker, ScanModule::browserPrivacy}));

    // Ten days is stored as assigned and reads as seven at the next start.
    preferences.setStaleTemporaryDays(10);
    EXPECT_EQ(preferences.staleTemporaryDays(), 10);
    EXPECT_EQ(defaults.integer(Keys::staleTemporaryDays), 10);
    preferences.setStaleTemporaryDays(0);
    preferences.setActiveTemporaryHours(3);
    EXPECT_EQ(preferences.temporaryThresholds(), duruzivoza::TemporaryThresholds(10800, 10800));

    preferences.setLastWatchedAt(Preferences::Date(std::chrono::duration<double>(1'700'000'000.25)));
    EXPECT_EQ(defaults.doubleValue(Keys::lastWatchedAt), 1'700'000'000.25);
    preferences.setLastWatchedAt(std::nullopt);
    EXPECT_FALSE(defaults.contains(Keys::lastWatchedAt));

    preferences.setLastNoticeDate("memory", Preferences::Date(std::chrono::duration<double>(12.5)));
    preferences.setReportedBytes(INT64_MAX - 1);
    preferences.setRoutineGroupIDs({"z.group", "a.group"});
    preferences.setWatchThreshold(WatchThreshold::tenGigabytes);
    preferences.setWatchInterval(WatchInterval::weekly);
    preferences.setRemovalMethod(RemovalPreference::permanent);
    preferences.setLanguage(LanguagePreference::arabic);
    EXPECT_EQ(defaults.stringArray(Keys::routineGroups), (QStringList{"a.group", "z.group"}));

    // Everything survives a reopen of the file.
    UserDefaults reopenedFile(folder.path());
    Preferences reopened(reopenedFile);
    EXPECT_FALSE(reopened.scansOnLaunch());
    EXPECT_EQ(reopened.staleTemporaryDays(), 7);
    EXPECT_EQ(reopened.activeTemporaryHours(), 3);
    EXPECT_EQ(reopened.reportedBytes(), INT64_MAX - 1);
    EXPECT_EQ(reopened.lastNoticeDates().at("memory").time_since_epoch().count(), 12.5);
    EXPECT_EQ(reopened.routineGroupIDs(), (std::set<std::string>{"a.group", "z.group"}));
    EXPECT_EQ(reopened.watchThreshold(), WatchThreshold::tenGigabytes);
    EXPECT_EQ(reopened.watchInterval(), WatchInterval::weekly);
    EXPECT_EQ(reopened.removalMethod(), RemovalPreference::permanent);
    EXPECT_EQ(reopened.languageAtLaunch(), LanguagePreference::arabic);
    EXPECT_EQ(reopened.disabledModules(), (std::vector<ScanModule>{ScanModule::docker, ScanModule::browserPrivacy}));
}

TEST(Preferences, AnUnreadableSettingsFileIsSetAsideNotOverwritten) {
    TemporaryFolder folder;
    const auto file = folder.write(UserDefaults::fileName, "{\"preferences.scansOnLaunch\": fal");
    duruzivoza::test::LogCapture log;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    EXPECT_TRUE(preferences.scansOnLaunch());
    preferences.setScansOnLaunch(false);

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with(std::string(UserDefaults::fileName) + ".corrupt-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(duruzivoza::test::readBytes(aside[0]), "{\"preferences.scansOnLaunch\": fal");
    EXPECT_EQ(log.entries().size(), 1u);
    UserDefaults reopened(folder.path());
    EXPECT_EQ(reopened.object(Keys::scansOnLaunch), QVariant(false));
}

TEST(Preferences, ChoosingUninstallTargetsRemembersTheirIdentifiersThisPlatformReadsNoBundle) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    Preferences preferences(defaults);
    duruzivoza::RemovalLog log(folder / "log", duruzivoza::test::formatterIn("UTC"),
                               [] { return duruzivoza::test::utc(2024, 6, 10, 12); });

    // A folder, and a folder named like an application bundle with its
    // property list: no application here, nothing changes or is written.
    folder.folder("Applications/Folder");
    duruzivoza::test::writeBundle(folder, "Applications/Tool.app", "com.maker.tool");
    preferences.chooseUninstallTargets({folder / "Applications/Folder", folder / "Applications/Tool.app"}, log);
    EXPECT_FALSE(defaults.contains(Keys::uninstallTargets));
    EXPECT_FALSE(defaults.contains(Keys::uninstallIdentities));

    // A desktop entry is known by what the installed applications say of it,
    // else by its desktop id; an AppImage by what its file name says.
    const auto entry = folder.write("applications/org.maker.Tool.desktop", "[Desktop Entry]\n");
    const auto unknown = folder / "applications/unknown.desktop";
    const auto image = folder.write("Downloads/Gizmo-0.9-x86_64.AppImage", "image");
    Preferences::Identify identify;
    identify.installed = [&](const std::filesystem::path& path) {
        return path == entry ? std::vector<std::string>{"org.maker.Tool", "kind/package"} : std::vector<std::string>{};
    };
    preferences.chooseUninstallTargets({entry, unknown, image}, log, identify);
    EXPECT_EQ(preferences.uninstallTargets(), (std::vector<std::filesystem::path>{entry, unknown, image}));
    EXPECT_EQ(preferences.rememberedIdentifiers(entry), (std::vector<std::string>{"org.maker.Tool", "kind/package"}));
    EXPECT_EQ(preferences.rememberedIdentifiers(unknown), std::vector<std::string>{"unknown"});
    EXPECT_EQ(preferences.rememberedIdentifiers(image), duruzivoza::LinuxApplication::fromAppImage(image).remembered());
    EXPECT_EQ(preferences.uninstallIdentities().size(), 3u);

    // Once the entry is gone too, the remembered identifiers stand in.
    std::filesystem::remove(entry);
    preferences.chooseUninstallTargets({entry}, log);
    EXPECT_EQ(preferences.rememberedIdentifiers(entry), (std::vector<std::string>{"org.maker.Tool", "kind/package"}));
    EXPECT_EQ(preferences.uninstallIdentities().size(), 1u);

    UserDefaults reopenedFile(folder.path());
    Preferences reopened(reopenedFile);
    EXPECT_EQ(reopened.uninstallTargets(), std::vector<std::filesystem::path>{entry});
    EXPECT_EQ(reopened.rememberedIdentifiers(entry), (std::vector<std::string>{"org.maker.Tool", "kind/package"}));
}
