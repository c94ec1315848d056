#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace duruzivoza;
using duruzivoza::test::LinuxApplicationTree;
using duruzivoza::test::TemporaryFolder;

namespace {

RunningProcess process(std::int32_t pid, std::string path, std::int32_t parent = 1) {
    std::string name(path.substr(path.rfind('/') + 1));
    return RunningProcess(pid, name, path, 1000, static_cast<std::uint64_t>(100 + pid), true, false, parent);
}

LinuxApplication application(std::string id, LinuxApplicationKind kind, std::filesystem::path program = {},
                             std::filesystem::path location = {}) {
    LinuxApplication made;
    made.desktopID = id;
    made.identifier = std::move(id);
    made.name = made.identifier;
    made.entry = "/usr/share/applications/" + made.desktopID + ".desktop";
    made.kind = kind;
    made.program = std::move(program);
    made.location = std::move(location);
    return made;
}

LinuxApplicationProcesses::SandboxReader sandboxes(std::map<std::int32_t, LinuxApplicationProcesses::Sandbox> known) {
    return [known = std::move(known)](std::int32_t pid) {
        auto found = known.find(pid);
        return found == known.end() ? LinuxApplicationProcesses::Sandbox{} : found->second;
    };
}

} // namespace

TEST(LinuxApplicationProcesses, SandboxesAreReadFromTheCgroupAndTheFlatpakInstanceFile) {
    using Sandbox = LinuxApplicationProcesses::Sandbox;
    struct Case {
        const char* title;
        std::string cgroup;
        std::string info;
        Sandbox expected;
    };
    const std::string slice = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    const std::vector<Case> cases{
        {"a Flatpak instance scope", slice + "app-flatpak-org.gnome.Foo-12345.scope\n", "", {"org.gnome.Foo", ""}},
        {"a Flatpak id with a dash in its last piece",
         slice + "app-flatpak-org.maker.My-App-77.scope\n",
         "",
         {"org.maker.My-App", ""}},
        {"a snap scope", slice + "snap.firefox.firefox-1a2b3c.scope\n", "", {"", "firefox"}},
        {"a snap of the first cgroup version",
         "12:pids:/user.slice/snap.code.code.scope\n0::/user.slice\n",
         "",
         {"", "code"}},
        {"an ordinary desktop scope", slice + "app-gnome-org.gnome.Terminal-4242.scope\n", "", {}},
        {"a bare word after snap.", slice + "snap.scope\n", "", {}},
        {"the instance file names the application",
         slice + "vte-spawn-1.scope\n",
         "[Application]\nname=org.gnome.Foo\nruntime=runtime/org.gnome.Platform\n[Instance]\nname=other\n",
         {"org.gnome.Foo", ""}},
        {"an instance file without the application group", "", "[Instance]\nname=org.gnome.Foo\n", {}},
        {"the cgroup wins over the instance file",
         slice + "app-flatpak-org.one.App-1.scope\n",
         "[Application]\nname=org.two.App\n",
         {"org.one.App", ""}},
        {"nothing readable", "", "", {}},
        {"a line without a path", "garbage", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(LinuxApplicationProcesses::sandboxOf(c.cgroup, c.info), c.expected);
    }

    TemporaryFolder proc;
    proc.write("41/cgroup", slice + "snap.spotify.spotify-9.scope\n");
    proc.write("42/cgroup", slice + "vte-spawn-1.scope\n");
    proc.write("42/root/.flatpak-info", "[Application]\nname=org.x.Y\n");
    const auto read = LinuxApplicationProcesses::procReader(proc.path());
    EXPECT_EQ(read(41), (Sandbox{"", "spotify"}));
    EXPECT_EQ(read(42), (Sandbox{"org.x.Y", ""}));
    EXPECT_EQ(read(43), Sandbox{});
}

TEST(LinuxApplicationProcesses, ProcessesBelongToTheApplicationTheirProgramFolderOrSandboxIs) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto fooFolder = folder.folder("home/Applications/Foo");
    folder.folder("home/Applications/Foo2");
    const auto appImage = folder.write("home/Apps/Tool.AppImage", "image");
    const auto realEditor = folder.write("usr/lib/editor/editor", "program");
    folder.folder("usr/bin");
    std::filesystem::create_symlink(realEditor, folder / "usr/bin/editor");
    const auto python = folder.write("usr/bin/python3", "interpreter");

    const std::vector<LinuxApplication> applications{
        application("foo", LinuxApplicationKind::userLocal, fooFolder / "bin/foo", fooFolder),
        application("tool", LinuxApplicationKind::appImage, appImage, appImage),
        application("editor", LinuxApplicationKind::package, folder / "usr/bin/editor"),
        application("script", LinuxApplicationKind::package, python),
        application("org.gnome.Foo", LinuxApplicationKind::flatpak, "/usr/bin/flatpak"),
        application("spotify", LinuxApplicationKind::snap, "/snap/bin/spotify"),
    };
    auto other = process(60, (fooFolder / "bin/foo").string());
    other.ownedByAnotherUser = true;
    const std::vector<RunningProcess> snapshot{
        process(10, (fooFolder / "bin/foo").string()),
        process(11, (fooFolder / "lib/helper").string(), 10),
        process(12, (folder / "home/Applications/Foo2/foo").string()),
        process(20, appImage.string()),
        process(21, "/tmp/.mount_ToolXy/usr/bin/tool", 20),
        process(22, "/tmp/.mount_ToolXy/usr/bin/tool-helper", 21),
        process(23, "/tmp/.mount_OtherZ/usr/bin/other", 1),
        process(30, realEditor.string()),
        process(31, python.string()),
        process(40, "/app/bin/foo"),
        process(41, "/usr/bin/bwrap"),
        process(50, "/snap/spotify/60/usr/share/spotify/spotify"),
        other,
        process(70, ""),
    };
    auto sandbox = sandboxes(
        {{40, {"org.gnome.Foo", ""}}, {41, {"org.other.App", ""}}, {50, {"", "spotify"}}, {60, {"org.gnome.Foo", ""}}});
    const auto owners = LinuxApplicationProcesses::assign(applications, snapshot, sandbox);
    std::map<std::int32_t, std::string> owner;
    for (std::size_t index = 0; index < snapshot.size(); ++index) {
        owner[snapshot[index].pid] = owners[index] ? applications[*owners[index]].identifier : "-";
    }
    const std::map<std::int32_t, std::string> expected{
        {10, "foo"},  {11, "foo"},     {12, "-"},      {20, "tool"}, {21, "tool"},
        {22, "tool"}, {23, "-"},       {30, "editor"}, {31, "-"},    {40, "org.gnome.Foo"},
        {41, "-"},    {50, "spotify"}, {60, "-"},      {70, "-"},
    };
    EXPECT_EQ(owner, expected);

    const auto fooProcesses = LinuxApplicationProcesses::of(applications[0], snapshot, sandbox);
    ASSERT_EQ(fooProcesses.size(), 2u);
    EXPECT_EQ(fooProcesses[0].pid, 10);
    EXPECT_EQ(fooProcesses[1].pid, 11);
    EXPECT_TRUE(LinuxApplicationProcesses::assign({}, snapshot, sandbox) ==
                std::vector<std::optional<std::size_t>>(snapshot.size()));
}

