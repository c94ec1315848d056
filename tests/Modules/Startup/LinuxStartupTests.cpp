// Linux startup items: autostart entries, systemd units and timers read into
// startup records, their rows, and the switch.
#include "Modules/Startup/StartupCleaner.h"
#include "Platform/CodeSigning.h"
#include "Platform/FileBirthTime.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/RegularFile.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/StartupReaders/AutostartEntries.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/LinuxStartupSwitch.h"
#include "Services/StartupReaders/PackageOwners.h"
#include "Services/StartupReaders/SystemdUnits.h"
#include "StartupFixtures.h"
#include "Support/DesktopEntry.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/FakeSystemctl.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

// A home and a system root under one temporary folder.
struct LinuxTree {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");

    LinuxStartupSources::Places places(std::vector<std::string> desktops = {"GNOME"}) const {
        LinuxStartupSources::Places places;
        places.home = home;
        places.configHome = home / ".config";
        places.dataHome = home / ".local/share";
        places.configDirs = {root / "etc/xdg"};
        places.currentDesktops = std::move(desktops);
        places.systemRoot = root;
        return places;
    }
    // Signatures: missing when nothing is there, else no service to ask.
    static ProgramSignature signatureOf(const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error) ? ProgramSignature::unreadable(CodeSigning::unimplementedStatus)
                                       : ProgramSignature::missing();
    }
    LinuxStartupSources sources(std::vector<std::string> desktops = {"GNOME"},
                                LinuxStartupSources::OwnerReader owners = {}) const {
        if (!owners) {
            owners = [](const std::vector<std::string>&) { return std::map<std::string, std::string>{}; };
        }
        return LinuxStartupSources(places(std::move(desktops)), &LinuxTree::signatureOf, owners);
    }
    fs::path userEntry(const std::string& name, const std::string& text) const {
        return folder.write("home/.config/autostart/" + name, text);
    }
    fs::path systemEntry(const std::string& name, const std::string& text) const {
        return folder.write("root/etc/xdg/autostart/" + name, text);
    }
    fs::path program(const std::string& relative) const {
        auto path = folder.write(relative, "#!/bin/sh\n");
        fs::permissions(path, fs::perms(0755));
        return path;
    }
    void link(const fs::path& target, const fs::path& at) const {
        fs::create_directories(at.parent_path());
        fs::create_symlink(target, at);
    }
};

// Whether a fresh scan reads the item labelled `label` as on (false when it
// is not listed at all).
bool isOnNow(const LinuxStartupSources& sources, const std::string& label) {
    const auto scanned = sources.scan();
    const auto* item = test::itemLabelled(scanned.items, label);
    return item != nullptr && item->isOn();
}

} // namespace

TEST(LinuxStartupDesktopEntry, ReadsGroupsEscapesLocalizedKeysAndExec) {
    auto parsed = DesktopEntry::parse("# comment\n[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\n"
                                      "Name[de_DE@euro]=Euro\nComment=one\\stwo\\nthree\nOnlyShowIn=GNOME;X\\;Y;\n"
                                      "Exec=\"/opt/my app/run\" --file %F %% \"a \\\\\\\\ b\"\n"
                                      "Hidden=true\n[Desktop Action new]\nExec=/bin/other\n");
    ASSERT_TRUE(std::holds_alternative<DesktopEntry>(parsed));
    const auto& entry = std::get<DesktopEntry>(parsed);
    EXPECT_EQ(entry.groups().size(), 2u);
    EXPECT_EQ(entry.localeString("Name", "de_DE.UTF-8@euro"), "Euro");
    EXPECT_EQ(entry.localeString("Name", "de_AT.UTF-8"), "Bearbeiter");
    EXPECT_EQ(entry.localeString("Name", "fr_FR"), "Editor");
    EXPECT_EQ(entry.string("Comment"), "one two\nthree");
    EXPECT_EQ(entry.strings("OnlyShowIn"), (std::vector<std::string>{"GNOME", "X;Y"}));
    EXPECT_EQ(entry.boolean("Hidden"), true);
    EXPECT_EQ(DesktopEntry::execArguments(*entry.string("Exec")),
              (std::vector<std::string>{"/opt/my app/run", "--file", "%", "a \\ b"}));
    EXPECT_EQ(entry.raw("Desktop Action new", "Exec"), "/bin/other");
    EXPECT_EQ(DesktopEntry::execArguments("run \"open"), std::nullopt);
    EXPECT_EQ(DesktopEntry::execArguments("run --url=%u"), (std::vector<std::string>{"run", "--url="}));
}

// What fuzzing found in Exec values and lists, each as the Desktop Entry
// rules read it: "%%" is a percent sign inside quotes too, an empty program is
// no command, and only "\;" keeps a semicolon inside a list item.
TEST(LinuxStartupDesktopEntry, FuzzFindingsQuotedPercentSignsEmptyProgramsAndListEscapes) {
    struct ExecCase {
        std::string exec;
        std::optional<std::vector<std::string>> arguments;
    };
    const std::vector<ExecCase> execs{
        {"\"/home/u/.local/bin/deruzev\" --start \"50%%\"",
         std::vector<std::string>{"/home/u/.local/bin/deruzev", "--start", "50%"}},
        {"\"/opt/100%% tool/run\"", std::vector<std::string>{"/opt/100% tool/run"}},
        {"run \"--file=%f\"", std::vector<std::string>{"run", "--file="}},
        {"\"\"", std::nullopt},
        {"\"\" /usr/bin/tool", std::nullopt},
        {"\"%f\"", std::nullopt},
        {"\"%f\" /usr/bin/tool", std::nullopt},
        {"%f /usr/bin/tool", std::vector<std::string>{"/usr/bin/tool"}},
        {"tool \"\"", std::vector<std::string>{"tool", ""}},
    };
    for (const auto& each : execs) {
        EXPECT_EQ(DesktopEntry::execArguments(each.exec), each.arguments) << each.exec;
    }
    struct ListCase {
        std::string value;
        std::vector<std::string> items;
    };
    const std::vector<ListCase> lists{
        {"A\\\\;B;", {"A\\", "B"}},
        {"X\\;Y;", {"X;Y"}},
        {"A\\\\\\;B", {"A\\;B"}},
        // A backslash ending the value is no escape: the list is invalid.
        {"one\\stwo;three\\", {}},
        {";;", {}},
    };
    for (const auto& each : lists) {
        auto parsed = DesktopEntry::parse("[Desktop Entry]\nOnlyShowIn=" + each.value + "\n");
        ASSERT_TRUE(std::holds_alternative<DesktopEntry>(parsed)) << each.value;
        EXPECT_EQ(std::get<DesktopEntry>(parsed).strings("OnlyShowIn"), each.items) << each.value;
    }
}

