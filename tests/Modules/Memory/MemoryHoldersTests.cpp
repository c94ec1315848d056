#include "Modules/Memory/DesktopEntries.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Platform/ProcessProbe.h"
#include "Services/Processes/ProcessList.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

RunningProcess holderProcess(std::int32_t pid, std::string path, std::optional<std::int64_t> footprint = 1000,
                             std::int32_t parent = 1, std::optional<std::int32_t> responsible = std::nullopt) {
    std::string name(path.substr(path.rfind('/') + 1));
    return RunningProcess(pid, name, path, footprint, static_cast<std::uint64_t>(5000 + pid), true, false, parent,
                          responsible);
}

std::vector<std::int32_t> pids(const MemoryHolder& holder) {
    std::vector<std::int32_t> result;
    for (const auto& member : holder.processes) {
        result.push_back(member.pid);
    }
    return result;
}

// Executables identified by path alone; the application names by file.
MemoryHolders::ExecutableFacts fakeFacts(std::map<std::string, std::string> names = {}) {
    auto files = std::make_shared<std::map<std::string, std::uint64_t>>();
    auto idOf = [files](const std::string& path) {
        auto [slot, added] = files->try_emplace(path, files->size() + 1);
        return FileID{1, slot->second};
    };
    MemoryHolders::ExecutableFacts facts;
    facts.file = [idOf](const RunningProcess& process) { return std::optional(idOf(process.path)); };
    facts.applicationName = [idOf, names](const FileID& file) -> std::optional<std::string> {
        for (const auto& [path, name] : names) {
            if (idOf(path) == file) {
                return name;
            }
        }
        return std::nullopt;
    };
    return facts;
}

struct ExpectedHolder {
    std::string id;
    std::string name;
    std::optional<std::string> bundlePath;
    std::vector<std::int32_t> pids;
};

struct GroupingCase {
    const char* title;
    std::vector<RunningProcess> processes;
    std::vector<ExpectedHolder> holders;
};

const std::string fooMain = "/Applications/Foo.app/Contents/MacOS/Foo";
const std::string fooHelper = "/Applications/Foo.app/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper";
const std::string service = "/System/Library/Frameworks/Web.framework/XPCServices/Web.xpc/Contents/MacOS/Web";
const std::string browser = "/usr/lib/firefox/firefox";

} // namespace

