// The package manager for real: as root, a small Debian package holding a
// program and a desktop entry is built, installed, found as a package
// application, blocked while another package depends on it, and removed
// through the live removal call runner. Everything installed is removed
// again, whatever the outcome.
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/UninstallerFixture.h"
#include "Platform/AdvisoryFileLock.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Services/Commands/CommandError.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

const std::string appPackage = "deruzev-test-app";
const std::string dependentPackage = "deruzev-test-dependent";

CommandOutput run(const fs::path& program, const std::vector<std::string>& arguments) {
    return Live::commandRunner()->run(program, arguments);
}

// dpkg as the tests use it, waiting a while for another package tool of the
// machine to let go of the package database.
CommandOutput dpkg(const std::vector<std::string>& arguments) {
    CommandOutput output;
    for (int attempt = 0; attempt < 60; ++attempt) {
        output = run("/usr/bin/dpkg", arguments);
        if (output.succeeded() || output.standardError.find("lock") == std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return output;
}

// One test at a time changes the machine's package database: dpkg takes its
// lock and gives up at once when another holds it, and the removal these
// tests run through the live call runner does not wait. The installation's
// package test takes the same turn.
AdvisoryFileLock packageDatabaseTurn() {
    return AdvisoryFileLock(fs::temp_directory_path() / "deruzev-tests-package-database.lock");
}

bool isInstalled(const std::string& package) {
    const auto output = run("/usr/bin/dpkg-query", {"--show", "--showformat=${Status}", package});
    // Whatever is wanted of it ("install", "hold"…), it is installed.
    return output.succeeded() && output.standardOutput.ends_with(" ok installed");
}

// A package folder for dpkg-deb: its control file and files below it. A
// priority other than optional gets a folder (and a package file) of its own.
fs::path packageTree(const TemporaryFolder& folder, const std::string& name, const std::string& depends,
                     const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& priority = "optional") {
    std::string control = "Package: " + name +
                          "\nVersion: 1.0\nArchitecture: all\nMaintainer: Test <test@example.invalid>\n"
                          "Priority: " +
                          priority + "\nDescription: a package the tests install and remove\n";
    if (!depends.empty()) {
        control += "Depends: " + depends + "\n";
    }
    const std::string tree = priority == "optional" ? name : name + "-" + priority;
    folder.write(tree + "/DEBIAN/control", control);
    for (const auto& [path, contents] : files) {
        const auto written = folder.write(tree + path, contents);
        ::chmod(written.c_str(), path.starts_with("/usr/bin/") ? 0755 : 0644);
    }
    return folder / tree;
}

fs::path built(const TemporaryFolder& folder, const fs::path& tree) {
    const auto deb = folder / (tree.filename().string() + ".deb");
    const auto output = run("/usr/bin/dpkg-deb", {"--root-owner-group", "--build", tree.string(), deb.string()});
    EXPECT_TRUE(output.succeeded()) << output.standardError;
    return deb;
}

struct Uninstall {
    ~Uninstall() {
        for (const auto& package : {dependentPackage, appPackage}) {
            if (isInstalled(package)) {
                dpkg({"--purge", package});
            }
        }
    }
};

} // namespace

TEST(UninstallerCleanerLive, RealPackageLinuxApplicationIsFoundBlockedAndRemoved) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/dpkg-deb") || !fs::exists("/usr/bin/apt-get")) {
        GTEST_SKIP() << "needs root and the Debian package tools";
    }
    const auto turn = packageDatabaseTurn();
    if (isInstalled(appPackage) || isInstalled(dependentPackage)) {
        GTEST_SKIP() << "the test packages are installed already";
    }
    TemporaryFolder folder;
    const auto appDeb = built(folder, packageTree(folder, appPackage, "",
                                                  {{"/usr/bin/deruzev-test-app", "#!/bin/sh\nexit 0\n"},
                                                   {"/usr/share/applications/org.deruzev.TestApp.desktop",
                                                    "[Desktop Entry]\nType=Application\nName=Deruzev Test App\n"
                                                    "Exec=deruzev-test-app %U\n"}}));
    const auto dependentDeb = built(folder, packageTree(folder, dependentPackage, appPackage, {}));
    Uninstall cleanUp;
    ASSERT_TRUE(dpkg({"--install", appDeb.string()}).succeeded());
    ASSERT_TRUE(dpkg({"--install", dependentDeb.string()}).succeeded());

    // A home of its own with the application's settings; the real system root.
    const auto home = folder.folder("home");
    folder.write("home/.config/deruzev-test-app/settings.ini", "x=1\n");
    const XdgLocations locations(home, "/", {{"XDG_DATA_DIRS", "/usr/share"}, {"PATH", "/usr/bin"}});
    const auto entry = fs::path("/usr/share/applications/org.deruzev.TestApp.desktop");
    const auto installed = LinuxApplications::scan(locations, DebianPackageDatabase::read("/"));
    const auto* application = installed.application(entry);
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->kind, LinuxApplicationKind::package);
    EXPECT_EQ(application->packageName, appPackage);
    EXPECT_EQ(application->version, "1.0");

    auto cleaner = [&] {
        UninstallerSeams seams;
        seams.runningStatus = [](const fs::path&) { return RunningStatus::notRunning(); };
        seams.linuxApplications = LinuxApplicationSource{locations, {}, Live::commandRunner(), true, {}};
        seams.processes = Live::processList();
        return UninstallerCleaner({entry}, home, "/", {}, {}, seams);
    };
    // Another package depends on it: the row stays and names that package.
    auto blocked = cleaner().scan({}, nullptr);
    ASSERT_FALSE(blocked.items.empty());
    EXPECT_TRUE(blocked.items[0].id.starts_with("uninstall.blocked.")) << blocked.items[0].id;
    EXPECT_NE(blocked.items[0].warning.value_or("").find(dependentPackage), std::string::npos);

    ASSERT_TRUE(dpkg({"--remove", dependentPackage}).succeeded());
    const auto result = cleaner().scan({}, nullptr);
    ASSERT_FALSE(result.items.empty());
    const auto& row = result.items[0];
    ASSERT_TRUE(UninstallerCleaner::isBundleRow(row)) << row.id;
    const auto* calls = std::get_if<RemovalMethod::Calls>(&row.method.value());
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->targets.size(), 1U);
    EXPECT_EQ(calls->targets[0].call.command()->executable, "/usr/bin/dpkg");
    EXPECT_TRUE(findRow(result, "uninstall.residue." + slugOf(home / ".config/deruzev-test-app")));

    Live::removalCalls()->perform(calls->targets[0].call);
    EXPECT_FALSE(isInstalled(appPackage));
    EXPECT_FALSE(fs::exists("/usr/bin/deruzev-test-app"));
    EXPECT_FALSE(fs::exists(entry));
}