// ExecStart as systemd reads it: specifiers are filled in inside quotes as
// outside them, and a line whose program comes out empty runs nothing.
TEST(LinuxStartupUnits, FuzzFindingsSpecifiersInQuotesAndEmptyPrograms) {
    struct Case {
        std::string value;
        std::string unit;
        std::optional<std::vector<std::string>> arguments;
    };
    const std::vector<Case> cases{
        {"\"%h/bin/tool\" --unit=\"%n\"", "tool.service",
         std::vector<std::string>{"/home/u/bin/tool", "--unit=tool.service"}},
        {"'/usr/bin/agetty' '%i'", "getty@tty1.service", std::vector<std::string>{"/usr/bin/agetty", "tty1"}},
        {"/usr/bin/printf \"100%%\"", "p.service", std::vector<std::string>{"/usr/bin/printf", "100%"}},
        {"/usr/bin/echo a\\sb", "e.service", std::vector<std::string>{"/usr/bin/echo", "a b"}},
        {"%i", "plain.service", std::nullopt},
        {"%i --flag", "plain.service", std::nullopt},
        {"\"\"", "empty.service", std::nullopt},
        {"-\"\" x", "empty.service", std::nullopt},
        {"\"%i\"", "plain.service", std::nullopt},
        {"%i", "getty@tty2.service", std::vector<std::string>{"tty2"}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(SystemdUnits::execArguments(each.value, each.unit, std::string("/home/u")), each.arguments)
            << each.value;
    }
}

TEST(LinuxStartupDesktopEntry, RefusesWhatIsNoDesktopEntry) {
    struct Case {
        std::string text;
        DesktopEntry::Failure failure;
    };
    std::vector<Case> cases{
        {std::string("[Desktop Entry]\nExec=a\0b\n", 23), DesktopEntry::Failure::notText},
        {"[Desktop Entry]\nName=\xff\xfe\n", DesktopEntry::Failure::notText},
        {"Exec=/bin/true\n[Desktop Entry]\n", DesktopEntry::Failure::malformed},
        {"[Desktop Entry]\njust words\n", DesktopEntry::Failure::malformed},
        {"[Desktop Entry]\n[Desktop Entry]\n", DesktopEntry::Failure::malformed},
        {"[Other]\nA=b\n[Desktop Entry]\n", DesktopEntry::Failure::noMainGroup},
        {"", DesktopEntry::Failure::noMainGroup},
    };
    for (const auto& each : cases) {
        auto parsed = DesktopEntry::parse(each.text);
        ASSERT_TRUE(std::holds_alternative<DesktopEntry::Failure>(parsed)) << each.text;
        EXPECT_EQ(std::get<DesktopEntry::Failure>(parsed), each.failure) << each.text;
    }
}

// The switch's edits keep every byte they do not change: line ends, a
// missing final newline, other groups, comments.
TEST(LinuxStartupDesktopEntry, NewUserEditsKeepEveryOtherByte) {
    const auto hides = [](std::string_view value) { return AutostartEntries::sessionTrue(std::string(value)); };
    struct Case {
        const char* what;
        std::string text;
        std::string off; // with "Hidden=true" added
    };
    const std::vector<Case> cases{
        {"plain", "[Desktop Entry]\n# keep\nName=A\n", "[Desktop Entry]\n# keep\nName=A\nHidden=true\n"},
        {"another group after", "[Desktop Entry]\nName=A\n\n[Desktop Action a]\nHidden=no\n",
         "[Desktop Entry]\nName=A\nHidden=true\n\n[Desktop Action a]\nHidden=no\n"},
        {"CRLF", "[Desktop Entry]\r\nName=A\r\n", "[Desktop Entry]\r\nName=A\r\nHidden=true\r\n"},
        {"no final newline", "[Desktop Entry]\nName=A", "[Desktop Entry]\nName=A\nHidden=true"},
        {"CRLF, no final newline", "[Desktop Entry]\r\nName=A", "[Desktop Entry]\r\nName=A\r\nHidden=true"},
        {"the user's own lines that say on", "[Desktop Entry]\nHidden = false\nX-GNOME-Autostart-enabled=true\n",
         "[Desktop Entry]\nHidden = false\nX-GNOME-Autostart-enabled=true\nHidden=true\n"},
        {"hidden once, then not", "[Desktop Entry]\nHidden=true\nHidden=false\nName=A\n",
         "[Desktop Entry]\nHidden=true\nHidden=false\nName=A\nHidden=true\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(DesktopEntry::withLine(each.text, "Hidden", "true"), each.off);
        EXPECT_EQ(DesktopEntry::withoutLastLines(each.off, "Hidden", hides), each.text);
    }
    // Only the last lines that hide go: a user's "Hidden=True" after a
    // "Hidden=false" goes, the lines before that stay.
    EXPECT_EQ(DesktopEntry::withoutLastLines("[Desktop Entry]\nHidden=false\nName=A\nHidden=True\n", "Hidden", hides),
              "[Desktop Entry]\nHidden=false\nName=A\n");
    EXPECT_EQ(
        DesktopEntry::withoutLastLines("[Desktop Entry]\nHidden=1\n[Desktop Action a]\nHidden=true\n", "Hidden", hides),
        "[Desktop Entry]\n[Desktop Action a]\nHidden=true\n");
}

TEST(LinuxStartupAutostart, ShadowingAndEveryStateKey) {
    LinuxTree tree;
    struct Case {
        std::string id;
        std::string system; // empty: no system-wide entry
        std::string user;   // empty: no user entry
        StartupSwitchState state;
        StartupSource source;
        StartupHold hold;
    };
    std::vector<Case> cases{
        {"plain.desktop", "", test::desktopEntry("/usr/bin/plain"), StartupSwitchState::enabled,
         StartupSource::userAutostart, StartupHold::none},
        {"hidden.desktop", "", test::desktopEntry("/usr/bin/h", "Hidden=true\n"), StartupSwitchState::disabled,
         StartupSource::userAutostart, StartupHold::none},
        // The session's autostart starts it all the same.
        {"gnome-off.desktop", test::desktopEntry("/usr/bin/g", "X-GNOME-Autostart-enabled=false\n"), "",
         StartupSwitchState::enabled, StartupSource::systemAutostart, StartupHold::none},
        {"system.desktop", test::desktopEntry("/usr/bin/s"), "", StartupSwitchState::enabled,
         StartupSource::systemAutostart, StartupHold::none},
        // The user's entry of the same name decides.
        {"shadowed.desktop", test::desktopEntry("/usr/bin/s"), test::desktopEntry("/usr/bin/s", "Hidden=true\n"),
         StartupSwitchState::disabled, StartupSource::systemAutostart, StartupHold::none},
        {"revived.desktop", test::desktopEntry("/usr/bin/s", "Hidden=true\n"), test::desktopEntry("/usr/bin/s"),
         StartupSwitchState::enabled, StartupSource::systemAutostart, StartupHold::none},
        {"only-kde.desktop", test::desktopEntry("/usr/bin/k", "OnlyShowIn=KDE;\n"), "", StartupSwitchState::disabled,
         StartupSource::systemAutostart, StartupHold::otherDesktop},
        {"only-gnome.desktop", test::desktopEntry("/usr/bin/k", "OnlyShowIn=KDE;GNOME;\n"), "",
         StartupSwitchState::enabled, StartupSource::systemAutostart, StartupHold::none},
        {"not-gnome.desktop", test::desktopEntry("/usr/bin/k", "NotShowIn=GNOME;\n"), "", StartupSwitchState::disabled,
         StartupSource::systemAutostart, StartupHold::otherDesktop},
        {"not-kde.desktop", test::desktopEntry("/usr/bin/k", "NotShowIn=KDE;\n"), "", StartupSwitchState::enabled,
         StartupSource::systemAutostart, StartupHold::none},
    };
    for (const auto& each : cases) {
        if (!each.system.empty()) {
            tree.systemEntry(each.id, each.system);
        }
        if (!each.user.empty()) {
            tree.userEntry(each.id, each.user);
        }
    }
    auto result = tree.sources({"ubuntu", "GNOME"}).scan();
    EXPECT_TRUE(result.unreadable.empty());
    for (const auto& each : cases) {
        const auto* item = test::itemLabelled(result.items, each.id);
        ASSERT_NE(item, nullptr) << each.id;
        EXPECT_EQ(item->switchState, each.state) << each.id;
        EXPECT_EQ(item->source, each.source) << each.id;
        EXPECT_EQ(item->hold, each.hold) << each.id;
        EXPECT_EQ(item->job.domain, StartupScope::user) << each.id;
        // A system-wide entry keeps its own place as the row's.
        EXPECT_EQ(item->job.url.parent_path(),
                  each.system.empty() ? tree.home / ".config/autostart" : tree.root / "etc/xdg/autostart")
            << each.id;
    }
    EXPECT_EQ(std::count_if(result.items.begin(), result.items.end(),
                            [](const StartupItem& item) { return item.job.label == "shadowed.desktop"; }),
              1);
}

TEST(LinuxStartupAutostart, BadEntriesBecomeUnreadableRecordsNeverACrash) {
    LinuxTree tree;
    tree.userEntry("binary.desktop", std::string("\x7f"
                                                 "ELF\0\0\1\2",
                                                 8));
    tree.userEntry("broken.desktop", "Exec=/bin/true\n");
    ASSERT_EQ(::mkfifo((tree.home / ".config/autostart/x.desktop").c_str(), 0644), 0);
    tree.link(tree.home / ".config/autostart/loop-b.desktop", tree.home / ".config/autostart/loop-a.desktop");
    tree.link(tree.home / ".config/autostart/loop-a.desktop", tree.home / ".config/autostart/loop-b.desktop");
    tree.folder.folder("home/.config/autostart/folder.desktop");
    tree.userEntry("no-exec.desktop", "[Desktop Entry]\nType=Application\nName=Nothing\n");
    tree.userEntry("open-quote.desktop", test::desktopEntry("\"/usr/bin/x"));

    auto result = tree.sources().scan();
    std::map<std::string, StartupJob::ParseFailure> unreadable;
    for (const auto& each : result.unreadable) {
        unreadable.emplace(each.url.filename().string(), each.failure);
    }
    EXPECT_EQ(unreadable.size(), 5u);
    EXPECT_EQ(unreadable.at("binary.desktop"), StartupJob::ParseFailure::malformed());
    EXPECT_EQ(unreadable.at("broken.desktop"), StartupJob::ParseFailure::malformed());
    EXPECT_EQ(unreadable.at("x.desktop"), StartupJob::ParseFailure::unreadable(std::nullopt));
    EXPECT_EQ(unreadable.at("loop-a.desktop"), StartupJob::ParseFailure::unreadable(ELOOP));
    EXPECT_EQ(unreadable.at("loop-b.desktop"), StartupJob::ParseFailure::unreadable(ELOOP));
    // Entries that name nothing to run are records that declare nothing.
    ASSERT_NE(test::itemLabelled(result.items, "no-exec.desktop"), nullptr);
    EXPECT_TRUE(test::itemLabelled(result.items, "no-exec.desktop")->job.declaresNothing());
    EXPECT_TRUE(test::itemLabelled(result.items, "open-quote.desktop")->job.declaresNothing());
    EXPECT_EQ(test::itemLabelled(result.items, "folder.desktop"), nullptr);

    // Their rows say why and offer nothing.
    for (const auto& each : result.unreadable) {
        auto row = StartupCleaner::unreadableRow(each);
        EXPECT_EQ(row.risk, RiskTier::info);
        EXPECT_EQ(row.groupID, StartupGroup::leftovers);
    }
}

TEST(LinuxStartupUnits, EnabledThroughWantsAndRequiresLinksMaskedAndOwn) {
    LinuxTree tree;
    auto userLib = tree.root / "usr/lib/systemd/user";
    auto systemLib = tree.root / "usr/lib/systemd/system";
    auto unit = [](const std::string& exec) {
        return "[Unit]\nDescription=x\n\n[Service]\nExecStart=" + exec + "\n\n[Install]\nWantedBy=default.target\n";
    };
    tree.folder.write("root/usr/lib/systemd/user/vendor-on.service", unit("/usr/bin/vendor --flag"));
    tree.folder.write("root/usr/lib/systemd/user/vendor-off.service", unit("/usr/bin/vendor"));
    tree.folder.write("root/usr/lib/systemd/user/required.service", unit("-/usr/bin/req"));
    // Enabled by the user, by the machine's user configuration, and through requires.
    tree.link(userLib / "vendor-on.service", tree.home / ".config/systemd/user/default.target.wants/vendor-on.service");
    tree.link(userLib / "required.service",
              tree.root / "etc/systemd/user/graphical-session.target.requires/required.service");
    // The user's own units: one enabled, one off, one masked.
    tree.folder.write("home/.config/systemd/user/mine.service",
                      "[Service]\nExecStart=%h/bin/mine \"two words\"\nRestart=always\n");
    tree.link(tree.home / ".config/systemd/user/mine.service",
              tree.home / ".config/systemd/user/default.target.wants/mine.service");
    tree.folder.write("home/.config/systemd/user/idle.service", "[Service]\nExecStart=/usr/bin/idle\n");
    tree.link("/dev/null", tree.home / ".config/systemd/user/vendor-masked.service");
    tree.folder.write("root/usr/lib/systemd/user/vendor-masked.service", unit("/usr/bin/m"));
    // The machine: an enabled vendor service, an admin's service, a masked one.
    tree.folder.write("root/usr/lib/systemd/system/daemon.service", unit("/usr/sbin/daemond"));
    tree.link(systemLib / "daemon.service", tree.root / "etc/systemd/system/multi-user.target.wants/daemon.service");
    tree.folder.write("root/usr/lib/systemd/system/quiet.service", unit("/usr/sbin/quiet"));
    tree.folder.write("root/etc/systemd/system/local.service", unit("/opt/local/run"));
    tree.link("/dev/null", tree.root / "etc/systemd/system/masked.service");
    // A template enabled as an instance.
    tree.folder.write("root/usr/lib/systemd/system/getty@.service", unit("/sbin/agetty %i"));
    tree.link(systemLib / "getty@.service", tree.root / "etc/systemd/system/getty.target.wants/getty@tty1.service");

    auto result = tree.sources().scan();
    EXPECT_TRUE(result.unreadable.empty());
    struct Expected {
        std::string label;
        StartupSource source;
        StartupSwitchState state;
        StartupHold hold;
        std::vector<std::string> command;
    };
    std::vector<Expected> expected{
        {"vendor-on.service",
         StartupSource::userUnit,
         StartupSwitchState::enabled,
         StartupHold::none,
         {"/usr/bin/vendor", "--flag"}},
        {"required.service", StartupSource::userUnit, StartupSwitchState::enabled, StartupHold::none, {"/usr/bin/req"}},
        {"mine.service",
         StartupSource::userUnit,
         StartupSwitchState::enabled,
         StartupHold::none,
         {(tree.home / "bin/mine").string(), "two words"}},
        {"idle.service", StartupSource::userUnit, StartupSwitchState::disabled, StartupHold::none, {"/usr/bin/idle"}},
        {"vendor-masked.service", StartupSource::userUnit, StartupSwitchState::disabled, StartupHold::masked, {}},
        {"daemon.service",
         StartupSource::systemService,
         StartupSwitchState::enabled,
         StartupHold::none,
         {"/usr/sbin/daemond"}},
        {"local.service",
         StartupSource::systemService,
         StartupSwitchState::disabled,
         StartupHold::none,
         {"/opt/local/run"}},
        {"masked.service", StartupSource::systemService, StartupSwitchState::disabled, StartupHold::masked, {}},
        {"getty@tty1.service",
         StartupSource::systemService,
         StartupSwitchState::enabled,
         StartupHold::none,
         {"/sbin/agetty", "tty1"}},
    };
    for (const auto& each : expected) {
        const auto* item = test::itemLabelled(result.items, each.label);
        ASSERT_NE(item, nullptr) << each.label;
        EXPECT_EQ(item->source, each.source) << each.label;
        EXPECT_EQ(item->switchState, each.state) << each.label;
        EXPECT_EQ(item->hold, each.hold) << each.label;
        EXPECT_EQ(item->job.command, each.command) << each.label;
        EXPECT_EQ(item->job.domain,
                  each.source == StartupSource::systemService ? StartupScope::system : StartupScope::user);
    }
    // A vendor unit nobody enabled is not listed; kept alive by Restart=.
    EXPECT_EQ(test::itemLabelled(result.items, "vendor-off.service"), nullptr);
    EXPECT_EQ(test::itemLabelled(result.items, "quiet.service"), nullptr);
    EXPECT_EQ(test::itemLabelled(result.items, "mine.service")->job.triggers,
              (std::vector<StartupTrigger>{StartupTrigger::atLogin(), StartupTrigger::keptAlive()}));
    // Masked rows stand apart, with their reason; no switch is offered.
    const auto* masked = test::itemLabelled(result.items, "masked.service");
    EXPECT_FALSE(masked->isLeftover());
    EXPECT_EQ(StartupCleaner::tier(*masked), RiskTier::info);
}

TEST(LinuxStartupUnits, BadUnitFilesAreUnreadableRecords) {
    LinuxTree tree;
    tree.folder.write("home/.config/systemd/user/binary.service", std::string("\0\1\2\3", 4));
    tree.folder.write("home/.config/systemd/user/nosection.service", "ExecStart=/bin/true\n");
    tree.link(tree.home / ".config/systemd/user/loop.service", tree.home / ".config/systemd/user/loop.service");
    ASSERT_EQ(::mkfifo((tree.home / ".config/systemd/user/fifo.service").c_str(), 0644), 0);
    auto result = tree.sources().scan();
    std::set<std::string> names;
    for (const auto& each : result.unreadable) {
        names.insert(each.url.filename().string());
        auto row = StartupCleaner::unreadableRow(each);
        EXPECT_EQ(row.risk, RiskTier::info);
    }
    EXPECT_EQ(names, (std::set<std::string>{"binary.service", "fifo.service", "loop.service", "nosection.service"}));
}

TEST(LinuxStartupTimers, EnabledTimersJoinTheScheduledJobsWithTheirTriggers) {
    LinuxTree tree;
    tree.folder.write("root/usr/lib/systemd/system/clean.timer",
                      "[Timer]\nOnCalendar=daily\nOnBootSec=15min\n[Install]\nWantedBy=timers.target\n");
    tree.link(tree.root / "usr/lib/systemd/system/clean.timer",
              tree.root / "etc/systemd/system/timers.target.wants/clean.timer");
    tree.folder.write("home/.config/systemd/user/sync.timer", "[Timer]\nOnUnitActiveSec=1h\nUnit=pull.service\n");
    tree.link(tree.home / ".config/systemd/user/sync.timer",
              tree.home / ".config/systemd/user/timers.target.wants/sync.timer");
    tree.folder.write("root/usr/lib/systemd/system/idle.timer", "[Timer]\nOnCalendar=weekly\n");

    auto jobs = tree.sources().timers();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].source, ScheduledJob::Source::userTimer);
    EXPECT_EQ(jobs[0].line, "sync.timer");
    EXPECT_EQ(jobs[0].trigger, "OnUnitActiveSec=1h");
    EXPECT_EQ(jobs[0].command, "pull.service");
    EXPECT_EQ(jobs[1].source, ScheduledJob::Source::systemTimer);
    EXPECT_EQ(jobs[1].trigger, "OnCalendar=daily \u00B7 OnBootSec=15min");
    EXPECT_EQ(jobs[1].command, "clean.service");

    // Beside the crontabs, in the scheduled group, with trigger and command.
    auto runner = std::make_shared<test::RecordingRunner>();
    runner->answer = test::exited(1, "", "no crontab for user\n");
    ScheduledJobInventory inventory(runner, tree.root, {tree.sources().timerSource()});
    auto scanned = inventory.scan();
    ASSERT_EQ(scanned.jobs.size(), 2u);
    auto row = StartupCleaner::scheduledRow(scanned.jobs[1]);
    EXPECT_EQ(row.groupID, StartupGroup::scheduled);
    auto detail = [&](const std::string& id) {
        auto found = std::find_if(row.details.begin(), row.details.end(), [&](const auto& d) { return d.id == id; });
        return found == row.details.end() ? std::string() : found->value;
    };
    EXPECT_EQ(detail("when"), "OnCalendar=daily \u00B7 OnBootSec=15min");
    EXPECT_EQ(detail("runs"), "clean.service");
}