TEST(MemoryHolders, GroupsProcessesIntoHolders) {
    const std::vector<GroupingCase> cases = {
        {"a nested helper application joins the outermost bundle",
         {holderProcess(10, fooMain), holderProcess(11, fooHelper)},
         {{"/Applications/Foo.app", "Foo", "/Applications/Foo.app", {10, 11}}}},
        {"a framework before the application bundle gives no bundle",
         {holderProcess(20, "/Library/Frameworks/Some.framework/Versions/A/Tool.app/Contents/MacOS/Tool")},
         {{"pid:20", "Tool", std::nullopt, {20}}}},
        {"a system service joins the application responsible for it",
         {holderProcess(30, fooMain), holderProcess(31, service, 500, 1, 30)},
         {{"/Applications/Foo.app", "Foo", "/Applications/Foo.app", {30, 31}}}},
        {"a system service answering for itself stays alone",
         {holderProcess(30, fooMain), holderProcess(31, service, 500, 1, 31)},
         {{"/Applications/Foo.app", "Foo", "/Applications/Foo.app", {30}}, {"pid:31", "Web", std::nullopt, {31}}}},
        {"a process responsible for an application's processes joins it",
         {holderProcess(40, "/usr/bin/launcher"), holderProcess(41, fooHelper, 10, 40, 40)},
         {{"/Applications/Foo.app", "Foo", "/Applications/Foo.app", {40, 41}}}},
        {"helpers running the parent's executable join the outermost one, named by its desktop entry",
         {holderProcess(50, browser), holderProcess(51, browser, 10, 50), holderProcess(52, browser, 10, 51),
          holderProcess(53, "/usr/bin/other", 10, 50)},
         {{"pid:50", "Firefox", std::nullopt, {50, 51, 52}}, {"pid:53", "other", std::nullopt, {53}}}},
        {"a lone process keeps its own name even with a desktop entry",
         {holderProcess(60, browser)},
         {{"pid:60", "firefox", std::nullopt, {60}}}},
        {"a helper listed before its parent still joins it",
         {holderProcess(7, browser, 10, 900), holderProcess(900, browser)},
         {{"pid:900", "Firefox", std::nullopt, {7, 900}}}},
        {"a process whose parent runs another program stays alone",
         {holderProcess(70, "/usr/bin/bash"), holderProcess(71, browser, 10, 70)},
         {{"pid:70", "bash", std::nullopt, {70}}, {"pid:71", "firefox", std::nullopt, {71}}}},
        {"a pid given twice: the first entry leads",
         {holderProcess(80, "/usr/bin/a"), holderProcess(80, "/usr/bin/b")},
         {{"pid:80", "a", std::nullopt, {80, 80}}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        auto holders = MemoryHolders::group(testCase.processes, fakeFacts({{browser, "Firefox"}}));
        ASSERT_EQ(holders.size(), testCase.holders.size());
        for (std::size_t index = 0; index < holders.size(); ++index) {
            EXPECT_EQ(holders[index].id, testCase.holders[index].id);
            EXPECT_EQ(holders[index].name, testCase.holders[index].name);
            EXPECT_EQ(holders[index].bundlePath, testCase.holders[index].bundlePath);
            EXPECT_EQ(pids(holders[index]), testCase.holders[index].pids);
        }
    }
}

TEST(MemoryHolders, AJoinedHolderWithoutDesktopEntryTakesTheExecutableName) {
    auto holders = MemoryHolders::group({holderProcess(50, browser), holderProcess(51, browser, 10, 50)}, fakeFacts());
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].name, "firefox");
}

TEST(MemoryHolders, AnUnreadableExecutableJoinsNothing) {
    auto facts = fakeFacts();
    facts.file = [](const RunningProcess&) { return std::optional<FileID>(); };
    auto holders = MemoryHolders::group({holderProcess(50, browser), holderProcess(51, browser, 10, 50)}, facts);
    EXPECT_EQ(holders.size(), 2u);
}

TEST(MemoryHolders, DerivedValues) {
    auto early = holderProcess(10, fooMain, std::nullopt);
    early.startTime = 100;
    early.startDate = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    auto late = holderProcess(11, fooHelper, 300);
    late.startTime = 200;
    late.startDate = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'500));
    late.canSignal = false;
    auto holders = MemoryHolders::group({late, early}, fakeFacts());
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].footprintBytes(), 300);
    EXPECT_FALSE(holders[0].canEnd());
    EXPECT_EQ(holders[0].openedAt(), early.startDate);

    MemoryHolder empty;
    EXPECT_TRUE(empty.canEnd());
    EXPECT_EQ(empty.openedAt(), std::nullopt);
    EXPECT_EQ(empty.footprintBytes(), 0);
}