namespace {

const std::string scopedPackage = "deruzev-scope-app";
const std::string scopedDependent = "deruzev-scope-dependent";

struct UninstallScoped {
    ~UninstallScoped() {
        for (const auto& package : {scopedDependent, scopedPackage}) {
            if (isInstalled(package)) {
                dpkg({"--purge", package});
            }
        }
    }
};

} // namespace

// A package that came to depend on the planned one between the scan and the
// removal is never taken along: the run asks the package manager again and
// skips the removal, naming it; and the act itself (dpkg's removal) refuses
// while it is installed. The planned package stays, and so does everything else.
TEST(UninstallerCleanerLive, RemovalScopeADependentInstalledAfterTheScanStopsTheRemoval) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/dpkg-deb") || !fs::exists("/usr/bin/apt-get")) {
        GTEST_SKIP() << "needs root and the Debian package tools";
    }
    const auto turn = packageDatabaseTurn();
    if (isInstalled(scopedPackage) || isInstalled(scopedDependent)) {
        GTEST_SKIP() << "the test packages are installed already";
    }
    TemporaryFolder folder;
    const auto appDeb = built(folder, packageTree(folder, scopedPackage, "",
                                                  {{"/usr/bin/deruzev-scope-app", "#!/bin/sh\nexit 0\n"},
                                                   {"/usr/share/applications/org.deruzev.ScopeApp.desktop",
                                                    "[Desktop Entry]\nType=Application\nName=Deruzev Scope App\n"
                                                    "Exec=deruzev-scope-app %U\n"}}));
    const auto dependentDeb = built(folder, packageTree(folder, scopedDependent, scopedPackage,
                                                        {{"/usr/share/doc/deruzev-scope-dependent/note", "x\n"}}));
    UninstallScoped cleanUp;
    ASSERT_TRUE(dpkg({"--install", appDeb.string()}).succeeded());

    const auto home = folder.folder("home");
    const XdgLocations locations(home, "/", {{"XDG_DATA_DIRS", "/usr/share"}, {"PATH", "/usr/bin"}});
    const auto entry = fs::path("/usr/share/applications/org.deruzev.ScopeApp.desktop");
    UninstallerSeams seams;
    seams.runningStatus = [](const fs::path&) { return RunningStatus::notRunning(); };
    seams.linuxApplications = LinuxApplicationSource{locations, {}, Live::commandRunner(), true, {}};
    seams.processes = Live::processList();
    const UninstallerCleaner cleaner({entry}, home, "/", {}, {}, seams);
    const auto scanned = cleaner.scan({}, nullptr);
    ASSERT_FALSE(scanned.items.empty());
    const auto& row = scanned.items[0];
    ASSERT_TRUE(UninstallerCleaner::isBundleRow(row)) << row.id;
    const auto* calls = std::get_if<RemovalMethod::Calls>(&row.method.value());
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->targets.size(), 1U);
    const auto alone = L("uninstall.bundle.precondition.alone", scopedPackage);
    ASSERT_EQ(calls->targets[0].preconditions.back(),
              (Precondition{alone, true, PreconditionCheck::packageRemovedAlone(scopedPackage)}));

    // Between the review and the run, another package comes to depend on it.
    ASSERT_TRUE(dpkg({"--install", dependentDeb.string()}).succeeded());

    const auto plan =
        RemovalPlanner::plan(scanned.items, {row.id}, home, std::nullopt, std::chrono::system_clock::now());
    ASSERT_EQ(plan.executable().size(), 1U);
    auto log = std::make_shared<RemovalLog>(folder / "removals", DayFormatter::shared(), systemClock());
    // The live parts, the package manager's simulation among them; what runs
    // is not this test's matter (the machine's process table may not be
    // readable in full).
    auto parts = Live::removalRunnerParts();
    parts.programsUnder = [](const fs::path&) { return RunningStatus::notRunning(); };
    parts.packageStatus = [](const std::string&) { return RunningStatus::notRunning(); };
    const RemovalRunner runner(
        log, [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()),
        Live::removalCalls(), Live::trashRoute(), parts);
    const auto result = runner.run(plan);

    ASSERT_EQ(result.items.size(), 1U);
    ASSERT_EQ(result.items[0].attempts.size(), 1U);
    EXPECT_EQ(result.items[0].attempts[0].outcome,
              RemovalOutcome::skipped(L("result.skipped.precondition", alone) + " " +
                                      L("result.skipped.package.taken_along", scopedDependent)));
    EXPECT_TRUE(isInstalled(scopedPackage)) << "the planned package stays";
    EXPECT_TRUE(isInstalled(scopedDependent)) << "nothing else is removed";
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(log->records(std::chrono::system_clock::now()).empty());

    // The act itself cannot take the dependent along either, even without
    // the simulation before it.
    EXPECT_THROW(Live::removalCalls()->perform(calls->targets[0].call), CommandError);
    EXPECT_TRUE(isInstalled(scopedPackage));
    EXPECT_TRUE(isInstalled(scopedDependent));

    // Once the dependent is gone again, the same plan removes the package alone.
    ASSERT_TRUE(dpkg({"--remove", scopedDependent}).succeeded());
    const auto second = runner.run(plan);
    ASSERT_EQ(second.items.size(), 1U);
    EXPECT_EQ(second.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed)
        << second.items[0].attempts[0].outcome.reason();
    EXPECT_FALSE(isInstalled(scopedPackage));
    EXPECT_FALSE(fs::exists("/usr/bin/deruzev-scope-app"));
}