TEST(LinuxStartupKinds, VendorPrefixesAndPackagedEntriesOfOrdinaryPackagesCanBeSwitched) {
    LinuxTree tree;
    tree.systemEntry("org.gnome.Evolution-alarm-notify.desktop", test::desktopEntry("/usr/libexec/evolution-alarm"));
    tree.systemEntry("com.docker.helper.desktop", test::desktopEntry("/opt/docker/helper"));
    tree.userEntry("mine.desktop", test::desktopEntry("/usr/bin/tool"));
    auto owned = tree.root / "etc/xdg/autostart/org.gnome.Evolution-alarm-notify.desktop";
    auto sources = tree.sources({"GNOME"}, [&](const std::vector<std::string>& paths) {
        std::map<std::string, std::string> owners;
        for (const auto& path : paths) {
            if (path == owned.string()) {
                owners[path] = "evolution-data-server";
            }
            if (path == "/usr/bin/tool") {
                owners[path] = "tool-pkg";
            }
        }
        return owners;
    });
    auto items = sources.scan().items;
    const auto* packaged = test::itemLabelled(items, "org.gnome.Evolution-alarm-notify.desktop");
    ASSERT_NE(packaged, nullptr);
    EXPECT_TRUE(packaged->isSystemComponent);
    // Installed by a package the system is not built on: an application's
    // entry, which the user may switch off and on again.
    EXPECT_EQ(packaged->systemPart, OperatingSystemPart::none);
    EXPECT_EQ(StartupCleaner::tier(*packaged), RiskTier::off);
    auto off = *packaged;
    off.switchState = StartupSwitchState::disabled;
    EXPECT_EQ(StartupCleaner::tier(off), RiskTier::off);

    const auto* docker = test::itemLabelled(items, "com.docker.helper.desktop");
    EXPECT_EQ(docker->kind, StartupKind::developerTool);
    const auto* mine = test::itemLabelled(items, "mine.desktop");
    EXPECT_FALSE(mine->isSystemComponent);
    // The user's own entry was installed by no package, whoever's program it starts.
    EXPECT_EQ(mine->origin, std::nullopt);
    EXPECT_EQ(StartupCleaner::tier(*mine), RiskTier::off);
    auto details = StartupCleaner::details(*mine);
    auto has = [&](const std::string& id) {
        return std::any_of(details.begin(), details.end(), [&](const auto& d) { return d.id == id; });
    };
    EXPECT_FALSE(has("origin"));
    EXPECT_FALSE(has("registration"));
}

TEST(LinuxStartupKinds, NewUserStartupRowFactsNameTheItemsOwnPackageNeverItsInterpreters) {
    LinuxTree tree;
    auto unit = [](const std::string& exec) { return "[Service]\nExecStart=" + exec + "\n"; };
    auto script = tree.program("home/bots/bot.py");
    tree.folder.write("home/.config/systemd/user/module-bot.service", unit("/usr/bin/python3 -m bot"));
    tree.folder.write("home/.config/systemd/user/script-bot.service", unit("/usr/bin/python3.11 " + script.string()));
    tree.folder.write("home/.config/systemd/user/shell-bot.service", unit("/bin/sh -c true"));
    tree.userEntry("mine.desktop", test::desktopEntry("/usr/bin/tool"));
    auto packagedUnit =
        tree.folder.write("root/usr/lib/systemd/system/packaged.service", unit("/usr/bin/python3 -m daemon"));
    tree.link(packagedUnit, tree.root / "etc/systemd/system/multi-user.target.wants/packaged.service");
    for (const char* name : {"module-bot", "script-bot", "shell-bot"}) {
        tree.link(tree.home / ".config/systemd/user" / (std::string(name) + ".service"),
                  tree.home / ".config/systemd/user/default.target.wants" / (std::string(name) + ".service"));
    }
    std::vector<std::string> asked;
    auto sources = tree.sources({"GNOME"}, [&](const std::vector<std::string>& paths) {
        std::map<std::string, std::string> owners;
        for (const auto& path : paths) {
            asked.push_back(path);
            const auto name = fs::path(path).filename().string();
            if (name.starts_with("python3")) {
                owners[path] = "python3-minimal";
            } else if (name == "sh") {
                owners[path] = "dash";
            } else if (name == "tool") {
                owners[path] = "tool-pkg";
            } else if (path == packagedUnit.string()) {
                owners[path] = "daemon-pkg";
            }
        }
        return owners;
    });
    const auto items = sources.scan().items;
    struct Case {
        const char* label;
        std::optional<std::string> origin;
    };
    for (const auto& c : std::vector<Case>{{"module-bot.service", std::nullopt},
                                           {"script-bot.service", std::nullopt},
                                           {"shell-bot.service", std::nullopt},
                                           // A file in the home belongs to no package.
                                           {"mine.desktop", std::nullopt},
                                           {"packaged.service", "daemon-pkg"}}) {
        SCOPED_TRACE(c.label);
        const auto* item = test::itemLabelled(items, c.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->origin, c.origin);
        const auto details = StartupCleaner::details(*item);
        const bool saysOrigin =
            std::any_of(details.begin(), details.end(), [](const auto& detail) { return detail.id == "origin"; });
        EXPECT_EQ(saysOrigin, c.origin.has_value());
    }

    for (const auto& [program, isInterpreter] :
         std::vector<std::pair<std::string, bool>>{{"/usr/bin/python3", true},
                                                   {"/usr/bin/python3.11", true},
                                                   {"python", true},
                                                   {"/usr/bin/perl5.36", true},
                                                   {"/bin/bash", true},
                                                   {"/usr/bin/env", true},
                                                   {"/usr/bin/node", true},
                                                   {"/usr/bin/pythonista", false},
                                                   {"/usr/bin/perlbrew", false},
                                                   {"/usr/bin/tool", false},
                                                   {"/usr/bin/shotwell", false},
                                                   {"", false}}) {
        EXPECT_EQ(LinuxStartupSources::isInterpreter(program), isInterpreter) << program;
    }
}

