#include "Platform/ProcessSpawning.h"
#include "Store/Modules/ModuleRecovery.h"
#include "Store/Shell/AutostartLoginItem.h"
#include "Store/Shell/CommandLine.h"
#include "Store/Shell/LoginItem.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace deruzev {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAutostartFile(const fs::path& path, const std::string& text, fs::perms permissions = fs::perms(0755)) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, permissions);
}

// A config home, a system config folder and a program to start, all temporary.
struct AutostartFixture {
    duruzivoza::test::TemporaryFolder folder;
    fs::path program = folder / "bin" / "deruzev";

    AutostartFixture() { writeAutostartFile(program, "#!/bin/true\n"); }

    AutostartLoginItem::Parts parts() const {
        AutostartLoginItem::Parts made;
        made.configHome = folder / "config";
        made.configDirs = {folder / "xdg"};
        made.program = program;
        return made;
    }
    AutostartLoginItem item() const { return AutostartLoginItem(parts()); }
    fs::path entry() const { return folder / "config" / "autostart" / AutostartLoginItem::entryName; }
};

// desktop-file-validate's complaints; empty when the entry passes. Started
// through the engine's spawner rather than QProcess: clang's ThreadSanitizer
// runtime aborts in the child QProcess clones.
std::string validate(const fs::path& entry) {
    const fs::path tool = "/usr/bin/desktop-file-validate";
    if (!fs::exists(tool)) {
        return "desktop-file-validate is not installed (scripts/bootstrap --tests)";
    }
    const auto outcome = duruzivoza::LiveProcessSpawner(true).run(tool, {entry.string()}, {});
    if (outcome.kind != duruzivoza::SpawnOutcome::Kind::finished) {
        return "desktop-file-validate did not run (error " + std::to_string(outcome.errorNumber) + ")";
    }
    const auto& output = outcome.standardOutput;
    if (outcome.exitStatus != 0) {
        return "exit " + std::to_string(outcome.exitStatus) + ": " + output;
    }
    // Hints are advice; errors and warnings are not.
    return output.find("error") != std::string::npos || output.find("warning") != std::string::npos ? output : "";
}