namespace {

const std::string heldPackage = "deruzev-held-app";

CommandOutput aptMark(const std::string& mark, const std::string& package) {
    return run("/usr/bin/apt-mark", {mark, package});
}

struct UninstallHeld {
    ~UninstallHeld() {
        if (isInstalled(heldPackage)) {
            aptMark("unhold", heldPackage);
            dpkg({"--purge", heldPackage});
        }
    }
};

} // namespace

// The real dpkg and apt with a package on hold and one that became required.
// dpkg's removal honours neither, so the program does: a package on hold is
// shown kept and offered for nothing; a hold, or a priority of required, set
// between the scan and the run skips the step naming why, and the package
// stays. Once it is free again, the same plan removes it.
TEST(UninstallerCleanerLive, RealPackageShippedPathAHoldOrARequiredPriorityKeepsThePackage) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/dpkg-deb") || !fs::exists("/usr/bin/apt-get") ||
        !fs::exists("/usr/bin/apt-mark")) {
        GTEST_SKIP() << "needs root and the Debian package tools";
    }
    const auto turn = packageDatabaseTurn();
    if (isInstalled(heldPackage)) {
        GTEST_SKIP() << "the test package is installed already";
    }
    TemporaryFolder folder;
    const std::vector<std::pair<std::string, std::string>> files{
        {"/usr/bin/deruzev-held-app", "#!/bin/sh\nexit 0\n"},
        {"/usr/share/applications/org.deruzev.HeldApp.desktop",
         "[Desktop Entry]\nType=Application\nName=Deruzev Held App\nExec=deruzev-held-app %U\n"}};
    const auto optionalDeb = built(folder, packageTree(folder, heldPackage, "", files));
    const auto requiredDeb = built(folder, packageTree(folder, heldPackage, "", files, "required"));
    UninstallHeld cleanUp;
    ASSERT_TRUE(dpkg({"--install", optionalDeb.string()}).succeeded());
    ASSERT_TRUE(aptMark("hold", heldPackage).succeeded());

    const auto home = folder.folder("home");
    const XdgLocations locations(home, "/", {{"XDG_DATA_DIRS", "/usr/share"}, {"PATH", "/usr/bin"}});
    const auto entry = fs::path("/usr/share/applications/org.deruzev.HeldApp.desktop");
    UninstallerSeams seams;
    seams.runningStatus = [](const fs::path&) { return RunningStatus::notRunning(); };
    seams.linuxApplications = LinuxApplicationSource{locations, {}, Live::commandRunner(), true, {}};
    seams.processes = Live::processList();
    const UninstallerCleaner cleaner({entry}, home, "/", {}, {}, seams);
    // On hold at the scan: shown kept, and nothing to remove.
    const auto held = cleaner.scan({}, nullptr);
    ASSERT_FALSE(held.items.empty());
    EXPECT_TRUE(held.items[0].id.starts_with("uninstall.kept.")) << held.items[0].id;
    EXPECT_EQ(held.items[0].warning, L("uninstall.bundle.kept.warning.held", heldPackage));

    ASSERT_TRUE(aptMark("unhold", heldPackage).succeeded());
    const auto scanned = cleaner.scan({}, nullptr);
    ASSERT_FALSE(scanned.items.empty());
    const auto& row = scanned.items[0];
    ASSERT_TRUE(UninstallerCleaner::isBundleRow(row)) << row.id;
    const auto plan =
        RemovalPlanner::plan(scanned.items, {row.id}, home, std::nullopt, std::chrono::system_clock::now());
    ASSERT_EQ(plan.executable().size(), 1U);
    auto log = std::make_shared<RemovalLog>(folder / "removals", DayFormatter::shared(), systemClock());
    auto parts = Live::removalRunnerParts();
    parts.programsUnder = [](const fs::path&) { return RunningStatus::notRunning(); };
    parts.packageStatus = [](const std::string&) { return RunningStatus::notRunning(); };
    const RemovalRunner runner(
        log, [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()),
        Live::removalCalls(), Live::trashRoute(), parts);
    const auto skippedBecause = [&](const std::string& reason) {
        return RemovalOutcome::skipped(
            L("result.skipped.precondition", L("uninstall.bundle.precondition.removable", heldPackage)) + " " + reason);
    };

    // Put on hold between the review and the run.
    ASSERT_TRUE(aptMark("hold", heldPackage).succeeded());
    auto result = runner.run(plan);
    ASSERT_EQ(result.items.size(), 1U);
    ASSERT_EQ(result.items[0].attempts.size(), 1U);
    EXPECT_EQ(result.items[0].attempts[0].outcome, skippedBecause(L("result.skipped.package.held", heldPackage)));
    EXPECT_TRUE(isInstalled(heldPackage));

    // Released, but now of priority required.
    ASSERT_TRUE(aptMark("unhold", heldPackage).succeeded());
    ASSERT_TRUE(dpkg({"--install", requiredDeb.string()}).succeeded());
    result = runner.run(plan);
    ASSERT_EQ(result.items.size(), 1U);
    ASSERT_EQ(result.items[0].attempts.size(), 1U);
    EXPECT_EQ(result.items[0].attempts[0].outcome,
              skippedBecause(L("result.skipped.package.priority", heldPackage, std::string("required"))));
    EXPECT_TRUE(isInstalled(heldPackage));
    EXPECT_TRUE(log->records(std::chrono::system_clock::now()).empty());

    // Free again: the same plan removes it.
    ASSERT_TRUE(dpkg({"--install", optionalDeb.string()}).succeeded());
    result = runner.run(plan);
    ASSERT_EQ(result.items.size(), 1U);
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed)
        << result.items[0].attempts[0].outcome.reason();
    EXPECT_FALSE(isInstalled(heldPackage));
    EXPECT_FALSE(fs::exists("/usr/bin/deruzev-held-app"));
}