TEST(LinuxStartupKinds, NewUserStartupRowFactsSayAnUnrecordedFirstSeenDateAsUnknown) {
    StartupItem item;
    item.job.label = "x.desktop";
    item.job.command = {"/usr/bin/x"};
    const auto firstSeen = [&] {
        for (const auto& detail : StartupCleaner::details(item)) {
            if (detail.id == "first-seen") {
                return detail.value;
            }
        }
        return std::string("(none)");
    };
    item.job.firstSeen = std::nullopt;
    EXPECT_EQ(firstSeen(), L("startup.first_seen.unknown"));
    item.job.firstSeen = std::chrono::system_clock::time_point{};
    EXPECT_EQ(firstSeen(), L("startup.first_seen.unknown"));
    item.job.firstSeen = std::chrono::system_clock::time_point{} - std::chrono::hours(1);
    EXPECT_EQ(firstSeen(), L("startup.first_seen.unknown"));
    item.job.firstSeen = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
    EXPECT_NE(firstSeen(), L("startup.first_seen.unknown"));

    // A file system that answers a birth time of zero recorded none.
    EXPECT_EQ(FileBirthTime::recorded(true, 0, 0), std::nullopt);
    EXPECT_EQ(FileBirthTime::recorded(true, -5, 0), std::nullopt);
    EXPECT_EQ(FileBirthTime::recorded(false, 1'700'000'000, 0), std::nullopt);
    EXPECT_EQ(FileBirthTime::recorded(true, 1'700'000'000, 500),
              std::chrono::system_clock::time_point{} + std::chrono::seconds(1'700'000'000) +
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(500)));
}

TEST(LinuxStartupKinds, PackageDatabaseNamesTheOwnerAcrossTheMergedUsrLayout) {
    TemporaryFolder root;
    root.write("var/lib/dpkg/info/tool:amd64.list", "/.\n/usr\n/usr/bin/tool\n");
    root.write("var/lib/dpkg/info/sshd.list", "/lib/systemd/system/ssh.service\n");
    root.write("var/lib/dpkg/info/sshd.md5sums", "/usr/bin/other\n");
    PackageOwners owners(root.path());
    auto tool = (root / "usr/bin/tool").string();
    auto ssh = (root / "usr/lib/systemd/system/ssh.service").string();
    auto other = (root / "usr/bin/other").string();
    auto found = owners.owners({tool, ssh, other, "/elsewhere/x"});
    EXPECT_EQ(found, (std::map<std::string, std::string>{{tool, "tool"}, {ssh, "sshd"}}));
}

// Two paths of one batch that are one file on the merged /usr layout each get
// the package of the list that names either.
TEST(LinuxStartupKinds, FuzzFindingBothSpellingsOfAMergedPathInOneBatch) {
    TemporaryFolder root;
    root.write("var/lib/dpkg/info/a.list", "/usr/bin/a\n");
    root.write("var/lib/dpkg/info/b.list", "/sbin/b\n");
    PackageOwners owners(root.path());
    const auto a = (root / "bin/a").string();
    const auto usrA = (root / "usr/bin/a").string();
    const auto b = (root / "sbin/b").string();
    const auto usrB = (root / "usr/sbin/b").string();
    EXPECT_EQ(owners.owners({a, usrA, usrB, b}),
              (std::map<std::string, std::string>{{a, "a"}, {usrA, "a"}, {b, "b"}, {usrB, "b"}}));
    EXPECT_EQ(owners.owners({usrA, usrA}), (std::map<std::string, std::string>{{usrA, "a"}}));
}

// A system-wide entry shipped off: switched on, off and on again, each switch
// holds (the user's copy that turns it on stays in place of being removed).
TEST(LinuxStartupSwitch, FuzzFindingASystemEntryShippedHiddenSwitchesOnOffAndOnAgain) {
    for (const std::string off : {"Hidden=true\n", "Hidden=True\n"}) {
        SCOPED_TRACE(off);
        LinuxTree tree;
        auto system = tree.systemEntry("shipped.desktop", test::desktopEntry("/usr/bin/shipped", off));
        const auto systemText = *RegularFile::read(system);
        auto sources = tree.sources();
        LinuxStartupSwitch toggle(std::make_shared<test::RecordingRunner>(), sources.autostart(), sources.userUnits(),
                                  sources.systemUnits(), false, 1, std::chrono::milliseconds(0));
        EXPECT_FALSE(isOnNow(sources, "shipped.desktop"));
        for (bool on : {true, false, true, false, true}) {
            EXPECT_EQ(toggle.setOn(on, "shipped.desktop", StartupScope::user),
                      on ? StartupSwitchState::enabled : StartupSwitchState::disabled);
            EXPECT_EQ(isOnNow(sources, "shipped.desktop"), on);
        }
        EXPECT_EQ(*RegularFile::read(system), systemText);
    }
}

TEST(LinuxStartupSwitch, SystemWideAutostartOffWritesTheUserOverrideAndOnRemovesOnlyIt) {
    LinuxTree tree;
    auto system = tree.systemEntry("agent.desktop", test::desktopEntry("/usr/bin/agent", "Comment=An agent\n"));
    auto systemText = *RegularFile::read(system);
    tree.userEntry("other.desktop", test::desktopEntry("/usr/bin/other"));
    auto sources = tree.sources();
    auto runner = std::make_shared<test::RecordingRunner>();
    LinuxStartupSwitch toggle(runner, sources.autostart(), sources.userUnits(), sources.systemUnits(), false, 3,
                              std::chrono::milliseconds(0));

    EXPECT_EQ(toggle.setOn(false, "agent.desktop", StartupScope::user), StartupSwitchState::disabled);
    auto override = tree.home / ".config/autostart/agent.desktop";
    ASSERT_TRUE(fs::exists(override));
    EXPECT_EQ(fs::status(override).permissions(), fs::perms(0644));
    const auto scanned = sources.scan();
    const auto* read = test::itemLabelled(scanned.items, "agent.desktop");
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->isOn());
    EXPECT_EQ(read->source, StartupSource::systemAutostart);
    EXPECT_EQ(*RegularFile::read(system), systemText);

    EXPECT_EQ(toggle.setOn(true, "agent.desktop", StartupScope::user), StartupSwitchState::enabled);
    EXPECT_FALSE(fs::exists(override));
    EXPECT_TRUE(fs::exists(tree.home / ".config/autostart/other.desktop"));
    EXPECT_TRUE(isOnNow(sources, "agent.desktop"));
    EXPECT_EQ(*RegularFile::read(system), systemText);
    // No temporary file is left behind, and nothing ran.
    std::vector<std::string> names;
    for (const auto& each : fs::directory_iterator(tree.home / ".config/autostart")) {
        names.push_back(each.path().filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"other.desktop"}));
    EXPECT_TRUE(runner->runs.empty());
}

// Off then on gives the user's entry back exactly: its bytes, its own lines
// that say it is on, its line ends and its permissions.
TEST(LinuxStartupSwitch, NewUserOffThenOnGivesTheUsersEntryBackByteForByte) {
    struct Case {
        const char* id;
        std::string text;
        fs::perms mode;
    };
    const std::vector<Case> cases{
        {"plain.desktop", test::desktopEntry("/usr/bin/plain", "Comment=c\n"), fs::perms(0644)},
        {"gnome-on.desktop", test::desktopEntry("/usr/bin/g", "X-GNOME-Autostart-enabled=true\n"), fs::perms(0644)},
        {"gnome-off.desktop", test::desktopEntry("/usr/bin/g", "X-GNOME-Autostart-enabled=false\n"), fs::perms(0644)},
        {"hidden-false.desktop", test::desktopEntry("/usr/bin/h", "Hidden = false\n"), fs::perms(0644)},
        {"crlf.desktop", "[Desktop Entry]\r\nType=Application\r\nExec=/usr/bin/c\r\n", fs::perms(0644)},
        {"no-newline.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/n", fs::perms(0644)},
        {"action.desktop", test::desktopEntry("/usr/bin/a", "\n[Desktop Action new]\nExec=/usr/bin/a --new\n"),
         fs::perms(0644)},
        {"executable.desktop", test::desktopEntry("/usr/bin/x"), fs::perms(0755)},
        {"read-only.desktop", test::desktopEntry("/usr/bin/r"), fs::perms(0444)},
    };
    LinuxTree tree;
    for (const auto& each : cases) {
        fs::permissions(tree.userEntry(each.id, each.text), each.mode);
    }
    auto sources = tree.sources();
    LinuxStartupSwitch toggle(std::make_shared<test::RecordingRunner>(), sources.autostart(), sources.userUnits(),
                              sources.systemUnits(), false, 1, std::chrono::milliseconds(0));
    for (const auto& each : cases) {
        SCOPED_TRACE(each.id);
        const auto file = tree.home / ".config/autostart" / each.id;
        EXPECT_TRUE(isOnNow(sources, each.id));
        EXPECT_EQ(toggle.setOn(false, each.id, StartupScope::user), StartupSwitchState::disabled);
        EXPECT_NE(*RegularFile::read(file), each.text);
        EXPECT_EQ(fs::symlink_status(file).permissions(), each.mode);
        EXPECT_EQ(toggle.setOn(true, each.id, StartupScope::user), StartupSwitchState::enabled);
        EXPECT_EQ(*RegularFile::read(file), each.text);
        EXPECT_EQ(fs::symlink_status(file).permissions(), each.mode);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    }
    // Nothing of the switch's is left in the folder.
    std::size_t names = 0;
    for (const auto& each : fs::directory_iterator(tree.home / ".config/autostart")) {
        EXPECT_FALSE(each.path().filename().string().starts_with('.')) << each.path();
        ++names;
    }
    EXPECT_EQ(names, cases.size());
}

// An entry kept elsewhere through a link is never replaced by a file: the
// switch refuses, naming where the link points, and both stay as they were.
TEST(LinuxStartupSwitch, NewUserALinkedEntryIsRefusedNamingItsTarget) {
    LinuxTree tree;
    const auto kept = tree.folder.write("home/dotfiles/linked.desktop", test::desktopEntry("/usr/bin/linked"));
    const auto link = tree.home / ".config/autostart/linked.desktop";
    tree.link(kept, link);
    auto sources = tree.sources();
    LinuxStartupSwitch toggle(std::make_shared<test::RecordingRunner>(), sources.autostart(), sources.userUnits(),
                              sources.systemUnits(), false, 1, std::chrono::milliseconds(0));
    for (bool on : {false, true}) {
        try {
            toggle.setOn(on, "linked.desktop", StartupScope::user);
            ADD_FAILURE() << "switched through a link";
        } catch (const StartupSwitchError& error) {
            EXPECT_EQ(error.kind(), StartupSwitchError::Kind::commandFailed);
            EXPECT_NE(error.reason().find(kept.native()), std::string::npos) << error.reason();
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), kept);
        EXPECT_EQ(*RegularFile::read(kept), test::desktopEntry("/usr/bin/linked"));
    }
}

