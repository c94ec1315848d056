// The real program beside a real system tray on a private X server without a
// window manager or D-Bus: the panel opens from the tray icon and from the
// Window menu, driven from outside through xdotool's synthetic input. The
// test ends only the processes it started, by pid.
#include "DeruzevApp/Interface/RealDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace deruzev::test::display;

namespace {

constexpr const char* trayer = "/usr/bin/trayer";
constexpr int panelWidth = 330;

struct Window {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The viewable windows of a class, with their place on the screen.
std::vector<Window> viewable(const Launch& launch, const std::string& windowClass) {
    const auto ids = runXdotool(launch, {"search", "--onlyvisible", "--class", windowClass});
    std::vector<Window> windows;
    if (!ids) {
        return windows; // xdotool ends with 1 when nothing matches
    }
    std::istringstream lines(*ids);
    for (std::string id; std::getline(lines, id);) {
        const auto shell = runXdotool(launch, {"getwindowgeometry", "--shell", id});
        if (!shell) {
            continue; // gone meanwhile
        }
        Window window{id};
        std::istringstream values(*shell);
        for (std::string line; std::getline(values, line);) {
            const auto equals = line.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            const auto name = line.substr(0, equals);
            const int value = std::atoi(line.c_str() + equals + 1);
            if (name == "X") {
                window.x = value;
            } else if (name == "Y") {
                window.y = value;
            } else if (name == "WIDTH") {
                window.width = value;
            } else if (name == "HEIGHT") {
                window.height = value;
            }
        }
        windows.push_back(window);
    }
    return windows;
}

// Polls until `find` picks one of the program's viewable windows.
std::optional<Window> waitForWindow(const Launch& launch, const std::function<bool(const Window&)>& find) {
    const auto end = Clock::now() + patience;
    while (Clock::now() < end) {
        const auto windows = viewable(launch, "Deruzev");
        const auto found = std::find_if(windows.begin(), windows.end(), find);
        if (found != windows.end()) {
            return *found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Polls until none of the program's viewable windows is one `find` picks.
bool waitUntilGone(const Launch& launch, const std::function<bool(const Window&)>& find) {
    const auto end = Clock::now() + patience;
    while (Clock::now() < end) {
        const auto windows = viewable(launch, "Deruzev");
        if (std::none_of(windows.begin(), windows.end(), find)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool waitForFocus(const Launch& launch, const std::string& id) {
    const auto end = Clock::now() + patience;
    while (Clock::now() < end) {
        const auto focus = runXdotool(launch, {"getwindowfocus"});
        if (focus && focus->substr(0, focus->find('\n')) == id) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool isPanel(const Window& window) { return window.width == panelWidth; }

// The program's viewable windows, for failure messages.
std::string describeLaunch(const Launch& launch) {
    std::string text = "windows:";
    for (const auto& w : viewable(launch, "Deruzev")) {
        text += " " + w.id + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + "+" +
                std::to_string(w.x) + "+" + std::to_string(w.y);
    }
    return text;
}

// The program's windows on the test's server, ended by pid at the end.
struct Program {
    Launch launch;
    pid_t pid = -1;

    ~Program() { endChild(pid); }

    // Ends it with SIGTERM; true when it exits with 0.
    bool stop() {
        ::kill(pid, SIGTERM);
        const auto exit = waitFor(pid);
        if (!exit) {
            return false;
        }
        pid = -1;
        return exit->exited && exit->code == 0;
    }

    std::string log() const { return readFile(launch.folder / "deruzev.log"); }
};

struct Tray {
    pid_t pid = -1;
    ~Tray() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            if (!waitFor(pid, std::chrono::seconds(10))) {
                endChild(pid);
            }
        }
    }
};

bool toolsPresent() {
    return ::access("/usr/bin/Xvfb", X_OK) == 0 && ::access("/usr/bin/xwininfo", X_OK) == 0 &&
           ::access(xdotool, X_OK) == 0;
}

void prepareHome(duruzivoza::test::TemporaryFolder& folder) {
    folder.folder("home");
    ::mkdir((folder / "runtime").c_str(), 0700);
}

} // namespace

TEST(RealTray, AClickOnTheIconOpensThePanelBesideItAndEscapeFocusLossAndASecondClickCloseIt) {
    if (!toolsPresent()) {
        GTEST_SKIP() << "Xvfb, xwininfo and xdotool are needed (scripts/bootstrap --tests installs them)";
    }
    duruzivoza::test::TemporaryFolder folder;
    prepareHome(folder);
    XServer server(folder);
    ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
    Launch launch{folder, server.display};

    // The tray: a strip at the top right edge that docks icons.
    Tray tray;
    if (::access(trayer, X_OK) != 0) {
        GTEST_SKIP() << "trayer cannot start: it is not installed (scripts/bootstrap --tests installs it)";
    }
    tray.pid = spawn({trayer, "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
                     launch.environment(), folder / "trayer.log");
    bool trayUp = false;
    const auto trayEnd = Clock::now() + patience;
    while (tray.pid > 0 && !trayUp && Clock::now() < trayEnd) {
        if (waitFor(tray.pid, std::chrono::seconds(0))) {
            tray.pid = -1; // it ended
            break;
        }
        trayUp = !viewable(launch, "trayer").empty();
        if (!trayUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!trayUp) {
        GTEST_SKIP() << "trayer cannot start on the private X server: " << readFile(folder / "trayer.log");
    }

    Program program{launch};
    program.pid = launch.start();
    ASSERT_GT(program.pid, 0);
    // The icon is the program's small window docked in the tray.
    const auto icon = waitForWindow(launch, [](const Window& w) { return w.width <= 64 && w.height <= 64; });
    ASSERT_TRUE(icon) << "no tray icon: " << program.log() << readFile(folder / "trayer.log");
    // Two clicks close together in time and place make a double click, which
    // is no tray click: each click lands on the other side of the icon, too
    // far from the last one to pair with it, however soon it follows.
    bool leftSide = false;
    const auto clickIcon = [&] {
        leftSide = !leftSide;
        const int x = leftSide ? icon->width / 5 : icon->width - 1 - icon->width / 5;
        return runXdotool(launch, {"mousemove", "--window", icon->id, std::to_string(x),
                                   std::to_string(icon->height / 2), "click", "1"})
            .has_value();
    };
    const auto openByClick = [&]() -> std::optional<Window> {
        if (!clickIcon()) {
            return std::nullopt;
        }
        auto panel = waitForWindow(launch, isPanel);
        if (panel && !waitForFocus(launch, panel->id)) {
            ADD_FAILURE() << "the panel did not take the focus";
        }
        return panel;
    };

    // A click maps the panel, 330 wide, just below the icon (the tray is at
    // the top of the screen) and reaching over it.
    auto panel = openByClick();
    ASSERT_TRUE(panel) << "the panel did not open: " << program.log();
    EXPECT_EQ(panel->width, panelWidth);
    EXPECT_EQ(panel->y, icon->y + icon->height) << "right below the icon";
    EXPECT_LE(panel->x, icon->x);
    EXPECT_GE(panel->x + panel->width, icon->x + icon->width);
    EXPECT_LE(panel->x + panel->width, 1280) << "inside the screen";
    EXPECT_GT(panel->height, 100);

    // Escape closes it.
    ASSERT_TRUE(runXdotool(launch, {"key", "Escape"}));
    EXPECT_TRUE(waitUntilGone(launch, isPanel)) << "Escape did not close the panel";

    // A second click closes it.
    panel = openByClick();
    ASSERT_TRUE(panel) << "the panel did not open again: " << program.log();
    EXPECT_EQ(panel->width, panelWidth);
    ASSERT_TRUE(clickIcon());
    EXPECT_TRUE(waitUntilGone(launch, isPanel)) << "a second click did not close the panel; " << describeLaunch(launch);

    // Another window taking the focus closes it: here the tray's own strip.
    panel = openByClick();
    ASSERT_TRUE(panel) << "the panel did not open a third time: " << describeLaunch(launch) << program.log();
    const auto strip = viewable(launch, "trayer");
    ASSERT_FALSE(strip.empty());
    ASSERT_TRUE(runXdotool(launch, {"windowfocus", strip.front().id}));
    EXPECT_TRUE(waitUntilGone(launch, isPanel)) << "losing the focus did not close the panel";

    EXPECT_TRUE(program.stop()) << program.log();
}

TEST(RealTray, WithoutATrayTheWindowMenuOpensThePanelAtTheTopTrailingCorner) {
    if (!toolsPresent()) {
        GTEST_SKIP() << "Xvfb, xwininfo and xdotool are needed (scripts/bootstrap --tests installs them)";
    }
    duruzivoza::test::TemporaryFolder folder;
    prepareHome(folder);
    XServer server(folder);
    ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");
    Launch launch{folder, server.display};
    Program program{launch};
    program.pid = launch.start();
    ASSERT_GT(program.pid, 0);
    const auto main = waitForWindow(launch, [](const Window& w) { return w.width > panelWidth; });
    ASSERT_TRUE(main) << "the main window did not map: " << program.log();

    // The menu bar runs along the main window's top: a click on its first
    // title ("File") opens that menu; four steps right reach "Window",
    // opened with its first item ("Main Window") current; the next is the
    // panel. The keys queue behind the open menu and are read in order.
    ASSERT_TRUE(runXdotool(launch, {"mousemove", "--window", main->id, "15", "10", "click", "1"}));
    const auto menu = waitForWindow(launch, [&](const Window& w) { return w.id != main->id; });
    ASSERT_TRUE(menu) << "the File menu did not open";
    ASSERT_TRUE(runXdotool(launch, {"key", "Right", "Right", "Right", "Right", "Down", "Return"}));

    const auto panel = waitForWindow(launch, isPanel);
    ASSERT_TRUE(panel) << "the Window menu item did not open the panel: " << program.log();
    EXPECT_EQ(panel->x + panel->width, 1280) << "at the trailing edge";
    EXPECT_EQ(panel->y, 0) << "at the top";
    EXPECT_TRUE(waitForFocus(launch, panel->id));
    ASSERT_TRUE(runXdotool(launch, {"key", "Escape"}));
    EXPECT_TRUE(waitUntilGone(launch, isPanel)) << "Escape did not close the panel";

    EXPECT_TRUE(program.stop()) << program.log();
}