TEST(MemoryHolders, EqualityComparesIdAndMemberPidsOnly) {
    auto a = MemoryHolders::group({holderProcess(10, fooMain, 100), holderProcess(11, fooHelper, 100)}, fakeFacts());
    auto b = MemoryHolders::group({holderProcess(10, fooMain, 999), holderProcess(11, fooHelper, std::nullopt)},
                                  fakeFacts());
    auto c = MemoryHolders::group({holderProcess(11, fooHelper), holderProcess(10, fooMain)}, fakeFacts());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(MemoryHolders, Heaviest) {
    std::vector<RunningProcess> processes = {
        holderProcess(10, fooMain, 100),
        holderProcess(11, fooHelper, 100), // Foo: 200
        holderProcess(20, "/usr/bin/a", 200),
        holderProcess(30, "/usr/bin/b", 500), // a: 200, b: 500
        holderProcess(40, "/usr/bin/c", std::nullopt),
        holderProcess(50, "/usr/bin/own", 9000), // c unmeasured, own excluded
        holderProcess(60, "/usr/bin/zero", 0),
    };
    auto heaviest = MemoryHolders::heaviest(processes, 50, 12, fakeFacts());
    std::vector<std::string> ids;
    for (const auto& holder : heaviest) {
        ids.push_back(holder.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"pid:30", "/Applications/Foo.app", "pid:20"}));

    EXPECT_EQ(MemoryHolders::heaviest(processes, 50, 1, fakeFacts()).size(), 1u);
    EXPECT_TRUE(MemoryHolders::heaviest(processes, 50, 0, fakeFacts()).empty());
    // The excluded pid removes its whole holder, helpers included.
    auto withoutFoo = MemoryHolders::heaviest(processes, 11, 12, fakeFacts());
    EXPECT_TRUE(std::none_of(withoutFoo.begin(), withoutFoo.end(),
                             [](const MemoryHolder& holder) { return holder.id == "/Applications/Foo.app"; }));
    EXPECT_TRUE(MemoryHolders::heaviest(
                    {holderProcess(1, "/usr/bin/a", std::nullopt), holderProcess(2, "/usr/bin/b", std::nullopt)}, 0, 12,
                    fakeFacts())
                    .empty());
}

// A snapshot's process: its bound, its private memory left to be read.
RunningProcess bounded(std::int32_t pid, std::string path, std::int64_t bound) {
    auto made = holderProcess(pid, std::move(path), std::nullopt);
    made.footprintBoundBytes = bound;
    return made;
}

std::vector<std::string> idsOf(const std::vector<MemoryHolder>& holders) {
    std::vector<std::string> ids;
    for (const auto& holder : holders) {
        ids.push_back(holder.id);
    }
    return ids;
}