TEST(AutostartLoginItem, WritesAValidEntryThatStartsTheProgramWhateverItsPath) {
    for (const char* name : {"deruzev", "Deruzev 100% ready", "a \"quoted\" $HOME `x` \\ dir", "Çöp ğüş"}) {
        AutostartFixture fixture;
        fixture.program = fixture.folder / "apps" / name / "deruzev";
        writeAutostartFile(fixture.program, "#!/bin/true\n");
        auto item = fixture.item();
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << name;
        ASSERT_EQ(item.registerItem(), std::nullopt) << name;
        EXPECT_EQ(validate(fixture.entry()), "") << name << "\n" << read(fixture.entry());
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << name;
        struct stat status {};
        ASSERT_EQ(::stat(fixture.entry().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0644u);
        const auto text = read(fixture.entry());
        EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
        EXPECT_NE(text.find("Name=Deruzev\n"), std::string::npos);
        // The Exec value reads back as the program's path.
        const auto exec = text.substr(text.find("Exec=") + 5);
        EXPECT_EQ(AutostartLoginItem::execProgram(exec.substr(0, exec.find('\n'))), fixture.program.string()) << name;

        ASSERT_EQ(item.unregisterItem(), std::nullopt);
        EXPECT_FALSE(fs::exists(fixture.entry()));
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << name;
        EXPECT_EQ(item.unregisterItem(), std::nullopt) << "unregistering twice is no failure";
    }
}

TEST(AutostartLoginItem, TheEntryIsDerivedFromTheApplicationsDesktopEntry) {
    AutostartFixture fixture;
    const auto application = fixture.folder / "share/applications" / AutostartLoginItem::entryName;
    writeAutostartFile(
        application,
        "# the installed entry\n[Desktop Entry]\nType=Application\nVersion=1.5\nName=Deruzev\n"
        "GenericName=System Cleaner\nGenericName[de]=Systembereinigung\nComment=Space\nComment[tr]=Alan\n"
        "Icon=com.zelbrantovik.deruzev\nExec=Deruzev\nTryExec=Deruzev\nActions=Scan;\n"
        "Categories=System;Utility;\nStartupNotify=true\nStartupWMClass=Deruzev\nSingleMainWindow=true\n\n"
        "[Desktop Action Scan]\nName=Scan\nExec=Deruzev --scan\n",
        fs::perms(0644));
    auto parts = fixture.parts();
    parts.applicationEntry = application;
    AutostartLoginItem item(parts);
    ASSERT_EQ(item.registerItem(), std::nullopt);
    const auto text = read(fixture.entry());
    EXPECT_EQ(validate(fixture.entry()), "") << text;
    EXPECT_EQ(text,
              "[Desktop Entry]\nType=Application\nName=Deruzev\nGenericName=System Cleaner\n"
              "GenericName[de]=Systembereinigung\nComment=Space\nComment[tr]=Alan\nIcon=com.zelbrantovik.deruzev\n"
              "Categories=System;Utility;\nStartupWMClass=Deruzev\nExec=" +
                  AutostartLoginItem::execValue(fixture.program.string()) + " --background\n");
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // Hiding a system entry keeps the derived keys too.
    writeAutostartFile(fixture.folder / "xdg/autostart" / AutostartLoginItem::entryName, "[Desktop Entry]\n",
                       fs::perms(0644));
    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_NE(read(fixture.entry()).find("Icon=com.zelbrantovik.deruzev\n"), std::string::npos);
    EXPECT_NE(read(fixture.entry()).find("Hidden=true\n"), std::string::npos);

    // An entry without a name (or none at all) gives the plain entry.
    EXPECT_EQ(AutostartLoginItem::entryText("/usr/bin/Deruzev", false, std::string("[Desktop Entry]\nIcon=x\n")),
              "[Desktop Entry]\nType=Application\nName=Deruzev\nExec=" +
                  AutostartLoginItem::execValue("/usr/bin/Deruzev") + " --background\n");
}

TEST(AutostartLoginItem, NewUserTheEntryStartsTheProgramInTheBackgroundAsTheSettingSays) {
    for (const char* name : {"deruzev", "Deruzev 100% ready", "a \"quoted\" $HOME `x` \\ dir"}) {
        AutostartFixture fixture;
        fixture.program = fixture.folder / "apps" / name / "deruzev";
        writeAutostartFile(fixture.program, "#!/bin/true\n");
        auto item = fixture.item();
        ASSERT_EQ(item.registerItem(), std::nullopt) << name;
        EXPECT_EQ(validate(fixture.entry()), "") << name << "\n" << read(fixture.entry());
        // Read as a desktop launches it: the program, then the option of its own.
        const auto command = ModuleRecovery::command(fixture.entry());
        ASSERT_TRUE(command) << read(fixture.entry());
        EXPECT_EQ(*command, (std::vector<std::string>{fixture.program.string(), CommandLine::backgroundOption}));
        const auto line = CommandLine::parse(std::vector<std::string>(command->begin() + 1, command->end()));
        EXPECT_EQ(line.action, CommandLine::Action::run);
        EXPECT_TRUE(line.inBackground);
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << name;
    }
    // An entry an earlier version wrote, without the option, still counts as on.
    AutostartFixture fixture;
    writeAutostartFile(fixture.entry(),
                       "[Desktop Entry]\nType=Application\nName=Deruzev\nExec=" +
                           AutostartLoginItem::execValue(fixture.program.string()) + "\n",
                       fs::perms(0644));
    EXPECT_EQ(fixture.item().status(), LoginItemStatus::enabled);
}

TEST(AutostartLoginItem, TheQuotingFollowsTheDesktopEntryRules) {
    EXPECT_EQ(AutostartLoginItem::execValue("/opt/a b/deruzev"), "\"/opt/a b/deruzev\"");
    EXPECT_EQ(AutostartLoginItem::execValue("/opt/100%/x"), "\"/opt/100%%/x\"");
    // Quoting escapes the backslash once, the string value once more.
    EXPECT_EQ(AutostartLoginItem::execValue("/a\\b"), "\"/a\\\\\\\\b\"");
    EXPECT_EQ(AutostartLoginItem::execValue("/a\"$`"), "\"/a\\\\\"\\\\$\\\\`\"");
}

TEST(AutostartLoginItem, StatusIsReadBackFromTheEntry) {
    struct Case {
        const char* name;
        std::string extra;
        bool removeProgram;
        LoginItemStatus expected;
    };
    const Case cases[] = {
        {"plain", "", false, LoginItemStatus::enabled},
        {"hidden", "Hidden=true\n", false, LoginItemStatus::notRegistered},
        {"autostart disabled", "X-GNOME-Autostart-enabled=false\n", false, LoginItemStatus::notRegistered},
        {"autostart enabled", "X-GNOME-Autostart-enabled=true\n", false, LoginItemStatus::enabled},
        {"program gone", "", true, LoginItemStatus::notFound},
    };
    for (const auto& row : cases) {
        AutostartFixture fixture;
        auto item = fixture.item();
        ASSERT_EQ(item.registerItem(), std::nullopt);
        if (!row.extra.empty()) {
            std::ofstream(fixture.entry(), std::ios::app) << row.extra;
        }
        if (row.removeProgram) {
            fs::remove(fixture.program);
        }
        EXPECT_EQ(item.status(), row.expected) << row.name;
    }

    AutostartFixture fixture;
    writeAutostartFile(fixture.entry(), "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/true\n",
                       fs::perms(0644));
    EXPECT_EQ(fixture.item().status(), LoginItemStatus::notRegistered) << "another program's entry is not ours";
    writeAutostartFile(fixture.entry(), "garbage\xff\n[Desktop Entry\nExec=\"unterminated\n", fs::perms(0644));
    EXPECT_EQ(fixture.item().status(), LoginItemStatus::notRegistered);
}

TEST(AutostartLoginItem, UnregisteringHidesASystemEntryInsteadOfRemovingOurs) {
    AutostartFixture fixture;
    writeAutostartFile(fixture.folder / "xdg" / "autostart" / AutostartLoginItem::entryName,
                       "[Desktop Entry]\nType=Application\nName=Deruzev\nExec=" + fixture.program.string() + "\n",
                       fs::perms(0644));
    auto item = fixture.item();
    ASSERT_EQ(item.registerItem(), std::nullopt);
    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    ASSERT_TRUE(fs::exists(fixture.entry()));
    EXPECT_NE(read(fixture.entry()).find("Hidden=true\n"), std::string::npos);
    EXPECT_EQ(validate(fixture.entry()), "");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(AutostartLoginItem, AFailedRenameKeepsTheOldEntryAndLeavesNoTemporaryFile) {
    AutostartFixture fixture;
    ASSERT_EQ(fixture.item().registerItem(), std::nullopt);
    std::ofstream(fixture.entry(), std::ios::app) << "X-Marker=old\n";
    const auto before = read(fixture.entry());
    auto parts = fixture.parts();
    parts.rename = [](const char*, const char*) { return -ENOSPC; };
    AutostartLoginItem failing(parts);
    const auto error = failing.registerItem();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::generic_category().message(ENOSPC)), std::string::npos) << *error;
    EXPECT_EQ(read(fixture.entry()), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fixture.entry().parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{AutostartLoginItem::entryName});
}

