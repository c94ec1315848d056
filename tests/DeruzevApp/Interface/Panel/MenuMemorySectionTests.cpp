#include "DeruzevApp/Interface/PanelFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Memory/PurgeMemoryButton.h"
#include "Interface/Panel/MenuHolderList.h"
#include "Interface/Panel/MenuMemorySection.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/MemoryControls.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;
using duruzivoza::L;

namespace {

// The section in a window of its own; its end controls confirm on the
// second press whenever it comes.
struct ShownSection {
    PanelHolders holders;
    QWidget window;
    MenuMemorySection* section;
    int reads = 0;
    int landed = 0;

    explicit ShownSection(PanelFixture& f) {
        auto* layout = new QVBoxLayout(&window);
        section = new MenuMemorySection(*f.store, f.clock, holders, f.timers, 0ms);
        layout->addWidget(section);
        window.resize(330, 400);
        QObject::connect(section, &MenuMemorySection::holdersRead, [this](bool wasLanded) {
            ++reads;
            landed += wasLanded ? 1 : 0;
        });
    }
    MenuHolderList& list() { return *section->holderList(); }
    bool showAndRead() {
        const int before = reads;
        window.show();
        return runUntil([&] { return reads > before; });
    }
};

std::vector<duruzivoza::RunningProcess> machine() {
    return {
        process(PanelFixture::ownPID, "/usr/bin/deruzev", 9'000'000), // this application: never listed
        process(10, "/usr/bin/builder", 5'000'000),
        process(11, "/opt/Editor.app/Contents/MacOS/editor", 2'000'000),
        process(12, "/opt/Editor.app/Contents/MacOS/helper", 1'500'000),
        process(13, "/usr/bin/locked", 1'000'000, false),
        process(14, "/usr/bin/small", 10),
    };
}

} // namespace

TEST(MenuMemorySection, ListsTheThreeHeaviestHoldersWithoutThisApplication) {
    PanelFixture f;
    f.setProcesses(machine());
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    auto& list = shown.list();
    ASSERT_EQ(list.rowCount(), 3u);
    EXPECT_EQ(list.nameText(0), QStringLiteral("builder"));
    EXPECT_EQ(list.nameText(1), QStringLiteral("Editor"));
    EXPECT_EQ(list.nameText(2), QStringLiteral("locked"));
    EXPECT_EQ(list.sizeText(1), qtText(duruzivoza::ByteCountText::numericFile(3'500'000)));
    // A process count from two processes up.
    EXPECT_FALSE(list.countText(0));
    EXPECT_EQ(list.countText(1), qtText(L("memory.holder.count", 2LL)));
    EXPECT_FALSE(list.showsIcon(0));
    EXPECT_TRUE(list.showsIcon(1));
    // The end control: only where every process can be signalled, named
    // after the holder, quitting an application and ending a process family.
    EXPECT_TRUE(list.canEnd(0));
    EXPECT_FALSE(list.canEnd(2));
    EXPECT_TRUE(list.endRect(2).isEmpty());
    EXPECT_EQ(list.endHelp(0), qtText(L("menu.memory.end", std::string("builder"))));
    EXPECT_EQ(list.endHelp(1), qtText(L("memory.holder.quit", std::string("Editor"))));
    EXPECT_EQ(shown.holders.holders().size(), 3u);
}

TEST(MenuMemorySection, EachShowingReadsOnceAndBringsTheHelpersStateUpToDate) {
    PanelFixture f;
    f.setProcesses(machine());
    f.helper->stateAnswer = FakePrivilegedHelper::State::needsApproval;
    ShownSection shown(f);
    EXPECT_EQ(*f.processReads, 0);
    ASSERT_TRUE(shown.showAndRead());
    EXPECT_EQ(*f.processReads, 1);
    EXPECT_EQ(f.store->memory().helperState(), FakePrivilegedHelper::State::needsApproval);

    // Approved meanwhile: the next showing brings the state up to date.
    f.helper->stateAnswer = FakePrivilegedHelper::State::ready;
    shown.window.hide();
    EXPECT_EQ(f.store->memory().helperState(), FakePrivilegedHelper::State::needsApproval);
    ASSERT_TRUE(shown.showAndRead());
    EXPECT_EQ(*f.processReads, 2);
    EXPECT_EQ(f.store->memory().helperState(), FakePrivilegedHelper::State::ready);
}

TEST(MenuMemorySection, AReadLandsOnlyWhileTheSectionIsShown) {
    PanelFixture f;
    f.setProcesses(machine());
    ShownSection shown(f);
    shown.window.show();
    shown.window.hide();
    ASSERT_TRUE(runUntil([&] { return shown.reads == 1; }));
    EXPECT_EQ(shown.landed, 0);
    EXPECT_TRUE(shown.holders.holders().empty());
}

TEST(MenuMemorySection, AnUnreadableProcessTableEmptiesTheListAndShowsWhy) {
    PanelFixture f;
    f.setProcesses(machine());
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    ASSERT_EQ(shown.list().rowCount(), 3u);
    shown.window.hide();
    *f.processesFail = true;
    ASSERT_TRUE(shown.showAndRead());
    EXPECT_EQ(shown.list().rowCount(), 0u);
    EXPECT_EQ(shown.section->processErrorText(), QStringLiteral("process table unreadable"));
    // The heading and the purge controls remain.
    EXPECT_TRUE(shown.section->purgeButton()->isVisible());
    EXPECT_TRUE(shown.section->purgeButton()->fillsWidth());
}

