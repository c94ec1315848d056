#include "DeruzevApp/Support/MachineStandIns.h"
#include "Model/Availability.h"
#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Platform/CodeSigning.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerTransport.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/FakeProcfs.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace deruzev;

namespace {

// Settings over a generated home and root, with a runner that only records.
ModuleSettings generatedSettings(const duruzivoza::test::TemporaryFolder& folder) {
    ModuleSettings settings;
    settings.home = [home = folder.path() / "home"] { return home; };
    settings.systemRoot = folder.path() / "root";
    settings.environment = [] { return std::map<std::string, std::string>{}; };
    settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    test::giveNoSessionBus(settings);
    test::giveMachineStandIns(settings);
    return settings;
}

} // namespace

TEST(ModuleDescription, EveryScanModuleHasExactlyOneDescriptionInScanOrder) {
    const auto& descriptions = ModuleDescriptions::all();
    const auto& modules = ScanModules::allCases();
    ASSERT_EQ(descriptions.size(), modules.size());
    std::set<ScanModule> described;
    for (std::size_t index = 0; index < descriptions.size(); ++index) {
        const auto& description = descriptions[index];
        EXPECT_EQ(description.module, modules[index]) << description.id;
        EXPECT_TRUE(described.insert(description.module).second) << description.id;
        EXPECT_EQ(&ModuleDescriptions::of(description.module), &description) << description.id;
        EXPECT_TRUE(description.make) << description.id;
    }
}

TEST(ModuleDescription, IdsTitlesAndGroupsAreUniqueAndNamed) {
    std::set<std::string_view> ids;
    std::set<std::string_view> groups;
    for (const auto& description : ModuleDescriptions::all()) {
        EXPECT_TRUE(ids.insert(description.id).second) << description.id;
        EXPECT_EQ(ScanModules::fromRawValue(description.id), description.module) << description.id;
        EXPECT_NE(duruzivoza::L(description.titleKey), description.titleKey) << description.id;
        EXPECT_FALSE(description.symbol.empty()) << description.id;
        for (const auto& group : description.groups) {
            // One id is one group: a second description naming it would
            // never be asked for its symbol.
            EXPECT_TRUE(groups.insert(group.id).second) << group.id;
            EXPECT_FALSE(group.symbol.empty()) << group.id;
            EXPECT_EQ(GroupSymbol::name(group.id), group.symbol) << group.id;
        }
    }
}

TEST(ModuleDescription, EachMakerBuildsTheCleanerOfItsDescription) {
    duruzivoza::test::TemporaryFolder folder;
    folder.folder("home");
    folder.folder("root");
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);
    const auto makers = CleanerModules::makers(generatedSettings(folder));
    for (const auto& description : ModuleDescriptions::all()) {
        ASSERT_TRUE(makers.contains(description.module)) << description.id;
        const auto cleaner = makers.at(description.module)(preferences);
        ASSERT_NE(cleaner, nullptr) << description.id;
        EXPECT_EQ(cleaner->id(), description.id);
        EXPECT_EQ(cleaner->title(), duruzivoza::L(description.titleKey)) << description.id;
    }
}

// The security audit and the uninstaller's installed applications are made
// by the settings' makers, over the home folder, environment, root and runner
// of the settings, never by the modules themselves.
TEST(ModuleDescription, TheSecurityAndUninstallerMakersAskTheSettingsForTheMachine) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);
    auto settings = generatedSettings(folder);
    const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", (home / "data").native()}};
    settings.environment = [environment] { return environment; };
    struct Asked {
        std::filesystem::path home;
        std::map<std::string, std::string> environment;
        std::filesystem::path root;
        const duruzivoza::CommandRunning* runner = nullptr;
    };
    std::vector<Asked> audits;
    std::vector<Asked> applications;
    settings.securityAudit =
        [&audits, audit = settings.securityAudit](
            const std::filesystem::path& asked, const std::map<std::string, std::string>& variables,
            const std::filesystem::path& systemRoot, std::shared_ptr<const duruzivoza::CommandRunning> runner) {
            audits.push_back({asked, variables, systemRoot, runner.get()});
            return audit(asked, variables, systemRoot, runner);
        };
    settings.linuxApplications =
        [&applications, installed = settings.linuxApplications](const std::filesystem::path& asked,
                                                                const std::map<std::string, std::string>& variables) {
            applications.push_back({asked, variables, {}, nullptr});
            return installed(asked, variables);
        };
    const auto makers = CleanerModules::makers(settings);

    EXPECT_EQ(makers.at(ScanModule::security)(preferences)->id(), "security");
    EXPECT_EQ(makers.at(ScanModule::uninstaller)(preferences)->id(), "uninstaller");

    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].home, home);
    EXPECT_EQ(audits[0].environment, environment);
    EXPECT_EQ(audits[0].root, root);
    EXPECT_EQ(audits[0].runner, settings.runner.get());
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].home, home);
    EXPECT_EQ(applications[0].environment, environment);
}