TEST(AutostartLoginItem, AFIFOInPlaceOfTheEntryIsReadAtOnce) {
    AutostartFixture fixture;
    fs::create_directories(fixture.entry().parent_path());
    ASSERT_EQ(::mkfifo(fixture.entry().c_str(), 0644), 0);
    // A blocking open would never return: no writer ever comes.
    EXPECT_EQ(fixture.item().status(), LoginItemStatus::notRegistered);
}

TEST(AutostartLoginItem, APathThatCannotBeWrittenIntoAnEntryIsRefused) {
    for (const std::string& path : {std::string("/opt/line\nbreak/deruzev"), std::string("/opt/tab\there"),
                                    std::string("/opt/bad\xff\xfe/deruzev"), std::string("relative/deruzev")}) {
        AutostartFixture fixture;
        auto parts = fixture.parts();
        parts.program = path;
        AutostartLoginItem item(parts);
        EXPECT_TRUE(item.registerItem());
        EXPECT_FALSE(fs::exists(fixture.entry()));
    }
}

// A login item service whose answers a test sets.
struct FakeAutostartLoginItem : LoginItemRegistering {
    struct State {
        LoginItemStatus status = LoginItemStatus::notRegistered;
        std::optional<std::string> registerError, unregisterError;
        int registers = 0, unregisters = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::optional<std::string> registerItem() override {
        ++state->registers;
        return state->registerError;
    }
    std::optional<std::string> unregisterItem() override {
        ++state->unregisters;
        return state->unregisterError;
    }
    LoginItemStatus status() override { return state->status; }
};

TEST(LoginItemController, AFailureIsLoggedPrivatelyShownAndClearedByTheNextSuccess) {
    FakeAutostartLoginItem fake;
    auto state = fake.state;
    state->status = LoginItemStatus::requiresApproval;
    LoginItemController controller(std::make_unique<FakeAutostartLoginItem>(fake));
    EXPECT_EQ(controller.status(), LoginItemStatus::requiresApproval) << "read at creation";

    duruzivoza::test::LogCapture log;
    state->registerError = "Operation not permitted";
    state->status = LoginItemStatus::notRegistered;
    controller.setEnabled(true);
    EXPECT_EQ(controller.failure(), duruzivoza::L("settings.login.failed", std::string("Operation not permitted")));
    EXPECT_EQ(controller.status(), LoginItemStatus::notRegistered) << "re-read after the failure";
    const auto lines = log.entries("app");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "autostart entry change failed: <private>");

