#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Frame/FocusScrollView.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

using namespace deruzev;
using deruzev::test::runUntil;
using deruzev::test::settle;

namespace {

// A tall content with two module sections, the second holding a group card.
struct FocusFixture {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    WindowState windowState{defaults};
    std::unique_ptr<FocusScrollView> view;
    QWidget* caches = nullptr;
    QWidget* logs = nullptr;
    QWidget* logsGroup = nullptr;

    FocusFixture() { view = makeView(); }

    std::unique_ptr<FocusScrollView> makeView() {
        auto made = std::make_unique<FocusScrollView>(windowState);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto section = [&](const char* name, int height) {
            auto* label = new QLabel(QString::fromLatin1(name));
            label->setFixedHeight(height);
            layout->addWidget(label);
            return label;
        };
        section("intro", 300);
        caches = section("caches", 400);
        logs = section("logs", 300);
        logsGroup = section("logs group", 500);
        section("tail", 600);
        made->setContent(content);
        made->registerAnchor("caches", caches);
        made->registerAnchor("logs", logs);
        made->registerAnchor("logs/old", logsGroup);
        made->resize(400, 300);
        return made;
    }

    int topOf(QWidget* w) const { return w->mapTo(view->content(), QPoint(0, 0)).y(); }

    // Waits until the focus is consumed and the scroll has ended.
    bool consumed() {
        return runUntil([&] { return !windowState.focus() && !view->isScrolling(); });
    }
};

} // namespace

TEST(FocusScrollView, ScrollsToTheTargetOfTheFocusAndClearsIt) {
    FocusFixture f;
    f.view->show();
    settle();
    struct Case {
        ScreenFocus focus;
        std::string anchor;
        QWidget* FocusFixture::*target;
    };
    const Case cases[] = {
        {{"caches", std::nullopt}, "caches", &FocusFixture::caches},
        {{"logs", "old"}, "logs/old", &FocusFixture::logsGroup},
        {{"logs", std::nullopt}, "logs", &FocusFixture::logs},
        {{std::nullopt, std::nullopt}, "top", nullptr},
    };
    for (const auto& c : cases) {
        f.windowState.setFocus(c.focus);
        ASSERT_TRUE(f.consumed()) << c.anchor;
        EXPECT_EQ(f.view->lastAnchor(), c.anchor);
        EXPECT_TRUE(f.view->lastAnchorFound()) << c.anchor;
        const int expected = c.target ? f.topOf(f.*(c.target)) : 0;
        EXPECT_EQ(f.view->scrollTarget(), expected) << c.anchor;
        EXPECT_EQ(f.view->verticalScrollBar()->value(), expected) << c.anchor;
    }
}

TEST(FocusScrollView, AnAbsentTargetScrollsNothingAndIsCleared) {
    FocusFixture f;
    f.view->show();
    settle();
    f.windowState.setFocus(ScreenFocus{"caches", std::nullopt});
    ASSERT_TRUE(f.consumed());
    const int before = f.view->verticalScrollBar()->value();
    ASSERT_GT(before, 0);

    f.windowState.setFocus(ScreenFocus{"caches", "missing"});
    ASSERT_TRUE(f.consumed());
    EXPECT_EQ(f.view->lastAnchor(), "caches/missing");
    EXPECT_FALSE(f.view->lastAnchorFound());
    EXPECT_EQ(f.view->verticalScrollBar()->value(), before);
}

TEST(FocusScrollView, TheSameFocusAgainScrollsAgain) {
    FocusFixture f;
    f.view->show();
    settle();
    int consumedCount = 0;
    QObject::connect(f.view.get(), &FocusScrollView::focusConsumed, [&] { ++consumedCount; });
    const ScreenFocus focus{"logs", std::nullopt};
    f.windowState.setFocus(focus);
    ASSERT_TRUE(f.consumed());
    // The user scrolls away; the same target asked again brings it back.
    f.view->verticalScrollBar()->setValue(0);
    f.windowState.setFocus(focus);
    ASSERT_TRUE(f.consumed());
    EXPECT_EQ(consumedCount, 2);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), f.topOf(f.logs));
}

TEST(FocusScrollView, AFocusSetWhileHiddenWaitsForTheViewToShow) {
    FocusFixture f;
    f.windowState.setFocus(ScreenFocus{"logs", "old"});
    settle();
    EXPECT_TRUE(f.windowState.focus().has_value()) << "nobody on screen took it";
    f.view->show();
    ASSERT_TRUE(f.consumed());
    EXPECT_EQ(f.view->lastAnchor(), "logs/old");
    EXPECT_EQ(f.view->verticalScrollBar()->value(), f.topOf(f.logsGroup));
}

TEST(FocusScrollView, AReleasedViewNeverClearsTheFocus) {
    FocusFixture f;
    f.view->show();
    settle();
    // The focus is set, then the screen is replaced before the scroll runs.
    f.windowState.setFocus(ScreenFocus{"logs", std::nullopt});
    f.view->release();
    settle();
    EXPECT_TRUE(f.windowState.focus().has_value());
    EXPECT_EQ(f.view->lastAnchor(), "");
    // A new view takes it.
    auto next = f.makeView();
    next->show();
    ASSERT_TRUE(runUntil([&] { return !f.windowState.focus(); }));
    EXPECT_EQ(next->lastAnchor(), "logs");
}