TEST(ModuleDescription, SettingsWithoutAReaderOrRunnerMakeNoMakers) {
    duruzivoza::test::TemporaryFolder folder;
    const std::vector<std::pair<std::string, std::function<void(ModuleSettings&)>>> lacking{
        {"home", [](ModuleSettings& settings) { settings.home = nullptr; }},
        {"environment", [](ModuleSettings& settings) { settings.environment = nullptr; }},
        {"runner", [](ModuleSettings& settings) { settings.runner = nullptr; }},
        {"process table", [](ModuleSettings& settings) { settings.processes.reset(); }},
        {"code signing", [](ModuleSettings& settings) { settings.codeSigning = nullptr; }},
        {"permission store", [](ModuleSettings& settings) { settings.permissionStore = nullptr; }},
        {"keyring", [](ModuleSettings& settings) { settings.secretService = nullptr; }},
        {"security audit", [](ModuleSettings& settings) { settings.securityAudit = nullptr; }},
        {"installed applications", [](ModuleSettings& settings) { settings.linuxApplications = nullptr; }},
        {"keychain", [](ModuleSettings& settings) { settings.keychain = nullptr; }},
        {"mount table of the volumes", [](ModuleSettings& settings) { settings.volumes.mountInfo = nullptr; }},
        {"volume statistics", [](ModuleSettings& settings) { settings.volumes.statistics = nullptr; }},
        {"volume labels", [](ModuleSettings& settings) { settings.volumes.label = nullptr; }},
        {"removable volumes", [](ModuleSettings& settings) { settings.volumes.isRemovable = nullptr; }},
        {"container engine client", [](ModuleSettings& settings) { settings.dockerAPI = nullptr; }},
    };
    for (const auto& [name, take] : lacking) {
        auto settings = generatedSettings(folder);
        take(settings);
        EXPECT_THROW(CleanerModules::makers(settings), std::invalid_argument) << name;
    }
    // No installed copies known is a complete setting.
    auto settings = generatedSettings(folder);
    settings.installedCopies = nullptr;
    EXPECT_EQ(CleanerModules::makers(settings).size(), ModuleDescriptions::all().size());
}

// The memory module's scan reads the process table of its settings: one
// whose processes' private memory cannot be read counts them as unmeasured,
// one that cannot be listed says so.
TEST(ModuleDescription, TheMemoryMakerReadsTheSettingsProcessTable) {
    duruzivoza::test::TemporaryFolder folder;
    duruzivoza::test::FakeProcfs procfs;
    procfs.add(duruzivoza::test::FakeProcess(4242).withExecutable("/usr/bin/editor"));
    procfs.add(duruzivoza::test::FakeProcess(4243).withExecutable("/usr/bin/player"));
    UserDefaults defaults(folder.path() / "settings");
    Preferences preferences(defaults);
    struct Case {
        const char* name;
        duruzivoza::ProcessList table;
        std::string row;
    };
    const Case cases[] = {
        {"a table of two unmeasured processes", procfs.list(), "memory.unmeasured-processes"},
        {"a table that cannot be listed",
         duruzivoza::ProcessList(folder.path() / "no-proc", std::make_shared<duruzivoza::test::FakeProcessProbe>()),
         "memory.process-list-failed"},
    };
    for (const auto& row : cases) {
        auto settings = generatedSettings(folder);
        settings.processes = row.table;
        const auto cleaner = ModuleDescriptions::of(ScanModule::memory).make(settings, preferences);
        ASSERT_TRUE(cleaner) << row.name;
        const auto result = cleaner->scan({});
        const auto found = std::find_if(result.items.begin(), result.items.end(),
                                        [&](const duruzivoza::CleanupItem& item) { return item.id == row.row; });
        ASSERT_NE(found, result.items.end()) << row.name;
        if (row.row == "memory.unmeasured-processes") {
            EXPECT_EQ(found->title, duruzivoza::L("memory.unmeasured.title", std::int64_t{2})) << row.name;
        }
    }
}