TEST(MenuMemorySection, EndingAHolderTakesTwoPressesThenReadsTheListAgain) {
    PanelFixture f;
    f.setProcesses(machine());
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    auto& list = shown.list();
    list.pressEnd(0);
    EXPECT_TRUE(list.isArmed(0));
    EXPECT_TRUE(f.ended->empty());
    list.pressEnd(0);
    ASSERT_TRUE(runUntil([&] { return shown.reads == 2; }));
    EXPECT_EQ(*f.ended, std::vector<std::int32_t>{10});
    ASSERT_EQ(list.rowCount(), 3u);
    EXPECT_EQ(list.nameText(0), QStringLiteral("Editor"));
    EXPECT_EQ(list.nameText(2), QStringLiteral("small"));

    // An application is quit; the list is read again.
    list.pressEnd(0);
    list.pressEnd(0);
    ASSERT_TRUE(runUntil([&] { return shown.reads == 3; }));
    EXPECT_EQ(list.nameText(0), QStringLiteral("locked"));
}

TEST(MenuMemorySection, NewUserListAsksBeforeEndingTheDesktopSessionFromThePanel) {
    PanelFixture f;
    auto processes = machine();
    processes.push_back(process(20, "/usr/bin/openbox", 8'000'000));
    f.setProcesses(processes);
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    auto& list = shown.list();
    ASSERT_EQ(list.nameText(0), QStringLiteral("openbox"));
    std::vector<QString> asked;
    std::function<void(bool)> answer;
    list.setAsker([&](QWidget*, const MemoryHolderRow& row, MemoryHolderRow::Control, std::function<void(bool)> reply) {
        asked.push_back(row.consequenceText().value_or(QString()));
        answer = std::move(reply);
    });
    list.pressEnd(0);
    list.pressEnd(0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(),
              QString::fromStdString(duruzivoza::L("memory.session.window_manager", std::string("openbox"))));
    EXPECT_TRUE(f.ended->empty()) << "nothing ends before the answer";
    answer(false);
    settle();
    EXPECT_TRUE(f.ended->empty());
    list.pressEnd(0);
    list.pressEnd(0);
    ASSERT_EQ(asked.size(), 2u);
    answer(true);
    ASSERT_TRUE(runUntil([&] { return !f.ended->empty(); }));
    EXPECT_EQ(*f.ended, std::vector<std::int32_t>{20});
}

TEST(MenuMemorySection, AnArmedEndControlDisarmsAfterThreeSecondsAndWhenHidden) {
    PanelFixture f;
    f.setProcesses(machine());
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    auto& list = shown.list();
    list.pressEnd(0);
    f.timers.advanceTo(2999ms);
    EXPECT_TRUE(list.isArmed(0));
    f.timers.advanceTo(3000ms);
    EXPECT_FALSE(list.isArmed(0));
    list.pressEnd(0);
    shown.window.hide();
    EXPECT_FALSE(list.isArmed(0));
    EXPECT_TRUE(f.ended->empty());
}

TEST(MenuMemorySection, TheSwapLineShowsOnlyAMeasuredSwapOfOneByteOrMore) {
    struct Case {
        const char* name;
        std::int64_t swap;
        bool fails;
        bool sampled;
        QString text;
    };
    const Case cases[] = {
        {"pending", 5000, false, false, {}},
        {"no swap", 0, false, true, {}},
        {"one byte", 1, false, true, qtText(L("memory.swap.title", duruzivoza::ByteCountText::numericFile(1)))},
        {"unreadable", 5000, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        f.sources->swapUsed = c.swap;
        f.sources->memoryFails = c.fails;
        ShownSection shown(f);
        if (c.sampled) {
            f.clock.startWatching();
            settle();
        }
        EXPECT_EQ(shown.section->swapText(), c.text);
        if (c.sampled) {
            f.clock.stopWatching();
        }
    }
}

TEST(MenuMemorySection, OutsideNamesAreShownWithVisibleEscapes) {
    PanelFixture f;
    f.setProcesses({process(20, "/usr/bin/evil\u202Egnp.exe", 1000)});
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    ASSERT_EQ(shown.list().rowCount(), 1u);
    EXPECT_FALSE(shown.list().nameText(0).contains(QChar(0x202E)));
    EXPECT_FALSE(shown.list().endHelp(0).contains(QChar(0x202E)));
}

TEST(MenuMemorySection, TabReachesTheEndControlsAndSpacePressesOne) {
    PanelFixture f;
    f.setProcesses(machine());
    ShownSection shown(f);
    ASSERT_TRUE(shown.showAndRead());
    QApplication::setActiveWindow(&shown.window);
    auto& list = shown.list();
    list.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list.hasFocus());
    EXPECT_EQ(list.focusedRow(), 0u);
    EXPECT_EQ(list.accessibleName(), list.endHelp(0));
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_EQ(list.focusedRow(), 1u);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_TRUE(list.isArmed(1));
    // The third holder cannot be ended: Tab leaves the list.
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_FALSE(list.hasFocus());
}
