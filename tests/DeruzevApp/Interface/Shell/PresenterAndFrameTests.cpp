#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Shell/WindowFrameAutosave.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace deruzev;

TEST(MainWindowPresenter, WithoutAnOpenerActivatesLogsOnceAPerCallAndAnswersFalse) {
    duruzivoza::test::LogCapture log;
    MainWindowPresenter presenter;
    EXPECT_EQ(presenter.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(presenter.show());
    EXPECT_FALSE(presenter.show());
    EXPECT_EQ(presenter.activationPolicy(), ActivationPolicy::regular) << "activated all the same";
    const auto lines = log.entries("app");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.message, "the main window scene never installed an opener");
        EXPECT_EQ(line.level, duruzivoza::LogLevel::error);
    }
}

TEST(MainWindowPresenter, ActivatesBeforeOpeningTheMainScene) {
    std::vector<std::string> calls;
    MainWindowPresenter presenter([&] { calls.push_back("activate"); });
    presenter.installOpener([&](const std::string& id) { calls.push_back("open " + id); });
    EXPECT_TRUE(presenter.show());
    // A later installation replaces the opener.
    presenter.installOpener([&](const std::string& id) { calls.push_back("other " + id); });
    EXPECT_TRUE(presenter.show());
    EXPECT_EQ(calls, (std::vector<std::string>{"activate", "open deruzev.main", "activate", "other deruzev.main"}));
}

TEST(WindowFrameAutosave, PullsAFrameBackOntoAScreen) {
    const QVector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"on the first screen", QRect(100, 100, 980, 680), QRect(100, 100, 980, 680)},
        {"on the second screen", QRect(2000, 50, 900, 620), QRect(2000, 50, 900, 620)},
        {"hanging off the right", QRect(2900, 100, 900, 620), QRect(2300, 100, 900, 620)},
        {"on a screen that is gone", QRect(5000, 3000, 980, 680), QRect(940, 400, 980, 680)},
        {"above the top", QRect(100, -500, 980, 680), QRect(100, 0, 980, 680)},
        {"larger than any screen", QRect(-50, -50, 4000, 3000), QRect(0, 0, 1920, 1080)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowFrameAutosave::pulledOntoScreens(c.frame, screens), c.expected) << c.name;
    }
    EXPECT_EQ(WindowFrameAutosave::pulledOntoScreens(QRect(1, 2, 3, 4), {}), QRect(1, 2, 3, 4));
}

TEST(WindowFrameAutosave, SavesMovesOnceAndRestoresAtEveryOpening) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    {
        QWidget window;
        window.resize(600, 400);
        auto* autosave = new WindowFrameAutosave(window, "deruzev.main", defaults);
        window.show();
        window.move(40, 50);
        window.resize(700, 500);
        ASSERT_TRUE(test::runUntil([&] { return autosave->hasPendingSave(); }));
        EXPECT_FALSE(defaults.contains("deruzev.main")) << "coalesced, not written at each event";
        window.close();
        EXPECT_FALSE(autosave->hasPendingSave()) << "closing writes what is pending";
        EXPECT_EQ(autosave->savedFrame(), QRect(window.geometry().topLeft(), QSize(700, 500)));

        // Opened again, the saved frame comes back.
        const QPoint placed = window.pos();
        window.resize(300, 300);
        window.show();
        EXPECT_EQ(window.size(), QSize(700, 500));
        EXPECT_EQ(window.pos(), placed);
    }
    // And in a new window (the next launch).
    QWidget next;
    auto* autosave = new WindowFrameAutosave(next, "deruzev.main", defaults);
    next.show();
    EXPECT_EQ(next.size(), QSize(700, 500));
    (void)autosave;
}

TEST(WindowFrameAutosave, IgnoresAFrameStoredInAnotherShape) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    QWidget window;
    WindowFrameAutosave autosave(window, "deruzev.main", defaults);
    for (const QVariant& stored : {QVariant("100 100 980 680"), QVariant(QVariantList{1, 2, 3}),
                                   QVariant(QVariantList{1, 2, 0, 5}), QVariant(QVariantList{"a", 2, 3, 4})}) {
        defaults.set("deruzev.main", stored);
        EXPECT_EQ(autosave.savedFrame(), std::nullopt) << stored.toString().toStdString();
    }
}

// The window system draws a frame around the window (the offscreen platform a
// two-point one): the saved rectangle is the window's own, and a relaunch
// puts it back exactly there, launch after launch, without drifting by the
// frame's size.
TEST(WindowFrameAutosave, ARelaunchRestoresExactlyTheSavedFrame) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    // Wholly on the test screen, so nothing pulls it back.
    const QRect chosen(60, 70, 420, 300);
    {
        QWidget window;
        auto* autosave = new WindowFrameAutosave(window, "deruzev.main", defaults);
        window.show();
        window.setGeometry(chosen);
        ASSERT_TRUE(test::runUntil([&] { return autosave->hasPendingSave(); }));
        ASSERT_NE(window.frameGeometry(), window.geometry()) << "the platform draws a frame";
        window.close();
        EXPECT_EQ(autosave->savedFrame(), chosen);
    }
    for (int launch = 0; launch < 3; ++launch) {
        QWidget window;
        auto* autosave = new WindowFrameAutosave(window, "deruzev.main", defaults);
        window.show();
        test::settle();
        EXPECT_EQ(window.geometry(), chosen) << "launch " << launch;
        window.move(window.pos()); // a move to where it is, as a window manager may report
        window.close();
        autosave->flush();
        EXPECT_EQ(autosave->savedFrame(), chosen) << "launch " << launch;
    }
}