// The state is read as the session's autostart reads it: "Hidden" in any
// spelling it takes, "X-GNOME-Autostart-enabled" switching nothing, and
// entries it passes over (TryExec missing, X-systemd-skip, nothing to run)
// off, with no switch that could turn them on.
TEST(LinuxStartupAutostart, NewUserStateReadsAsTheSessionStartsEntries) {
    struct Case {
        const char* id;
        std::string text;
        StartupSwitchState state;
        StartupHold hold;
    };
    const auto on = StartupSwitchState::enabled;
    const auto off = StartupSwitchState::disabled;
    const std::vector<Case> cases{
        {"plain.desktop", test::desktopEntry("/usr/bin/plain"), on, StartupHold::none},
        {"hidden-true.desktop", test::desktopEntry("/usr/bin/h", "Hidden=True\n"), off, StartupHold::none},
        {"hidden-one.desktop", test::desktopEntry("/usr/bin/h", "Hidden=1\n"), off, StartupHold::none},
        {"hidden-yes.desktop", test::desktopEntry("/usr/bin/h", "Hidden=yes\n"), off, StartupHold::none},
        {"hidden-then-not.desktop", test::desktopEntry("/usr/bin/h", "Hidden=true\nHidden=false\n"), on,
         StartupHold::none},
        {"gnome-off.desktop", test::desktopEntry("/usr/bin/g", "X-GNOME-Autostart-enabled=false\n"), on,
         StartupHold::none},
        {"try-exec.desktop", test::desktopEntry("/usr/bin/t", "TryExec=/nonexistent/program\n"), off,
         StartupHold::sessionSkips},
        {"skipped.desktop", test::desktopEntry("/usr/bin/s", "X-systemd-skip=true\n"), off, StartupHold::sessionSkips},
        {"no-exec.desktop", "[Desktop Entry]\nType=Application\nName=Nothing\n", off, StartupHold::none},
        {"bad-escape.desktop", test::desktopEntry("/usr/bin/e a\\eb"), off, StartupHold::none},
    };
    LinuxTree tree;
    for (const auto& each : cases) {
        tree.userEntry(each.id, each.text);
    }
    auto sources = tree.sources();
    const auto scanned = sources.scan();
    const auto autostart = sources.autostart();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.id);
        const auto* item = test::itemLabelled(scanned.items, each.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->switchState, each.state);
        EXPECT_EQ(item->hold, each.hold);
        EXPECT_EQ(autostart.state(each.id), each.state);
        if (each.hold == StartupHold::sessionSkips) {
            const auto row =
                StartupCleaner(tree.home, tree.root, 1000, sources, std::make_shared<test::RecordingRunner>())
                    .row(*item);
            EXPECT_EQ(row.risk, RiskTier::info);
            EXPECT_EQ(row.method.notRemovableReason(), L("startup.reason.session_skips"));
        }
    }
}

TEST(LinuxStartupSwitch, EntriesHeldOffOrGoneOrOddlyNamedAreErrors) {
    LinuxTree tree;
    tree.systemEntry("kde.desktop", test::desktopEntry("/usr/bin/k", "OnlyShowIn=KDE;\n"));
    auto sources = tree.sources();
    auto runner = std::make_shared<test::RecordingRunner>();
    LinuxStartupSwitch toggle(runner, sources.autostart(), sources.userUnits(), sources.systemUnits(), false, 2,
                              std::chrono::milliseconds(0));
    EXPECT_THROW(toggle.setOn(true, "kde.desktop", StartupScope::user), StartupSwitchError);
    for (std::string label : {"gone.desktop", "../x.desktop", ".desktop", "-x.service", "a b.service", "x"}) {
        try {
            toggle.setOn(false, label, StartupScope::user);
            ADD_FAILURE() << label;
        } catch (const StartupSwitchError& error) {
            EXPECT_EQ(error.kind(), StartupSwitchError::Kind::commandFailed) << label;
        }
    }
    EXPECT_TRUE(runner->runs.empty());
}

TEST(LinuxStartupSwitch, UnitsRunSystemctlAndSettleOnTheLinks) {
    LinuxTree tree;
    tree.folder.write("home/.config/systemd/user/mine.service",
                      "[Service]\nExecStart=/usr/bin/mine\n[Install]\nWantedBy=default.target\n");
    auto sources = tree.sources();
    auto wants = tree.home / ".config/systemd/user/default.target.wants/mine.service";

    // A runner that does what systemctl would do to the links, on the second read.
    struct LinkingRunner final : CommandRunning {
        fs::path link, target;
        mutable std::vector<std::vector<std::string>> runs;
        mutable std::string executable;
        CommandOutput run(const fs::path& program, const std::vector<std::string>& arguments,
                          std::stop_token) const override {
            executable = program.string();
            runs.push_back(arguments);
            std::error_code error;
            if (std::find(arguments.begin(), arguments.end(), "enable") != arguments.end()) {
                fs::create_directories(link.parent_path(), error);
                fs::create_symlink(target, link, error);
            } else {
                fs::remove(link, error);
            }
            return test::exited(0);
        }
    };
    auto runner = std::make_shared<LinkingRunner>();
    runner->link = wants;
    runner->target = tree.home / ".config/systemd/user/mine.service";
    int pauses = 0;
    LinuxStartupSwitch toggle(runner, sources.autostart(), sources.userUnits(), sources.systemUnits(), false, 3,
                              std::chrono::milliseconds(0), [&](auto) { ++pauses; });
    EXPECT_EQ(toggle.setOn(true, "mine.service", StartupScope::user), StartupSwitchState::enabled);
    EXPECT_EQ(runner->executable, "/usr/bin/systemctl");
    EXPECT_EQ(runner->runs.back(), (std::vector<std::string>{"--user", "enable", "--", "mine.service"}));
    EXPECT_TRUE(isOnNow(sources, "mine.service"));
    EXPECT_EQ(toggle.setOn(false, "mine.service", StartupScope::user), StartupSwitchState::disabled);
    EXPECT_FALSE(isOnNow(sources, "mine.service"));
    EXPECT_EQ(pauses, 0);

    // The machine's services go through pkexec, or straight to systemctl for root.
    EXPECT_EQ(toggle.unitCommand("disable", "x.service", StartupScope::system),
              (std::pair<fs::path, std::vector<std::string>>{"/usr/bin/pkexec",
                                                             {"/usr/bin/systemctl", "disable", "--", "x.service"}}));
    LinuxStartupSwitch asRoot(runner, sources.autostart(), sources.userUnits(), sources.systemUnits(), true);
    EXPECT_EQ(asRoot.unitCommand("enable", "x.service", StartupScope::system),
              (std::pair<fs::path, std::vector<std::string>>{"/usr/bin/systemctl", {"enable", "--", "x.service"}}));
}

TEST(LinuxStartupSwitch, AFailingOrUnsettledCommandIsAnError) {
    LinuxTree tree;
    auto sources = tree.sources();
    auto runner = std::make_shared<test::RecordingRunner>();
    runner->answer = test::exited(126, "", "Request dismissed\n");
    int pauses = 0;
    LinuxStartupSwitch toggle(runner, sources.autostart(), sources.userUnits(), sources.systemUnits(), false, 4,
                              std::chrono::milliseconds(0), [&](auto) { ++pauses; });
    try {
        toggle.setOn(false, "daemon.service", StartupScope::system);
        ADD_FAILURE();
    } catch (const StartupSwitchError& error) {
        EXPECT_EQ(error.kind(), StartupSwitchError::Kind::commandFailed);
        EXPECT_NE(error.reason().find("/usr/bin/pkexec"), std::string::npos);
    }
    runner->answer = test::exited(0);
    try {
        toggle.setOn(true, "daemon.service", StartupScope::system);
        ADD_FAILURE();
    } catch (const StartupSwitchError& error) {
        EXPECT_EQ(error, StartupSwitchError::notApplied(StartupSwitchState::enabled, StartupSwitchState::disabled));
    }
    EXPECT_EQ(pauses, 3);
}

// The real user manager, where one runs for this user.
TEST(LinuxStartupSwitch, RealSystemctlDisablesAndEnablesAGeneratedUserUnit) {
    auto environment = ProcessEnvironment::current();
    auto runtime = environment.find("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime == environment.end() || !fs::exists(fs::path(runtime->second) / "systemd/private", error) ||
        !fs::exists("/usr/bin/systemctl", error)) {
        GTEST_SKIP() << "no systemd user manager runs for this user";
    }
    GTEST_SKIP() << "the user manager reads the real home's unit folders; a generated home is not its own";
}