TEST(LinuxApplicationProcesses, TheSandboxIsReadOnlyWhenAFlatpakOrSnapIsInstalled) {
    int reads = 0;
    auto counting = [&reads](std::int32_t) {
        ++reads;
        return LinuxApplicationProcesses::Sandbox{};
    };
    const std::vector<RunningProcess> snapshot{process(10, "/usr/bin/a"), process(11, "/usr/bin/b")};
    LinuxApplicationProcesses::assign({application("a", LinuxApplicationKind::package, "/usr/bin/a")}, snapshot,
                                      counting);
    EXPECT_EQ(reads, 0);
    LinuxApplicationProcesses::assign({application("org.x.Y", LinuxApplicationKind::flatpak)}, snapshot, counting);
    EXPECT_EQ(reads, 2);
}

// A package's application is also every process that runs one of its own
// package's files, after what its program, folder or sandbox claimed: the
// program its launcher script starts, and the helpers. The processes are
// read from a process folder that says nothing of them, so their paths
// decide.
TEST(LinuxApplicationProcesses, RealDesktopAPackagesApplicationRunsItsPackagesOwnFiles) {
    LinuxApplicationTree tree;
    for (const auto* file : {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/lib/chromium/common-helper",
                             "/usr/bin/python3", "/usr/bin/designer", "/usr/bin/linguist", "/usr/lib/qt/helper"}) {
        tree.program(file);
    }
    tree.package("chromium", "120", {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/bin/python3"});
    tree.package("chromium-common", "120", {"/usr/lib/chromium/common-helper"});
    tree.package("qttools", "5", {"/usr/bin/designer", "/usr/bin/linguist", "/usr/lib/qt/helper"});
    auto packaged = [&](std::string id, const std::string& program, std::string package) {
        auto made = application(std::move(id), LinuxApplicationKind::package, tree.path(program));
        made.packageName = std::move(package);
        return made;
    };
    const std::vector<LinuxApplication> applications{
        packaged("chromium", "/usr/bin/chromium", "chromium"),
        packaged("designer", "/usr/bin/designer", "qttools"),
        packaged("linguist", "/usr/bin/linguist", "qttools"),
    };
    auto at = [&](std::int32_t pid, const std::string& file, std::int32_t parent = 1) {
        return process(pid, tree.path(file).string(), parent);
    };
    const std::vector<RunningProcess> snapshot{
        process(10, "/usr/bin/dash"),                  // the launcher script's shell
        at(11, "/usr/lib/chromium/chromium", 10),      // what it started
        at(12, "/usr/lib/chromium/chromium", 11),      // a helper of the browser
        at(13, "/usr/lib/chromium/common-helper", 11), // a file of the package it depends on
        at(14, "/usr/bin/python3"),                    // an interpreter its package owns
        at(20, "/usr/bin/designer"),
        at(21, "/usr/lib/qt/helper", 20),
        at(30, "/usr/bin/linguist"),
        at(31, "/usr/lib/qt/helper", 30),
        at(32, "/usr/lib/qt/helper", 31),
        at(40, "/usr/lib/qt/helper"), // started by no application of the package
    };
    const PackageExecutables files(tree.root(), tree.path("/proc-without-processes"));
    const auto owners = LinuxApplicationProcesses::assign(applications, snapshot, {}, files);
    std::map<std::int32_t, std::string> owner;
    for (std::size_t index = 0; index < snapshot.size(); ++index) {
        owner[snapshot[index].pid] = owners[index] ? applications[*owners[index]].identifier : "-";
    }
    const std::map<std::int32_t, std::string> expected{
        {10, "-"},        {11, "chromium"}, {12, "chromium"}, {13, "-"},        {14, "-"},        {20, "designer"},
        {21, "designer"}, {30, "linguist"}, {31, "linguist"}, {32, "linguist"}, {40, "designer"},
    };
    EXPECT_EQ(owner, expected);

    // Without the packages' files only the programs count, as before.
    const auto byProgram = LinuxApplicationProcesses::assign(applications, snapshot, {});
    EXPECT_FALSE(byProgram[1]) << "the browser's program is no launcher";

    // Alone, an application has whatever runs its package's files (what
    // removing the package pulls from under them); among the installed
    // ones, quitting one application of a package leaves the other running.
    auto pids = [](const std::vector<RunningProcess>& processes) {
        std::vector<std::int32_t> found;
        for (const auto& process : processes) {
            found.push_back(process.pid);
        }
        return found;
    };
    EXPECT_EQ(pids(LinuxApplicationProcesses::of(applications[1], snapshot, {}, files)),
              (std::vector<std::int32_t>{20, 21, 30, 31, 32, 40}));
    EXPECT_EQ(pids(LinuxApplicationProcesses::of(applications[1], snapshot, {}, files, applications)),
              (std::vector<std::int32_t>{20, 21, 40}));
    EXPECT_EQ(pids(LinuxApplicationProcesses::of(applications[0], snapshot, {}, files, applications)),
              (std::vector<std::int32_t>{11, 12}));
}