TEST(MemoryHolders, HeaviestReadsPrivateMemoryOnlyWhereItCouldMatter) {
    // Bound and private memory of each pid; pid 70 has gone when it is read.
    const std::map<std::int32_t, std::optional<std::int64_t>> privateOf{
        {10, 900}, {11, 300}, {12, 350}, {20, 100}, {30, 480}, {40, 80}, {50, 95}, {70, std::nullopt}};
    const std::vector<RunningProcess> processes = {
        bounded(10, "/usr/bin/a", 1000),    bounded(11, fooMain, 600),
        bounded(12, fooHelper, 600),        bounded(20, "/usr/bin/b", 700),
        bounded(30, "/usr/bin/c", 500),     bounded(40, "/usr/bin/d", 90),
        bounded(50, "/usr/bin/e", 95),      holderProcess(60, "/usr/bin/f", 400),
        bounded(70, "/usr/bin/gone", 2000), bounded(99, "/usr/bin/own", 5000),
    };
    // Every private figure read up front: the answer to match.
    auto everything = processes;
    for (auto& member : everything) {
        member.footprintBoundBytes.reset();
        if (auto found = privateOf.find(member.pid); found != privateOf.end()) {
            member.footprintBytes = found->second;
        }
    }

    struct Case {
        int limit;
        std::vector<std::string> heaviest;
        std::vector<std::int32_t> read;
    };
    const Case cases[] = {
        // Foo (650), a (900) and b (100) are read; c's bound (500) still
        // beats b's 100, so c is read too; f's 400 (already known) and the
        // bounds below cannot beat c's 480.
        {3, {"pid:10", "/Applications/Foo.app", "pid:30"}, {70, 11, 12, 10, 20, 30}},
        {1, {"pid:10"}, {70, 11, 12, 10}},
        // Room for everyone: everything is read.
        {12,
         {"pid:10", "/Applications/Foo.app", "pid:30", "pid:60", "pid:20", "pid:50", "pid:40"},
         {70, 11, 12, 10, 20, 30, 50, 40}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> read;
        auto reader = [&](const RunningProcess& member) {
            read.push_back(member.pid);
            return privateOf.at(member.pid);
        };
        auto heaviest = MemoryHolders::heaviest(processes, 99, c.limit, fakeFacts(), reader);
        EXPECT_EQ(idsOf(heaviest), c.heaviest) << c.limit;
        EXPECT_EQ(idsOf(heaviest), idsOf(MemoryHolders::heaviest(everything, 99, c.limit, fakeFacts()))) << c.limit;
        EXPECT_EQ(read, c.read) << c.limit;
        // Every figure shown is a read one.
        for (const auto& holder : heaviest) {
            for (const auto& member : holder.processes) {
                EXPECT_TRUE(member.footprintBytes.has_value()) << c.limit << " " << member.pid;
            }
        }
    }
    EXPECT_EQ(MemoryHolders::heaviest(processes, 99, 3, fakeFacts(),
                                      [&](const RunningProcess& member) { return privateOf.at(member.pid); })[1]
                  .footprintBytes(),
              650);
}

TEST(MemoryHolders, HeaviestReadsAHolderWhoseBoundTiesTheLastPlace) {
    // z comes first and may hold as much as w: it must be read, and wins the
    // tie by coming first.
    const std::vector<RunningProcess> processes = {bounded(90, "/usr/bin/z", 500), bounded(91, "/usr/bin/w", 900)};
    std::vector<std::int32_t> read;
    auto heaviest = MemoryHolders::heaviest(processes, 0, 1, fakeFacts(),
                                            [&](const RunningProcess& member) -> std::optional<std::int64_t> {
                                                read.push_back(member.pid);
                                                return 500;
                                            });
    EXPECT_EQ(idsOf(heaviest), (std::vector<std::string>{"pid:90"}));
    EXPECT_EQ(read, (std::vector<std::int32_t>{91, 90}));
}

TEST(MemoryHolders, ThisPlatformIsDockerIsTheContainerEngineNeverABundlesPropertyList) {
    TemporaryFolder folder;
    folder.write("Docker.app/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleIdentifier</key><string>com.docker.docker</string></dict></plist>\n");
    MemoryHolder named;
    named.bundlePath = (folder / "Docker.app").string();
    EXPECT_FALSE(named.isDocker());
    MemoryHolder engine;
    engine.runsContainerEngine = true;
    EXPECT_TRUE(engine.isDocker());
    EXPECT_FALSE(MemoryHolder().isDocker());
}

TEST(MemoryHolders, LinuxApplicationInstancesFormOneHolderNamedAfterTheirDesktopEntry) {
    auto installed = std::make_shared<LinuxApplications>();
    auto add = [&](std::string id, LinuxApplicationKind kind, std::string name, std::filesystem::path program,
                   std::filesystem::path location = {}) {
        LinuxApplication application;
        application.desktopID = id;
        application.identifier = std::move(id);
        application.entry = "/usr/share/applications/" + application.desktopID + ".desktop";
        application.name = std::move(name);
        application.kind = kind;
        application.program = std::move(program);
        application.location = std::move(location);
        installed->applications.push_back(std::move(application));
    };
    add("foo", LinuxApplicationKind::userLocal, "Foo Editor", "/home/u/Applications/Foo/foo",
        "/home/u/Applications/Foo");
    add("docker-desktop", LinuxApplicationKind::package, "Docker Desktop", "/opt/docker-desktop/bin/docker-desktop");
    add("org.gnome.Maps", LinuxApplicationKind::flatpak, "Maps", "/usr/bin/flatpak");
    auto facts = fakeFacts();
    facts.applications = MemoryHolders::applicationsOf(installed, [](std::int32_t pid) {
        return pid == 40 ? LinuxApplicationProcesses::Sandbox{"org.gnome.Maps", ""}
                         : LinuxApplicationProcesses::Sandbox{};
    });

    struct Expected {
        std::string id;
        std::string name;
        std::optional<std::string> bundlePath;
        std::vector<std::int32_t> pids;
        bool isDocker;
    };
    const std::vector<RunningProcess> snapshot{
        holderProcess(10, "/home/u/Applications/Foo/foo"),
        holderProcess(11, "/home/u/Applications/Foo/lib/helper", 1000, 10),
        holderProcess(12, "/usr/bin/bash"),
        holderProcess(13, "/home/u/Applications/Foo/foo", 1000, 12),
        holderProcess(20, "/opt/docker-desktop/bin/docker-desktop"),
        holderProcess(30, "/usr/bin/dockerd"),
        holderProcess(31, "/opt/docker-desktop/bin/com.docker.backend"),
        holderProcess(32, "/usr/bin/qemu-system-x86_64", 1000, 31),
        holderProcess(33, "/usr/bin/qemu-system-x86_64", 1000, 12),
        holderProcess(40, "/app/bin/gnome-maps"),
        holderProcess(50, fooMain),
    };
    const std::vector<Expected> expected{
        {"/usr/share/applications/foo.desktop",
         "Foo Editor",
         "/usr/share/applications/foo.desktop",
         {10, 11, 13},
         false},
        {"pid:12", "bash", std::nullopt, {12}, false},
        {"/usr/share/applications/docker-desktop.desktop",
         "Docker Desktop",
         "/usr/share/applications/docker-desktop.desktop",
         {20},
         true},
        {"pid:30", "dockerd", std::nullopt, {30}, true},
        {"pid:31", "com.docker.backend", std::nullopt, {31}, true},
        {"pid:32", "qemu-system-x86_64", std::nullopt, {32}, true},
        {"pid:33", "qemu-system-x86_64", std::nullopt, {33}, false},
        {"/usr/share/applications/org.gnome.Maps.desktop",
         "Maps",
         "/usr/share/applications/org.gnome.Maps.desktop",
         {40},
         false},
        {"/Applications/Foo.app", "Foo", "/Applications/Foo.app", {50}, false},
    };
    const auto holders = MemoryHolders::group(snapshot, facts);
    ASSERT_EQ(holders.size(), expected.size());
    for (std::size_t index = 0; index < holders.size(); ++index) {
        SCOPED_TRACE(expected[index].id);
        EXPECT_EQ(holders[index].id, expected[index].id);
        EXPECT_EQ(holders[index].name, expected[index].name);
        EXPECT_EQ(holders[index].bundlePath, expected[index].bundlePath);
        EXPECT_EQ(pids(holders[index]), expected[index].pids);
        EXPECT_EQ(holders[index].isDocker(), expected[index].isDocker);
    }
    // Without an index nothing is an application's.
    EXPECT_EQ(MemoryHolders::group(snapshot, fakeFacts()).front().id, "pid:10");
}

TEST(DesktopEntries, NamesProgramsByTheFileTheirExecStarts) {
    TemporaryFolder folder;
    const auto root = folder / "root";
    folder.write("root/usr/bin/firefox", "program");
    folder.write("root/opt/tool/tool", "program");
    folder.write("root/usr/bin/hidden", "program");
    std::filesystem::create_directories(root / "usr/local/bin");
    std::filesystem::create_symlink(root / "opt/tool/tool", root / "usr/local/bin/tool-link");

    folder.write("user/applications/firefox.desktop", "[Desktop Entry]\nName=My Firefox\nExec=firefox %u\n");
    folder.write("system/applications/firefox.desktop",
                 "[Desktop Entry]\nName=Firefox\nName[tr]=Firefoks\nExec=firefox %u\n"
                 "[Desktop Action new]\nName=New Window\nExec=/usr/bin/other\n");
    folder.write("system/applications/tool.desktop", "[Desktop Entry]\nName = Tool Box\nExec=\"/opt/tool/tool\" --x\n");
    folder.write("system/applications/hidden.desktop", "[Desktop Entry]\nName=Hidden\nExec=hidden\nHidden=true\n");
    folder.write("system/applications/readme.txt", "[Desktop Entry]\nName=Not an entry\nExec=/opt/tool/tool\n");

    DesktopEntries entries({folder / "user", folder / "system"}, root);
    auto idOf = [](const std::filesystem::path& path) {
        struct stat facts {};
        EXPECT_EQ(::stat(path.c_str(), &facts), 0);
        return FileID{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
    };
    EXPECT_EQ(entries.name(idOf(root / "usr/bin/firefox")), "My Firefox");
    EXPECT_EQ(entries.name(idOf(root / "usr/local/bin/tool-link")), "Tool Box");
    EXPECT_EQ(entries.name(idOf(root / "usr/bin/hidden")), std::nullopt);

    EXPECT_EQ(DesktopEntries::program("  \"/opt/My Tool/run\" --flag"), "/opt/My Tool/run");
    EXPECT_EQ(DesktopEntries::program("firefox %u"), "firefox");
    EXPECT_EQ(DesktopEntries::program(""), "");
}

TEST(DesktopEntries, GivesTheIconOfTheEntryStartingAProgramInsideABundle) {
    TemporaryFolder folder;
    const std::string bundle = (folder / "apps/Editor.app").string();
    folder.write("user/applications/editor.desktop",
                 "[Desktop Entry]\nName=Editor\nIcon[tr]=other\nIcon=text-editor\nExec=\"" + bundle +
                     "/bin/editor\" %F\n[Desktop Action x]\nIcon=wrong\n");
    folder.write("system/applications/editor.desktop",
                 "[Desktop Entry]\nName=Editor\nIcon=system-editor\nExec=" + bundle + "/bin/editor\n");
    folder.write("system/applications/prefix.desktop",
                 "[Desktop Entry]\nName=Near\nIcon=near\nExec=" + bundle + "-helper/run\n");
    folder.write("system/applications/hidden.desktop",
                 "[Desktop Entry]\nName=Hidden\nIcon=hidden\nHidden=true\nExec=/opt/Hidden.app/run\n");
    DesktopEntries entries({folder / "user", folder / "system"}, folder / "root");

    EXPECT_EQ(entries.icon(bundle), "text-editor");
    EXPECT_EQ(entries.icon(bundle + "/"), "text-editor");
    // A folder whose name only begins like the bundle's is another bundle.
    EXPECT_EQ(entries.icon(bundle.substr(0, bundle.size() - 4)), std::nullopt);
    EXPECT_EQ(entries.icon("/opt/Hidden.app"), std::nullopt);
    EXPECT_EQ(entries.icon("relative/Editor.app"), std::nullopt);

    EXPECT_EQ(DesktopEntries::iconOfEntry(folder / "system/applications/editor.desktop"), "system-editor");
    folder.write("plain.desktop", "[Desktop Entry]\nName=Plain\n");
    EXPECT_EQ(DesktopEntries::iconOfEntry(folder / "plain.desktop"), std::nullopt);
    EXPECT_EQ(DesktopEntries::iconOfEntry(folder / "missing.desktop"), std::nullopt);
}

TEST(MemoryHoldersLive, AForkedChildJoinsThisProcessByItsExecutable) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::int32_t self = ::getpid();
    // Grouping reads the executables, so the child runs until it is done.
    const ProcessList list("/proc", ProcessProbe::live());
    auto snapshot = list.snapshot();
    auto holders = MemoryHolders::group(snapshot);
    auto heaviest = MemoryHolders::heaviest(snapshot, self, 50, {}, list.privateMemoryReader());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    auto own = std::find_if(holders.begin(), holders.end(), [&](const MemoryHolder& holder) {
        return std::any_of(holder.processes.begin(), holder.processes.end(),
                           [&](const RunningProcess& process) { return process.pid == self; });
    });
    ASSERT_NE(own, holders.end());
    EXPECT_TRUE(std::any_of(own->processes.begin(), own->processes.end(),
                            [&](const RunningProcess& process) { return process.pid == child; }));
    EXPECT_EQ(std::find(heaviest.begin(), heaviest.end(), *own), heaviest.end());
}