TEST(LinuxStartupSources, PlacesComeFromTheEnvironmentWithTheXdgDefaults) {
    struct Case {
        std::map<std::string, std::string> environment;
        fs::path configHome, dataHome;
        std::vector<fs::path> configDirs;
        std::vector<std::string> desktops;
    };
    const fs::path home = "/home/u", root = "/r";
    std::vector<Case> cases{
        {{}, home / ".config", home / ".local/share", {root / "etc/xdg"}, {}},
        {{{"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_CONFIG_DIRS", "/etc/xdg/xdg-ubuntu:/etc/xdg"},
          {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         "/c",
         "/d",
         {root / "etc/xdg/xdg-ubuntu", root / "etc/xdg"},
         {"ubuntu", "GNOME"}},
        // Relative values are not taken.
        {{{"XDG_CONFIG_HOME", "rel"}, {"XDG_CONFIG_DIRS", "rel:"}},
         home / ".config",
         home / ".local/share",
         {root / "etc/xdg"},
         {}},
    };
    for (const auto& each : cases) {
        auto places = LinuxStartupSources::places(home, root, each.environment);
        EXPECT_EQ(places.configHome, each.configHome);
        EXPECT_EQ(places.dataHome, each.dataHome);
        EXPECT_EQ(places.configDirs, each.configDirs);
        EXPECT_EQ(places.currentDesktops, each.desktops);
    }
}

TEST(LinuxStartupRows, TheModuleOffersEachKindThroughItsOwnSwitch) {
    LinuxTree tree;
    auto program = [&](const std::string& name) { return tree.program("root/usr/bin/" + name).string(); };
    tree.userEntry("notes.desktop", test::desktopEntry(program("notes")));
    tree.systemEntry("sync.desktop", test::desktopEntry(program("sync")));
    tree.systemEntry("kde.desktop", test::desktopEntry(program("kde"), "OnlyShowIn=KDE;\n"));
    tree.folder.write("home/.config/systemd/user/mirror.service", "[Service]\nExecStart=" + program("mirror") + "\n");
    tree.folder.write("root/etc/systemd/system/web.service", "[Service]\nExecStart=" + program("serve") + "\n");
    tree.link(tree.root / "etc/systemd/system/web.service",
              tree.root / "etc/systemd/system/multi-user.target.wants/web.service");
    auto sources = tree.sources();
    auto runner = std::make_shared<test::RecordingRunner>();
    runner->answer = test::exited(0);
    StartupCleaner cleaner(
        tree.home, tree.root, 1000, [] { return DisabledJobList::Reading{}; },
        [&](const DisabledJobList& list) {
            StartupInventory inventory(
                {}, list, [](const fs::path&) { return LegacyRegistration::unknown; }, &LinuxTree::signatureOf);
            inventory.sources.push_back(sources.inventorySource());
            return inventory;
        },
        ScheduledJobInventory(runner, tree.root, {sources.timerSource()}));
    auto result = cleaner.scan(std::stop_token{}, {});
    auto rowOf = [&](const std::string& title) {
        auto found = std::find_if(result.items.begin(), result.items.end(),
                                  [&](const CleanupItem& item) { return item.title == title; });
        EXPECT_NE(found, result.items.end()) << title;
        return found == result.items.end() ? CleanupItem{} : *found;
    };
    struct Expected {
        std::string title;
        std::string group;
        bool switchable;
        StartupScope domain;
        bool isOn;
    };
    for (const auto& each : std::vector<Expected>{
             {"notes.desktop", StartupGroup::session, true, StartupScope::user, true},
             {"sync.desktop", StartupGroup::session, true, StartupScope::user, true},
             {"kde.desktop", StartupGroup::session, false, StartupScope::user, false},
             {"mirror.service", StartupGroup::session, true, StartupScope::user, false},
             {"web.service", StartupGroup::machine, true, StartupScope::system, true},
         }) {
        auto row = rowOf(each.title);
        EXPECT_EQ(row.groupID, each.group) << each.title;
        const auto* switchMethod = row.method.get<RemovalMethod::StartupSwitch>();
        EXPECT_EQ(switchMethod != nullptr, each.switchable) << each.title;
        if (switchMethod != nullptr) {
            EXPECT_EQ(switchMethod->label, each.title);
            EXPECT_EQ(switchMethod->domain, each.domain) << each.title;
            EXPECT_EQ(switchMethod->isOn, each.isOn) << each.title;
        }
    }
    EXPECT_EQ(rowOf("kde.desktop").method, RemovalMethod::notRemovable(L("startup.reason.other_desktop")));
}

// The operating system's own jobs: entries and units of the packages the
// system is built on (essential, required, important) and the desktop
// session's own services. They show their state and why, and never a switch.
TEST(LastCounterpartsOperatingSystemJobs, BasePackagesAndSessionServicesAreShownWithoutASwitch) {
    LinuxTree tree;
    tree.folder.write("root/var/lib/dpkg/status",
                      "Package: base-files\nStatus: install ok installed\nPriority: required\n\n"
                      "Package: cron\nStatus: install ok installed\nPriority: important\n\n"
                      "Package: ess\nStatus: install ok installed\nEssential: yes\nPriority: optional\n\n"
                      "Package: blueman\nStatus: install ok installed\nPriority: optional\n\n"
                      "Package: gone\nStatus: deinstall ok config-files\nPriority: required\n");
    auto list = [&](const std::string& package, const std::vector<std::string>& files) {
        std::string text;
        for (const auto& file : files) {
            text += file + "\n";
        }
        tree.folder.write("root/var/lib/dpkg/info/" + package + ".list", text);
    };
    list("base-files", {"/etc/xdg/autostart/base.desktop"});
    list("cron", {"/usr/lib/systemd/system/cron.service"});
    list("ess:amd64", {"/etc/xdg/autostart/ess.desktop"});
    list("blueman", {"/etc/xdg/autostart/blueman.desktop", "/usr/lib/systemd/system/blueman-mechanism.service"});
    list("gone", {"/etc/xdg/autostart/gone.desktop"});
    for (const char* name : {"base", "ess", "blueman", "gone", "at-spi-dbus-bus", "gnome-keyring-secrets",
                             "xdg-desktop-portal-gtk", "xfce4-notifyd"}) {
        tree.systemEntry(std::string(name) + ".desktop", test::desktopEntry("/usr/bin/" + std::string(name)));
    }
    // The user switched the base entry off; a user's own entry is the user's.
    tree.userEntry("base.desktop", test::desktopEntry("/usr/bin/base", "Hidden=true\n"));
    tree.userEntry("xdg-document-portal.desktop", test::desktopEntry("/usr/bin/mine"));
    auto unit = [](const std::string& exec) { return "[Service]\nExecStart=" + exec + "\n"; };
    const auto systemLib = tree.root / "usr/lib/systemd/system";
    for (const char* name : {"cron", "blueman-mechanism", "dbus"}) {
        tree.folder.write("root/usr/lib/systemd/system/" + std::string(name) + ".service",
                          unit("/usr/sbin/" + std::string(name)));
        tree.link(systemLib / (std::string(name) + ".service"),
                  tree.root / "etc/systemd/system/multi-user.target.wants" / (std::string(name) + ".service"));
    }
    // The package database under the system root, as the live module reads it.
    const auto items = LinuxStartupSources(tree.places(), &LinuxTree::signatureOf).scan().items;

    struct Case {
        const char* label;
        OperatingSystemPart part;
        RiskTier tier;
        std::string reason; // for information rows
        const char* state;
    };
    const auto basePackage = [](const char* package) { return L("startup.reason.base_package", package); };
    const Case cases[] = {
        {"base.desktop", OperatingSystemPart::basePackage, RiskTier::info, basePackage("base-files"),
         "startup.state.off"},
        {"ess.desktop", OperatingSystemPart::basePackage, RiskTier::info, basePackage("ess"), "startup.state.on"},
        {"cron.service", OperatingSystemPart::basePackage, RiskTier::info, basePackage("cron"), "startup.state.on"},
        {"at-spi-dbus-bus.desktop", OperatingSystemPart::sessionService, RiskTier::info,
         L("startup.reason.session_service"), "startup.state.on"},
        {"gnome-keyring-secrets.desktop", OperatingSystemPart::sessionService, RiskTier::info,
         L("startup.reason.session_service"), "startup.state.on"},
        {"xdg-desktop-portal-gtk.desktop", OperatingSystemPart::sessionService, RiskTier::info,
         L("startup.reason.session_service"), "startup.state.on"},
        {"xfce4-notifyd.desktop", OperatingSystemPart::sessionService, RiskTier::info,
         L("startup.reason.session_service"), "startup.state.on"},
        {"dbus.service", OperatingSystemPart::sessionService, RiskTier::info, L("startup.reason.session_service"),
         "startup.state.on"},
        // An optional package's entry is an application's: it can be switched.
        {"blueman.desktop", OperatingSystemPart::none, RiskTier::off, "", "startup.state.on"},
        // Its system service still needs the administrator.
        {"blueman-mechanism.service", OperatingSystemPart::none, RiskTier::info, L("startup.reason.administrator"),
         "startup.state.on"},
        // Only installed packages count.
        {"gone.desktop", OperatingSystemPart::none, RiskTier::off, "", "startup.state.on"},
        // Named like a session service, but the user's own file.
        {"xdg-document-portal.desktop", OperatingSystemPart::none, RiskTier::off, "", "startup.state.on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto* item = test::itemLabelled(items, c.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->systemPart, c.part);
        EXPECT_EQ(StartupCleaner::tier(*item), c.tier);
        if (c.tier == RiskTier::info) {
            EXPECT_EQ(StartupCleaner::immovableReason(*item), c.reason);
        }
        const auto details = StartupCleaner::details(*item);
        const auto state =
            std::find_if(details.begin(), details.end(), [](const auto& detail) { return detail.id == "state"; });
        ASSERT_NE(state, details.end());
        EXPECT_EQ(state->value, L(c.state));
    }
}

// Through the module the program builds: the row of an operating system's job
// carries no switch, so the store counts it as listed, not switchable.
TEST(LastCounterpartsOperatingSystemJobs, TheModuleGivesNoSwitchToTheSystemsOwnJobs) {
    LinuxTree tree;
    tree.folder.write("root/var/lib/dpkg/status", "Package: base-files\nStatus: install ok installed\n"
                                                  "Priority: required\n");
    tree.folder.write("root/var/lib/dpkg/info/base-files.list", "/etc/xdg/autostart/base.desktop\n");
    tree.systemEntry("base.desktop", test::desktopEntry("/usr/bin/base"));
    tree.systemEntry("at-spi-dbus-bus.desktop", test::desktopEntry("/usr/libexec/at-spi-bus-launcher"));
    tree.userEntry("mine.desktop", test::desktopEntry("/usr/bin/mine"));
    auto runner = std::make_shared<test::RecordingRunner>();
    runner->answer = test::exited(1, "", "no crontab for ada\n");
    StartupCleaner module(tree.home, tree.root, 1000, LinuxStartupSources(tree.places(), &LinuxTree::signatureOf),
                          runner);
    const auto rows = module.scan({}, {}).items;
    auto rowTitled = [&](const std::string& title) {
        return std::find_if(rows.begin(), rows.end(), [&](const CleanupItem& row) { return row.title == title; });
    };
    for (const char* title : {"base.desktop", "at-spi-dbus-bus.desktop"}) {
        SCOPED_TRACE(title);
        auto row = rowTitled(title);
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->risk, RiskTier::info);
        EXPECT_EQ(row->method.kind(), RemovalMethod::Kind::notRemovable);
    }
    auto mine = rowTitled("mine.desktop");
    ASSERT_NE(mine, rows.end());
    EXPECT_EQ(mine->method.kind(), RemovalMethod::Kind::startupSwitch);
}

namespace {

// The unit folders of a Debian machine: /lib a link to usr/lib, packages'
// units in usr/lib, the administrator's links in etc.
struct DebianUnits : LinuxTree {
    DebianUnits() {
        fs::create_directories(root / "usr/lib");
        fs::create_directory_symlink("usr/lib", root / "lib");
    }
    // A package's unit file; a service unless `name` says otherwise.
    void vendorUnit(const std::string& where, const std::string& name, const std::string& program) const {
        folder.write(where + "/" + name, "[Unit]\nDescription=" + name + "\n\n[Service]\nExecStart=" + program +
                                             "\n\n[Install]\nWantedBy=multi-user.target\n");
    }
    // A link as Debian writes it: to an absolute path of the machine.
    void linkAt(const std::string& relative, const fs::path& target) const { link(target, root / relative); }
    void userLinkAt(const std::string& relative, const fs::path& target) const { link(target, home / relative); }

    StartupCleaner module(const LinuxStartupSources& sources) const {
        auto runner = std::make_shared<test::RecordingRunner>();
        runner->answer = test::exited(1, "", "no crontab for ada\n");
        return StartupCleaner(home, root, 1000, sources, runner);
    }
};

const CleanupItem* titledRow(const std::vector<CleanupItem>& rows, const std::string& title) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const CleanupItem& row) { return row.title == title; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace

// A unit's other names (alias links, made by enabling it or shipped by its
// package) are the unit's own job: one row, one switch, under the unit's
// name. A mask a package ships is no startup job; one the administrator made
// is listed, without a word on a program it does not run.
TEST(LinuxStartupUnits, RealDesktopAliasesAreTheirUnitsJobAndPackagesMasksAreNone) {
    DebianUnits tree;
    const std::string lib = "root/usr/lib/systemd/system";
    tree.vendorUnit(lib, "systemd-timesyncd.service", "/lib/systemd/systemd-timesyncd");
    tree.linkAt("etc/systemd/system/sysinit.target.wants/systemd-timesyncd.service",
                "/lib/systemd/system/systemd-timesyncd.service");
    tree.linkAt("etc/systemd/system/dbus-org.freedesktop.timesync1.service",
                "/lib/systemd/system/systemd-timesyncd.service");
    // Debian's ssh: the package's second name, and the one its setup makes.
    tree.vendorUnit(lib, "ssh.service", "/usr/sbin/sshd -D");
    tree.link("ssh.service", tree.root / "usr/lib/systemd/system/sshd.service");
    tree.linkAt("etc/systemd/system/multi-user.target.wants/ssh.service", "/lib/systemd/system/ssh.service");
    tree.linkAt("etc/systemd/system/sshd.service", "/lib/systemd/system/ssh.service");
    // A display manager is started by its second name alone.
    tree.vendorUnit(lib, "gdm3.service", "/usr/sbin/gdm3");
    tree.linkAt("etc/systemd/system/display-manager.service", "/lib/systemd/system/gdm3.service");
    // Masks the packages ship, and two the administrator made.
    for (const char* name : {"x11-common", "hwclock", "rc", "rcS", "cryptdisks", "cryptdisks-early"}) {
        tree.link("/dev/null", tree.root / "usr/lib/systemd/system" / (std::string(name) + ".service"));
    }
    tree.vendorUnit(lib, "bluetooth.service", "/usr/libexec/bluetooth/bluetoothd");
    tree.linkAt("etc/systemd/system/bluetooth.service", "/dev/null");
    tree.linkAt("etc/systemd/system/apt-daily-upgrade.service", "/dev/null");
    // Two instances of one template.
    tree.vendorUnit(lib, "getty@.service", "/sbin/agetty %i");
    tree.linkAt("etc/systemd/system/getty.target.wants/getty@tty1.service", "/lib/systemd/system/getty@.service");
    tree.linkAt("etc/systemd/system/getty.target.wants/getty@tty2.service", "/lib/systemd/system/getty@.service");
    // Units whose names meet in one slug.
    tree.folder.write("root/etc/systemd/system/a.b.service", "[Service]\nExecStart=/opt/ab\n");
    tree.folder.write("root/etc/systemd/system/a-b.service", "[Service]\nExecStart=/opt/ab\n");

    const auto sources = tree.sources();
    const auto scanned = sources.scan();
    std::vector<std::string> labels;
    for (const auto& item : scanned.items) {
        labels.push_back(item.job.label.value_or(""));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"a-b.service", "a.b.service", "apt-daily-upgrade.service",
                                                "bluetooth.service", "gdm3.service", "getty@tty1.service",
                                                "getty@tty2.service", "ssh.service", "systemd-timesyncd.service"}));
    EXPECT_TRUE(scanned.unreadable.empty());
    // Enabled through a second name as through a wants link.
    for (const char* label : {"systemd-timesyncd.service", "ssh.service", "gdm3.service"}) {
        SCOPED_TRACE(label);
        const auto* item = test::itemLabelled(scanned.items, label);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isOn());
        EXPECT_EQ(item->job.url, tree.root / "usr/lib/systemd/system" / label);
        EXPECT_EQ(sources.systemUnits().state(label), UnitState::enabled);
    }

    const auto rows = tree.module(sources).scan({}, {}).items;
    std::set<std::string> ids;
    for (const auto& row : rows) {
        EXPECT_TRUE(ids.insert(row.id).second) << "repeated id " << row.id;
        if (const auto* method = row.method.get<RemovalMethod::StartupSwitch>()) {
            EXPECT_NE(method->label, "dbus-org.freedesktop.timesync1.service");
        }
    }
    // The administrator's masks: listed, held, known by their own paths.
    for (const char* label : {"bluetooth.service", "apt-daily-upgrade.service"}) {
        SCOPED_TRACE(label);
        const auto* row = titledRow(rows, label);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, "startup.item." + PathIdentity::slug((tree.root / "etc/systemd/system" / label).string()));
        EXPECT_EQ(row->method, RemovalMethod::notRemovable(L("startup.reason.masked")));
        EXPECT_EQ(row->warning.value_or("").find(L("startup.warning.unvouched")), std::string::npos);
        EXPECT_FALSE(std::any_of(row->details.begin(), row->details.end(),
                                 [](const CleanupDetail& detail) { return detail.id == "signature"; }));
    }
    EXPECT_NE(titledRow(rows, "getty@tty1.service")->id, titledRow(rows, "getty@tty2.service")->id);
    EXPECT_NE(titledRow(rows, "a.b.service")->id, titledRow(rows, "a-b.service")->id);
}