    state->registerError.reset();
    state->status = LoginItemStatus::enabled;
    controller.setEnabled(true);
    EXPECT_EQ(controller.failure(), std::nullopt);
    EXPECT_EQ(controller.status(), LoginItemStatus::enabled);

    int statusChanges = 0, failureChanges = 0;
    QObject::connect(&controller, &LoginItemController::statusChanged, [&] { ++statusChanges; });
    QObject::connect(&controller, &LoginItemController::failureChanged, [&] { ++failureChanges; });
    controller.setStatus(LoginItemStatus::enabled);
    controller.setEnabled(true);
    EXPECT_EQ(statusChanges, 0) << "the same value is no change";
    EXPECT_EQ(failureChanges, 0);
}

TEST(LoginItemController, AnAutostartFolderThatIsAFileFailsWithTheSystemMessage) {
    AutostartFixture fixture;
    writeAutostartFile(fixture.folder / "config" / "autostart", "not a folder", fs::perms(0644));
    LoginItemController controller(std::make_unique<AutostartLoginItem>(fixture.parts()));
    duruzivoza::test::LogCapture log;
    controller.setEnabled(true);
    ASSERT_TRUE(controller.failure());
    EXPECT_NE(controller.failure()->find(std::generic_category().message(ENOTDIR)), std::string::npos)
        << *controller.failure();
    EXPECT_EQ(controller.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(log.entries("app").size(), 1u);

    fs::remove(fixture.folder / "config" / "autostart");
    controller.setEnabled(true);
    EXPECT_EQ(controller.failure(), std::nullopt);
    EXPECT_EQ(controller.status(), LoginItemStatus::enabled);
}

} // namespace
} // namespace deruzev