// The container module finds the engine over the settings' home and
// environment and talks to it only through the settings' client maker.
TEST(ModuleDescription, TheContainerMakerTalksThroughTheSettingsClient) {
    struct Answering final : duruzivoza::DockerTransport {
        mutable std::vector<std::string> asked;
        duruzivoza::DockerResponse get(std::string_view path) const override {
            asked.emplace_back(path);
            return {200, {{"api-version", "1.45"}}, "OK"};
        }
        duruzivoza::DockerResponse send(duruzivoza::DockerCall::Verb, std::string_view path) const override {
            return get(path);
        }
    };
    duruzivoza::test::TemporaryFolder folder;
    auto settings = generatedSettings(folder);
    settings.environment = [] {
        return std::map<std::string, std::string>{{"DOCKER_HOST", "unix:///run/private/engine.sock"}};
    };
    const auto transport = std::make_shared<Answering>();
    std::vector<std::string> endpoints;
    settings.dockerAPI = [&endpoints, transport](const duruzivoza::DockerEndpoint& endpoint) {
        endpoints.push_back(endpoint.socketPath);
        return duruzivoza::DockerAPI(transport);
    };
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);

    const auto docker = CleanerModules::makers(settings).at(ScanModule::docker)(preferences);

    ASSERT_NE(docker, nullptr);
    EXPECT_EQ(docker->probe({}), duruzivoza::Availability::available());
    EXPECT_EQ(endpoints, std::vector<std::string>{"/run/private/engine.sock"});
    EXPECT_EQ(transport->asked, std::vector<std::string>{"/_ping"});
}

// The startup module reads what vouches for each item's program through the
// code signing its settings give.
TEST(ModuleDescription, TheStartupMakerReadsProgramsWithTheSettingsCodeSigning) {
    struct Recording final : duruzivoza::CodeSigning {
        mutable std::mutex lock;
        mutable std::vector<std::filesystem::path> asked;
        Creation makeStaticCode(const std::filesystem::path& path) const override {
            std::lock_guard guard(lock);
            asked.push_back(path);
            return {unimplementedStatus, {}};
        }
        std::int32_t checkBasicValidity(const StaticCode&) const override { return unimplementedStatus; }
        std::int32_t checkRequirement(const StaticCode&, std::string_view) const override {
            return unimplementedStatus;
        }
        std::optional<std::string> leafCertificateSubject(const StaticCode&) const override { return std::nullopt; }
        std::optional<std::string> teamIdentifier(const StaticCode&) const override { return std::nullopt; }
        std::vector<std::string> applicationGroups(const StaticCode&) const override { return {}; }
    };
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    folder.folder("root");
    const auto program = folder.write("home/bin/tool", "x");
    folder.write("home/.config/autostart/tool.desktop",
                 "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + program.native() + "\n");
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);
    auto settings = generatedSettings(folder);
    auto signing = std::make_shared<Recording>();
    settings.codeSigning = signing;

    const auto cleaner = CleanerModules::makers(settings).at(ScanModule::startup)(preferences);
    cleaner->scan({}, nullptr);

    std::lock_guard guard(signing->lock);
    EXPECT_NE(std::find(signing->asked.begin(), signing->asked.end(), program), signing->asked.end());
}

// The modules read the volumes their settings give, never this machine's: the
// disk map offers the settings' mounted volumes, and a cache row names the
// volume the settings' mount table puts its place on (the generated home,
// mounted there as a disk of its own).
TEST(ModuleDescription, TheModulesReadTheVolumesOfTheirSettings) {
    duruzivoza::test::TemporaryFolder folder;
    auto settings = generatedSettings(folder);
    folder.write("home/.cache/painter/cache.bin", std::string(4096, 'x'));
    const auto home = std::filesystem::canonical(folder.path() / "home");
    const std::string table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "2 1 8:17 / /media/ada/StandIn rw - ext4 /dev/sdb1 rw\n"
                              "3 1 8:33 / " +
                              home.string() + " rw - ext4 /dev/sdc1 rw\n";
    settings.volumes.mountInfo = [table] { return std::optional<std::string>(table); };
    settings.volumes.label = [](const std::string& source) -> std::optional<std::string> {
        return source == "/dev/sdb1" ? std::optional<std::string>("Stand-in Disk") : std::nullopt;
    };
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);
    const auto makers = CleanerModules::makers(settings);

    const auto map =
        std::dynamic_pointer_cast<const duruzivoza::DiskMapCleaner>(makers.at(ScanModule::diskMap)(preferences));
    ASSERT_NE(map, nullptr);
    const auto& roots = map->roots();
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [](const duruzivoza::DiskMapRoot& root) {
        return root.url == std::filesystem::path("/media/ada/StandIn") && root.name == "Stand-in Disk";
    }));

    const auto result = makers.at(ScanModule::cache)(preferences)->scan(std::stop_token{});
    const auto row = std::find_if(result.items.begin(), result.items.end(),
                                  [&](const auto& item) { return item.path && item.path->filename() == "painter"; });
    ASSERT_NE(row, result.items.end());
    EXPECT_EQ(row->volumeURL, home);
}