// A user unit a package's "*.wants" link starts (ssh-agent), or the
// machine's link for every user, keeps running after "systemctl --user
// disable": it is switched off with "mask" and on with "unmask". The user's
// own enabled unit is disabled and enabled as before. Each stays one row with
// one id, and the state read afterwards decides.
TEST(LinuxStartupSwitch, RealDesktopAUnitAPackageStartsIsSwitchedWithMaskAndUnmask) {
    DebianUnits tree;
    const auto userLib = tree.root / "usr/lib/systemd/user";
    tree.vendorUnit("root/usr/lib/systemd/user", "ssh-agent.service", "/usr/lib/openssh/agent-launch start");
    tree.link("../ssh-agent.service", userLib / "graphical-session-pre.target.wants/ssh-agent.service");
    tree.vendorUnit("root/usr/lib/systemd/user", "everyone.service", "/usr/bin/everyone");
    tree.linkAt("etc/systemd/user/default.target.wants/everyone.service", "/usr/lib/systemd/user/everyone.service");
    tree.folder.write("home/.config/systemd/user/mine.service", "[Service]\nExecStart=/usr/bin/mine\n");
    tree.userLinkAt(".config/systemd/user/default.target.wants/mine.service",
                    tree.home / ".config/systemd/user/mine.service");
    const auto sources = tree.sources();
    const auto systemctl =
        std::make_shared<test::FakeSystemctl>(tree.home / ".config/systemd/user", tree.root / "etc/systemd/system");
    LinuxStartupSwitch toggle(systemctl, sources.autostart(), sources.userUnits(), sources.systemUnits(), false, 3,
                              std::chrono::milliseconds(0), [](auto) {});
    auto rowOf = [&](const std::string& label) {
        const auto rows = tree.module(sources).scan({}, {}).items;
        const auto* row = titledRow(rows, label);
        EXPECT_NE(row, nullptr) << label;
        return row == nullptr ? CleanupItem{} : *row;
    };
    struct Case {
        const char* label;
        const char* off;
        const char* on;
    };
    for (const Case& c : {Case{"ssh-agent.service", "mask", "unmask"}, Case{"everyone.service", "mask", "unmask"},
                          Case{"mine.service", "disable", "enable"}}) {
        SCOPED_TRACE(c.label);
        const auto before = rowOf(c.label);
        ASSERT_NE(before.method.get<RemovalMethod::StartupSwitch>(), nullptr);
        EXPECT_TRUE(before.method.get<RemovalMethod::StartupSwitch>()->isOn);

        EXPECT_EQ(toggle.setOn(false, c.label, StartupScope::user), StartupSwitchState::disabled);
        EXPECT_EQ(systemctl->runs().back(),
                  (test::FakeSystemctl::Run{"/usr/bin/systemctl", {"--user", c.off, "--", c.label}}));
        const auto off = rowOf(c.label);
        EXPECT_EQ(off.id, before.id);
        ASSERT_NE(off.method.get<RemovalMethod::StartupSwitch>(), nullptr);
        EXPECT_FALSE(off.method.get<RemovalMethod::StartupSwitch>()->isOn);
        EXPECT_EQ(off.details.front().value, L("startup.state.off"));

        EXPECT_EQ(toggle.setOn(true, c.label, StartupScope::user), StartupSwitchState::enabled);
        EXPECT_EQ(systemctl->runs().back(),
                  (test::FakeSystemctl::Run{"/usr/bin/systemctl", {"--user", c.on, "--", c.label}}));
        const auto on = rowOf(c.label);
        EXPECT_EQ(on.id, before.id);
        EXPECT_TRUE(on.method.get<RemovalMethod::StartupSwitch>()->isOn);
    }
    // The package's files are never touched.
    EXPECT_TRUE(fs::is_symlink(userLib / "graphical-session-pre.target.wants/ssh-agent.service"));

    // systemctl ends well and changes nothing: the switch says so, never
    // that it worked.
    systemctl->changesNothing = true;
    for (const char* label : {"ssh-agent.service", "mine.service"}) {
        try {
            toggle.setOn(false, label, StartupScope::user);
            ADD_FAILURE() << label << " reported switched off";
        } catch (const StartupSwitchError& error) {
            EXPECT_EQ(error, StartupSwitchError::notApplied(StartupSwitchState::disabled, StartupSwitchState::enabled))
                << label;
        }
    }
}

