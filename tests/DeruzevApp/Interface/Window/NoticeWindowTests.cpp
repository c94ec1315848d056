#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Window/AppScenes.h"
#include "Store/Shell/NoticeResponder.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;

// A click on a notice brings the main window back after it was closed, at
// the place the notice points to.
TEST(NoticeResponder, AClickShowsTheClosedMainWindowWhereTheNoticePoints) {
    AppFixture fixture;
    auto app = fixture.make();
    AppShell shell(*app, liveScene(), AppShell::Options{true, [] {}, {}});
    shell.start(true);
    ASSERT_TRUE(runUntil([&] { return shell.mainWindow().isVisible(); }));
    shell.mainWindow().close();
    ASSERT_TRUE(runUntil([&] { return !shell.mainWindow().isVisible(); }));
    bool done = false;
    app->noticeResponder().receive(NoticeResponder::clickAction, QVariantMap{{"kind", "disk"}}, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done && shell.mainWindow().isVisible(); }));
    EXPECT_EQ(app->windowState().sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
}
