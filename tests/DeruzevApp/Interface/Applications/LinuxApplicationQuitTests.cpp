// Quitting an installed application of this system the way the desktop does:
// a real child with a window on a private X server, from a user-local
// application's folder, that asks about unsaved work when it is asked to
// close. The quitter asks its window first and waits; only afterwards is
// ending it offered.
#include "DeruzevApp/Interface/RealChildren.h"
#include "DeruzevApp/Interface/RealDisplay.h"
#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/QuitBanner.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/CleanupBar.h"
#include "InterfaceTestPrograms.h"
#include "Live/Live.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Platform/X11Windows.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/RunningPrograms.h"
#include "Store/Applications/ApplicationQuitter.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Threads/Timers.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QLabel>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <xcb/xcb.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::test::LinuxApplicationTree;
namespace fs = std::filesystem;

namespace {

// The asking child, copied into an application's folder, on a display.
struct AskingChild {
    pid_t pid = -1;
    fs::path output;
    std::uint32_t window = 0;

    AskingChild(const fs::path& program, const std::string& display, const fs::path& outputFile) : output(outputFile) {
        std::vector<std::string> environment{"PATH=/usr/bin:/bin", "DISPLAY=" + display};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                environment.push_back(display::forXClient(std::string(name) + "=" + value));
            }
        }
        pid = display::spawn({program.string()}, environment, output);
    }
    ~AskingChild() { display::endChild(pid); }

    bool ready() {
        const auto end = display::Clock::now() + display::patience;
        while (display::Clock::now() < end) {
            const auto text = display::readFile(output);
            if (const auto at = text.find("ready ");
                at != std::string::npos && text.find('\n', at) != std::string::npos) {
                window = static_cast<std::uint32_t>(std::stoul(text.substr(at + 6)));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool wasAsked() const { return display::readFile(output).find("asked") != std::string::npos; }
    bool runs() const { return pid > 0 && !display::waitFor(pid, std::chrono::seconds(0)); }
};

// A user-local application "Notes" whose program is the asking child.
struct NotesApplication {
    LinuxApplicationTree tree;
    fs::path program;
    fs::path entry;
    std::shared_ptr<duruzivoza::LinuxApplications> installed;

    NotesApplication() {
        const auto folder = tree.path("~/Applications/Notes");
        fs::create_directories(folder);
        program = folder / "notes";
        fs::copy_file(DERUZEV_ASK_BEFORE_CLOSING, program);
        fs::permissions(program, fs::perms::owner_all);
        entry =
            tree.entry("~/.local/share/applications/org.example.Notes.desktop", "Name=Notes\nExec=" + program.string());
        installed = std::make_shared<duruzivoza::LinuxApplications>(
            duruzivoza::LinuxApplications::scan(tree.locations(), duruzivoza::DebianPackageDatabase()));
    }
};

// A clock that runs fifty times faster than the real one, so that the full
// fifteen-second wait passes in a fraction of a second while the child still
// has real time to answer.
struct FastClock {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(0);

    void seam(ApplicationQuitter::Seams& seams) const {
        seams.now = [now = now] { return std::chrono::nanoseconds(now->load()); };
        seams.sleep = [now = now](std::chrono::nanoseconds duration, std::stop_token) {
            std::this_thread::sleep_for(duration / 50);
            *now += duration.count();
            return true;
        };
    }
};

// The quitter over the test's own children, the application's processes as
// the memory holders match them, and the private display.
ApplicationQuitter::Seams quitterSeams(ChildrenTable& children, const NotesApplication& notes,
                                       const std::string& displayName, const FastClock& clock) {
    ApplicationQuitter::Seams seams;
    seams.ownPID = static_cast<std::int32_t>(::getpid());
    seams.readProcesses = [reader = children.reader()]() -> std::optional<std::vector<duruzivoza::RunningProcess>> {
        return reader();
    };
    seams.terminate = duruzivoza::Live::terminating();
    seams.forceTerminate = duruzivoza::Live::forceTerminating();
    seams.members = ApplicationQuitter::membersOf(notes.installed, {});
    seams.display = [displayName]() -> std::optional<ApplicationQuitter::Display> {
        std::shared_ptr<const duruzivoza::X11Windows> display = duruzivoza::X11Windows::connect(displayName);
        if (!display) {
            return std::nullopt;
        }
        ApplicationQuitter::Display opened;
        opened.askableWindows = [display] {
            auto windows = display->windows();
            std::erase_if(windows, [&](const auto& window) { return !display->canAsk(window.id); });
            return windows;
        };
        opened.askToClose = [display](std::uint32_t window) { return display->askToClose(window); };
        return opened;
    };
    clock.seam(seams);
    return seams;
}

} // namespace

TEST(LinuxApplicationQuit, ARunningUserLocalApplicationIsHeldOpenAndAskedToCloseBeforeItIsEnded) {
    duruzivoza::test::TemporaryFolder scratch;
    display::XServer server(scratch);
    ASSERT_FALSE(server.display.empty()) << display::readFile(scratch / "xvfb.log");
    NotesApplication notes;
    ASSERT_NE(notes.installed->application(notes.entry), nullptr);
    ASSERT_EQ(notes.installed->application(notes.entry)->kind, duruzivoza::LinuxApplicationKind::userLocal);

    AskingChild child(notes.program, server.display, scratch / "notes.out");
    ASSERT_TRUE(child.ready()) << display::readFile(child.output);
    ChildrenTable children;
    children.pids.insert(child.pid);
    FastClock clock;
    const auto quitter = std::make_shared<ApplicationQuitter>(quitterSeams(children, notes, server.display, clock));

    // The uninstaller sees it running through the holders' matching.
    const auto uninstaller = [&] {
        duruzivoza::UninstallerSeams seams;
        seams.volumeOf = [](const fs::path&) { return std::optional<fs::path>(); };
        seams.runningStatus = [reader = children.reader()](const fs::path& folder) {
            return duruzivoza::RunningPrograms::status(folder, reader());
        };
        duruzivoza::LinuxApplicationSource source{notes.tree.locations(), {}, nullptr, false, {}};
        source.applicationStatus = [reader = children.reader()](const duruzivoza::LinuxApplication& application) {
            return duruzivoza::LinuxApplicationProcesses::of(application, reader(), {}).empty()
                       ? duruzivoza::RunningStatus::notRunning()
                       : duruzivoza::RunningStatus::running("notes");
        };
        seams.linuxApplications = source;
        return std::make_shared<const duruzivoza::UninstallerCleaner>(
            std::vector<fs::path>{notes.entry}, notes.tree.home(), notes.tree.root(),
            std::map<std::string, std::vector<std::string>>{}, std::map<std::string, std::string>{}, seams);
    }();
    auto parts = quietParts([uninstaller] { return CleanerStore::CleanerList{uninstaller}; });
    parts.quitApplication = [quitter](const fs::path& bundle, bool force, std::stop_token stop) {
        return quitter->quit(bundle, force, stop);
    };
    parts.canAskToClose = [quitter](const fs::path& bundle) { return quitter->canAskToClose(bundle); };
    CleanerStore store(std::move(parts));
    ASSERT_TRUE(scanToEnd(store));
    UserDefaults defaults(scratch / "settings");
    WindowState windowState(defaults);
    auto module = [&store] { return storedUninstaller(store); };
    ApplicationDetail detail(store, windowState, notes.entry, module, {}, std::make_shared<RecordingReveal>(),
                             Timers::live());
    detail.resize(800, 600);
    detail.show();

    // Held open: the banner offers to quit it, since its window can be asked.
    ASSERT_TRUE(runUntil([&] { return detail.asksBeforeQuitting() == std::optional<bool>(true); }));
    ASSERT_TRUE(ApplicationDetail::isHeldOpen(ApplicationDetail::items(detail.column())));
    EXPECT_TRUE(isShown(detail.banner(), &detail));
    EXPECT_EQ(detail.bannerSentence()->text().toStdString(), L("uninstall.running", std::string("Notes")));
    EXPECT_EQ(detail.quitButton()->text().toStdString(), L("uninstall.quit"));
    EXPECT_EQ(detail.bar()->button()->text().toStdString(), L("uninstall.action.quit_first"));

    // Quit: the window is asked, the application asks about its unsaved
    // work, and after the whole wait it still runs: nothing was ended.
    detail.quitButton()->click();
    EXPECT_EQ(detail.quitState().kind, ApplicationDetail::QuitState::Kind::quitting);
    ASSERT_TRUE(runUntil([&] { return detail.quitState().kind == ApplicationDetail::QuitState::Kind::failed; },
                         std::chrono::seconds(20)));
    EXPECT_TRUE(child.wasAsked());
    EXPECT_TRUE(child.runs());
    EXPECT_GE(std::chrono::nanoseconds(clock.now->load()), ApplicationQuitter::applicationWait);
    EXPECT_EQ(detail.quitState().outcome.kind, ApplicationQuitter::Outcome::Kind::stillRunning);
    EXPECT_EQ(detail.bannerSentence()->text().toStdString(), L("uninstall.quit.asking", std::string("Notes")));
    ASSERT_TRUE(isShown(detail.forceQuitButton(), &detail));
    EXPECT_EQ(detail.forceQuitButton()->text().toStdString(), L("uninstall.end"));

    // Only now, pressed, is it ended; the uninstaller reads it again and it
    // is held open no more.
    detail.forceQuitButton()->click();
    ASSERT_TRUE(runUntil([&] { return !child.runs(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(runUntil(
        [&] {
            return !ApplicationDetail::isHeldOpen(ApplicationDetail::items(detail.column())) &&
                   detail.quitState().kind == ApplicationDetail::QuitState::Kind::idle;
        },
        std::chrono::seconds(20)));
    EXPECT_FALSE(isShown(detail.banner(), &detail));
}

TEST(LinuxApplicationQuit, AWindowManagerIsAskedToCloseTheApplicationsWindowForIt) {
    duruzivoza::test::TemporaryFolder scratch;
    display::XServer server(scratch);
    ASSERT_FALSE(server.display.empty()) << display::readFile(scratch / "xvfb.log");
    NotesApplication notes;
    AskingChild child(notes.program, server.display, scratch / "notes.out");
    ASSERT_TRUE(child.ready()) << display::readFile(child.output);

    // A window manager that closes windows for others: it names itself on
    // the root, lists the request among what it supports, keeps the list of
    // client windows, and hears what is sent to the root.
    xcb_connection_t* manager = xcb_connect(server.display.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(manager), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
    const auto atom = [manager](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            manager, xcb_intern_atom(manager, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const auto found = reply->atom;
        std::free(reply);
        return found;
    };
    const auto check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto close = atom("_NET_CLOSE_WINDOW");
    const xcb_window_t own = xcb_generate_id(manager);
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, own, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, own, check, XCB_ATOM_WINDOW, 32, 1, &own);
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &own);
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &close);
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1,
                        &child.window);
    const std::uint32_t hears = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(manager, root, XCB_CW_EVENT_MASK, &hears);
    std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));

    ChildrenTable children;
    children.pids.insert(child.pid);
    FastClock clock;
    const ApplicationQuitter quitter(quitterSeams(children, notes, server.display, clock));
    EXPECT_TRUE(quitter.canAskToClose(notes.entry));
    EXPECT_EQ(quitter.quit(notes.entry, false).kind, ApplicationQuitter::Outcome::Kind::stillRunning);
    EXPECT_TRUE(child.runs());
    // The request went to the manager, for the child's window; the child
    // itself was not sent anything behind the manager's back. (A round trip
    // first: what the server sent before its answer has arrived.)
    std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
    bool heard = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(manager)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            heard =
                heard || (message->type == close && message->window == child.window && message->data.data32[1] == 2);
        }
        std::free(event);
    }
    EXPECT_TRUE(heard);
    EXPECT_FALSE(child.wasAsked());
    xcb_disconnect(manager);
}