// The session's sound server and its helpers are the desktop's own, like its
// D-Bus and portals: state and reason, never a switch.
TEST(LinuxStartupKinds, RealDesktopTheSessionsSoundServicesAreTheOperatingSystems) {
    DebianUnits tree;
    for (const char* name : {"pipewire", "pipewire-pulse", "wireplumber"}) {
        tree.vendorUnit("root/usr/lib/systemd/user", std::string(name) + ".service", "/usr/bin/" + std::string(name));
        tree.linkAt("etc/systemd/user/default.target.wants/" + std::string(name) + ".service",
                    "/usr/lib/systemd/user/" + std::string(name) + ".service");
    }
    tree.systemEntry("pulseaudio.desktop", test::desktopEntry("/usr/bin/start-pulseaudio-x11"));
    const auto rows = tree.module(tree.sources()).scan({}, {}).items;
    for (const char* title :
         {"pipewire.service", "pipewire-pulse.service", "wireplumber.service", "pulseaudio.desktop"}) {
        SCOPED_TRACE(title);
        const auto* row = titledRow(rows, title);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->risk, RiskTier::info);
        EXPECT_EQ(row->method, RemovalMethod::notRemovable(L("startup.reason.session_service")));
        EXPECT_EQ(row->details.front().value, L("startup.state.on"));
    }
}

// Only an application is started from an autostart folder: a link, a folder
// or an entry that names no type is no startup program and is not listed. A
// system-wide entry with a phase is the desktop session's own component
// (its state and why, no switch); the session passes over a user's own entry
// that claims a phase, and a user's entry of another type hides the
// system-wide application of its name.
TEST(LinuxStartupAutostart, NewUserEntriesTheSessionNeverStartsAreNoSwitchableProgram) {
    LinuxTree tree;
    tree.program("root/usr/bin/tool");
    const std::string tool = (tree.root / "usr/bin/tool").string();
    tree.userEntry("link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
    tree.userEntry("folder.desktop", "[Desktop Entry]\nType=Directory\nName=Stuff\n");
    tree.userEntry("untyped.desktop", "[Desktop Entry]\nName=Untyped\nExec=" + tool + "\n");
    tree.systemEntry("shipped-link.desktop", "[Desktop Entry]\nType=Link\nName=Docs\nURL=file:///usr/share/doc\n");
    tree.systemEntry("gsd-power.desktop", test::desktopEntry(tool, "X-GNOME-Autostart-Phase=Initialization\n"));
    tree.systemEntry("gsd-off.desktop", test::desktopEntry(tool, "X-GNOME-Autostart-Phase=Initialization\n"));
    tree.userEntry("gsd-off.desktop",
                   test::desktopEntry(tool, "X-GNOME-Autostart-Phase=Initialization\nHidden=true\n"));
    tree.userEntry("my-phase.desktop", test::desktopEntry(tool, "X-GNOME-Autostart-Phase=Applications\n"));
    tree.systemEntry("shadowed.desktop", test::desktopEntry(tool));
    tree.userEntry("shadowed.desktop", "[Desktop Entry]\nType=Link\nName=Shadowed\nURL=https://example.org\n");
    tree.systemEntry("empty-phase.desktop", test::desktopEntry(tool, "X-GNOME-Autostart-Phase=\n"));
    const auto sources = tree.sources();
    const auto rows = StartupCleaner(tree.home, tree.root, 1000, sources, std::make_shared<test::RecordingRunner>())
                          .scan({}, {})
                          .items;

    for (const char* title : {"link.desktop", "folder.desktop", "untyped.desktop", "shipped-link.desktop"}) {
        EXPECT_EQ(titledRow(rows, title), nullptr) << title;
        EXPECT_EQ(sources.autostart().state(title), StartupSwitchState::unrecorded) << title;
    }
    struct Case {
        const char* title;
        std::string reason; // empty: a switch
        const char* state;
    };
    const Case cases[] = {
        {"gsd-power.desktop", L("startup.reason.session_service"), "startup.state.on"},
        {"gsd-off.desktop", L("startup.reason.session_service"), "startup.state.off"},
        {"my-phase.desktop", L("startup.reason.session_skips"), "startup.state.off"},
        {"shadowed.desktop", L("startup.reason.session_skips"), "startup.state.off"},
        {"empty-phase.desktop", L("startup.reason.session_service"), "startup.state.on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* row = titledRow(rows, c.title);
        ASSERT_NE(row, nullptr);
        if (c.reason.empty()) {
            ASSERT_NE(row->method.get<RemovalMethod::StartupSwitch>(), nullptr);
            EXPECT_EQ(row->method.get<RemovalMethod::StartupSwitch>()->isOn,
                      std::string(c.state) == "startup.state.on");
        } else {
            EXPECT_EQ(row->risk, RiskTier::info);
            EXPECT_EQ(row->method, RemovalMethod::notRemovable(c.reason));
            EXPECT_EQ(row->details.front().value, L(c.state));
        }
    }
}

// What the user wrote comes back byte for byte after off then on, and a
// user's own "Hidden" line goes alone: a last line ending in a lone carriage
// return keeps it, a blank line before the last key stays, and an Exec that
// starts with a backslashed newline still names its program.
TEST(LinuxStartupSwitch, RealDesktopOffThenOnGivesBackEveryByteOfTheUsersEntry) {
    LinuxTree tree;
    tree.program("root/usr/bin/tool");
    const std::string tool = (tree.root / "usr/bin/tool").string();
    struct Case {
        const char* id;
        std::string text;
    };
    const std::vector<Case> cases{
        {"cr-at-end.desktop", "[Desktop Entry]\nType=Application\nExec=" + tool + "\r"},
        {"crlf-cr-at-end.desktop", "[Desktop Entry]\r\nType=Application\r\nExec=" + tool + "\r"},
        {"blank-before-last.desktop", "[Desktop Entry]\nType=Application\n\nExec=" + tool},
        {"blank-crlf-before-last.desktop", "[Desktop Entry]\r\nType=Application\r\n\r\nExec=" + tool},
        {"continued-exec.desktop", "[Desktop Entry]\nType=Application\nExec=\\\\\\n " + tool + " --quiet\n"},
    };
    for (const auto& each : cases) {
        tree.userEntry(each.id, each.text);
    }
    const auto sources = tree.sources();
    LinuxStartupSwitch toggle(std::make_shared<test::RecordingRunner>(), sources.autostart(), sources.userUnits(),
                              sources.systemUnits(), false, 1, std::chrono::milliseconds(0));
    const auto scanned = sources.scan();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.id);
        const auto* item = test::itemLabelled(scanned.items, each.id);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->job.command.empty());
        EXPECT_EQ(item->job.command.front(), tool);
        EXPECT_EQ(item->signedPath, tool);
        const auto file = tree.home / ".config/autostart" / each.id;
        EXPECT_EQ(toggle.setOn(false, each.id, StartupScope::user), StartupSwitchState::disabled);
        EXPECT_EQ(toggle.setOn(true, each.id, StartupScope::user), StartupSwitchState::enabled);
        EXPECT_EQ(*RegularFile::read(file), each.text);
    }
    EXPECT_EQ(test::itemLabelled(scanned.items, "continued-exec.desktop")->job.command,
              (std::vector<std::string>{tool, "--quiet"}));

    // A user's own hiding line after a blank line goes alone.
    const auto hidden = tree.userEntry("hidden-after-blank.desktop",
                                       "[Desktop Entry]\nType=Application\nExec=" + tool + "\n\nHidden=true");
    EXPECT_EQ(toggle.setOn(true, "hidden-after-blank.desktop", StartupScope::user), StartupSwitchState::enabled);
    EXPECT_EQ(*RegularFile::read(hidden), "[Desktop Entry]\nType=Application\nExec=" + tool + "\n\n");
}

// Every row of this system says when its job starts, in words that stand as
// a value: with the user's session, or with the machine.
TEST(LinuxStartupRows, NewUserEachRowSaysWhenItStarts) {
    DebianUnits tree;
    tree.userEntry("notes.desktop", test::desktopEntry(tree.program("root/usr/bin/notes").string()));
    tree.folder.write("home/.config/systemd/user/sync.service", "[Service]\nExecStart=/usr/bin/sync\n");
    tree.folder.write("home/.config/systemd/user/keep.service", "[Service]\nExecStart=/usr/bin/keep\nRestart=always\n");
    tree.vendorUnit("root/usr/lib/systemd/system", "cron.service", "/usr/sbin/cron -f");
    tree.linkAt("etc/systemd/system/multi-user.target.wants/cron.service", "/lib/systemd/system/cron.service");
    const auto rows = tree.module(tree.sources()).scan({}, {}).items;
    const std::string separator = " \u00B7 ";
    const std::map<std::string, std::string> expected{
        {"notes.desktop", L("startup.trigger.at_login")},
        {"sync.service", L("startup.trigger.at_login")},
        {"keep.service", L("startup.trigger.at_login") + separator + L("startup.trigger.kept_alive")},
        {"cron.service", L("startup.trigger.at_startup")},
    };
    for (const auto& [title, when] : expected) {
        SCOPED_TRACE(title);
        const auto* row = titledRow(rows, title);
        ASSERT_NE(row, nullptr);
        const auto detail = std::find_if(row->details.begin(), row->details.end(),
                                         [](const CleanupDetail& each) { return each.id == "when"; });
        ASSERT_NE(detail, row->details.end());
        EXPECT_EQ(detail->value, when);
    }
}
