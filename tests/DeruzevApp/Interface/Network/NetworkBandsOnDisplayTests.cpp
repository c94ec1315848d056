// The flow bands' frame timer in a real window on a private X server: it
// stops while the window is minimised or hidden and runs again once it is
// shown; without bands it never runs. The test program runs itself again on
// the server (its entry sets the offscreen platform, which the "-platform"
// argument overrides); the frames
// run on a fake clock, the window and its exposure are real.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/RealDisplay.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Network/NetworkFlowBandsView.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace deruzev;
using namespace deruzev::test;
using namespace deruzev::test::display;
using namespace std::chrono_literals;

namespace {

constexpr const char* childMarker = "DERUZEV_BANDS_ON_DISPLAY";
constexpr const char* childRan = "bands-on-display: the checks ran on ";

NetworkFlowBands oneBand(bool withBand) {
    NetworkFlowBands made;
    if (withBand) {
        NetworkFlowFrame::Band band;
        band.key = "a|X";
        band.thickness = 40;
        band.swell = 2;
        band.pulse = 0.2f;
        made.frame.bands = {band};
        made.arrangement = {"a", "|", "X"};
    } else {
        made.arrangement = {"|"};
    }
    made.width = 900;
    made.chartWidth = 900;
    return made;
}

} // namespace

// Run only by the test below, on the X server it started.
TEST(NetworkBandsOnDisplay, ChildChecksOnTheServer) {
    if (std::getenv(childMarker) == nullptr) {
        GTEST_SKIP() << "runs only inside NetworkBandsOnDisplay.FrameTimerFollowsTheRealWindow";
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FakeTimers timers;
    std::chrono::milliseconds at{0};
    const auto advance = [&](std::chrono::milliseconds by) {
        at += by;
        timers.advanceTo(at);
    };
    QWidget window;
    auto* view = new NetworkFlowBandsView(timers, &window);
    window.resize(900, 300);
    view->setGeometry(0, 0, 900, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Shown and exposed, but no bands: no frame, ever.
    view->apply(oneBand(false));
    settle();
    advance(1s);
    EXPECT_FALSE(view->isTicking());
    EXPECT_EQ(view->framesTicked(), 0);

    view->apply(oneBand(true));
    ASSERT_TRUE(runUntil([&] { return view->isTicking(); }));
    advance(330ms);
    EXPECT_EQ(view->framesTicked(), 10);

    // Minimised: the frames stop, and no time passing brings one.
    window.showMinimized();
    ASSERT_TRUE(runUntil([&] { return !view->isTicking(); }));
    int frames = view->framesTicked();
    advance(1s);
    EXPECT_EQ(view->framesTicked(), frames);

    window.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(runUntil([&] { return view->isTicking(); }));
    advance(100ms);
    EXPECT_GT(view->framesTicked(), frames);

    // Hidden (unmapped): stopped; shown again: running.
    window.hide();
    ASSERT_TRUE(runUntil([&] { return !view->isTicking(); }));
    frames = view->framesTicked();
    advance(1s);
    EXPECT_EQ(view->framesTicked(), frames);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(runUntil([&] { return view->isTicking(); }));

    // The bands gone and faded out: the frames stop.
    view->apply(oneBand(false));
    advance(3s);
    EXPECT_FALSE(view->isTicking());
    std::printf("%s%s\n", childRan, qPrintable(QGuiApplication::platformName()));
}

TEST(NetworkBandsOnDisplay, FrameTimerFollowsTheRealWindow) {
    if (std::getenv(childMarker) != nullptr) {
        GTEST_SKIP() << "the child runs only its checks";
    }
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xwininfo", X_OK) != 0) {
        GTEST_SKIP() << "Xvfb and xwininfo are needed (scripts/bootstrap --tests installs them)";
    }
    duruzivoza::test::TemporaryFolder folder;
    ::mkdir((folder / "runtime").c_str(), 0700);
    XServer server(folder);
    ASSERT_FALSE(server.display.empty()) << readFile(folder / "xvfb.log");

    // The child runs the one test it is named, whichever shard of the suite
    // this process is.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view line(*entry);
        if (line.starts_with("DISPLAY=") || line.starts_with("QT_QPA_PLATFORM=") ||
            line.starts_with("XDG_RUNTIME_DIR=") || line.starts_with("WAYLAND_DISPLAY=") ||
            line.starts_with("GTEST_SHARD_INDEX=") || line.starts_with("GTEST_TOTAL_SHARDS=")) {
            continue;
        }
        environment.push_back(forXClient(std::string(line)));
    }
    // Each entry built by appending: gcc 12 misreads the concatenation as out
    // of bounds when the headers come precompiled.
    auto entry = [&environment](std::string_view name, const std::string& value) {
        std::string made(name);
        made.append("=").append(value);
        environment.push_back(std::move(made));
    };
    entry("DISPLAY", server.display);
    entry("QT_QPA_PLATFORM", "xcb");
    entry("XDG_RUNTIME_DIR", (folder / "runtime").string());
    entry(childMarker, "1");
    const auto output = folder / "child.log";
    const pid_t child = spawn({"/proc/self/exe", "--gtest_filter=NetworkBandsOnDisplay.ChildChecksOnTheServer",
                               "--gtest_color=no", "-platform", "xcb"},
                              environment, output);
    ASSERT_GT(child, 0);
    const auto exit = waitFor(child, std::chrono::seconds(60));
    if (!exit) {
        endChild(child);
    }
    ASSERT_TRUE(exit) << "the child did not end: " << readFile(output);
    const auto log = readFile(output);
    EXPECT_TRUE(exit->exited && exit->code == 0) << log;
    std::string ranOnX(childRan);
    ranOnX.append("xcb");
    EXPECT_NE(log.find(ranOnX), std::string::npos) << log;
}
