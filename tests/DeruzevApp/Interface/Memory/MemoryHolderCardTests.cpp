#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Memory/MemoryHolderCard.h"
#include "Interface/Memory/MemoryHolderRow.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <future>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::MemoryHolder;
using duruzivoza::RunningProcess;
using Control = MemoryHolderRow::Control;
using std::chrono::milliseconds;

namespace {

RunningProcess holderProcess(std::int32_t pid, std::int64_t footprint, bool canSignal = true) {
    RunningProcess made;
    made.pid = pid;
    made.name = "program";
    made.footprintBytes = footprint;
    made.startTime = 100 + static_cast<std::uint64_t>(pid);
    made.canSignal = canSignal;
    return made;
}

MemoryHolder holder(std::string id, std::int64_t footprint, std::optional<std::string> bundle = std::nullopt,
                    int processes = 1, bool canSignal = true) {
    MemoryHolder made;
    made.id = std::move(id);
    made.name = "Name of " + made.id;
    made.bundlePath = std::move(bundle);
    for (int index = 0; index < processes; ++index) {
        made.processes.push_back(holderProcess(1000 + index, index == 0 ? footprint : 0, canSignal));
    }
    return made;
}

// A store whose quits wait until the test lets them go, and whose ends record.
struct RecordingStore {
    std::mutex mutex;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    std::vector<std::string> quit;
    std::vector<std::int32_t> ended;
    std::vector<std::string> started;
    CleanerStore store{partsFor(*this)};

    ~RecordingStore() { letGo(); }
    void letGo() {
        try {
            release.set_value();
        } catch (const std::future_error&) {
        }
    }
    static CleanerStore::Parts partsFor(RecordingStore& self) {
        auto parts = quietParts({});
        parts.quitApplication = [&self](const std::filesystem::path& bundle, bool, std::stop_token) {
            self.released.wait();
            std::lock_guard lock(self.mutex);
            self.quit.push_back(bundle.string());
            return ApplicationQuitter::Outcome::quit();
        };
        parts.terminate = [&self](std::int32_t pid, std::uint64_t) { self.ended.push_back(pid); };
        parts.startProgram = [&self](const std::string& program) {
            self.started.push_back(program);
            return true;
        };
        return parts;
    }
};

struct ShownCard {
    RecordingStore recording;
    FakeTimers timers;
    int endedCalls = 0;
    std::unique_ptr<MemoryHolderCard> card;

    explicit ShownCard(std::vector<MemoryHolder> holders) {
        card = std::make_unique<MemoryHolderCard>(
            recording.store, [this] { ++endedCalls; }, timers, milliseconds(400));
        card->resize(760, 300);
        card->setHolders(std::move(holders));
        card->show();
        settle();
        // The pointer starts away from the list (a window system may report
        // it over a window that appears under it).
        QEvent away(QEvent::Leave);
        QApplication::sendEvent(card.get(), &away);
    }
    void click(std::size_t row, Control control) {
        const QRect rect = card->controlRect(row, control);
        ASSERT_FALSE(rect.isNull());
        clickAt(card.get(), rect.center());
    }
};

} // namespace

TEST(MemoryHolderRow, TintFollowsTheShareWithStrictBounds) {
    struct Case {
        double share;
        const AppearanceColor& tint;
    };
    const Case cases[] = {
        {0.25, Brand::neutralTint()}, {0.26, Brand::labelAmber()}, {0.5, Brand::labelAmber()}, {0.51, Brand::accent()}};
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryHolderRow(holder("a", 10), c.share).tint().current(), c.tint.current()) << c.share;
    }
}

// A process's name keeps its own order in a right-to-left row ("clang++",
// not "++clang"), however far it is cut, and shows a direction override as
// an escape rather than obeying it.
TEST(MemoryHolderRow, NewUserAProcessNameIsIsolatedWhetherWholeOrCut) {
    struct Case {
        std::string name;
        double room;
    };
    for (const auto& c : {Case{"clang++", 400}, Case{"a-very-long-process-name-from-a-build-tool++", 60},
                          Case{"evil\u202Eexe.txt", 400}}) {
        auto made = holder("pid:1", 10);
        made.name = c.name;
        const QString shown = MemoryHolderRow(made, 1).shownName(c.room);
        EXPECT_TRUE(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069))) << c.name;
        EXPECT_EQ(shown.count(QChar(0x2068)), 1) << c.name;
        EXPECT_FALSE(shown.contains(QChar(0x202E))) << c.name;
    }
    auto whole = holder("pid:1", 10);
    whole.name = "clang++";
    EXPECT_EQ(MemoryHolderRow(whole, 1).shownName(400), QChar(0x2068) + QStringLiteral("clang++") + QChar(0x2069));
}

TEST(MemoryHolderRow, ControlsFollowTheBundleAndWhetherEveryProcessCanBeSignalled) {
    EXPECT_EQ(MemoryHolderRow(holder("app", 10, "/opt/App.app"), 1).controls(),
              (std::vector<Control>{Control::restart, Control::quit}));
    EXPECT_EQ(MemoryHolderRow(holder("pid:1", 10), 1).controls(), std::vector<Control>{Control::end});
    EXPECT_TRUE(MemoryHolderRow(holder("locked", 10, "/opt/App.app", 2, false), 1).controls().empty());
    EXPECT_TRUE(MemoryHolderRow(holder("app", 10, "/opt/App.app"), 1).showsIcon());
    EXPECT_FALSE(MemoryHolderRow(holder("pid:1", 10), 1).showsIcon());
}

TEST(MemoryHolderRow, ALinuxApplicationWithoutAWindowToAskSaysItIsEndedAndWhatIsLost) {
    auto asked = holder("/home/u/.local/share/applications/notes.desktop", 10,
                        "/home/u/.local/share/applications/notes.desktop");
    asked.name = "Notes";
    auto ended = asked;
    ended.windowsCanBeAsked = false;
    const MemoryHolderRow quits(asked, 1);
    const MemoryHolderRow ends(ended, 1);
    EXPECT_EQ(ends.controls(), quits.controls());
    EXPECT_EQ(quits.controlText(Control::quit), qL("memory.holder.quit.label"));
    EXPECT_EQ(quits.helpText(Control::quit).toStdString(), duruzivoza::L("memory.holder.quit", std::string("Notes")));
    EXPECT_EQ(ends.controlText(Control::quit), qL("process.end"));
    EXPECT_EQ(ends.armedText(Control::quit), qL("process.end.confirm"));
    EXPECT_EQ(ends.helpText(Control::quit).toStdString(),
              duruzivoza::L("memory.holder.end.help", std::string("Notes")));
    EXPECT_EQ(ends.helpText(Control::restart).toStdString(),
              duruzivoza::L("memory.holder.restart.end.help", std::string("Notes")));
}

TEST(MemoryHolderRow, CountFromTwoProcessesAndZeroBytesInDigits) {
    EXPECT_EQ(MemoryHolderRow(holder("one", 10), 1).countText(), std::nullopt);
    EXPECT_EQ(MemoryHolderRow(holder("two", 10, std::nullopt, 2), 1).countText(),
              QString::fromStdString(duruzivoza::L("memory.holder.count", std::int64_t{2})));
    const QString zero = MemoryHolderRow(holder("zero", 0), 0).footprintText();
    EXPECT_TRUE(zero.startsWith('0')) << zero.toStdString();
}

TEST(MemoryHolderRow, SharesAreRelativeToTheHeaviest) {
    const std::vector<MemoryHolder> holders{holder("a", 4'000'000'000), holder("b", 1'000'000'000)};
    EXPECT_DOUBLE_EQ(MemoryHolderRow::share(holders[0], holders), 1.0);
    EXPECT_DOUBLE_EQ(MemoryHolderRow::share(holders[1], holders), 0.25);
    EXPECT_DOUBLE_EQ(MemoryHolderRow::share(holders[0], {holder("z", 0)}), 0.0);
    EXPECT_DOUBLE_EQ(MemoryHolderRow::share(holders[0], {}), 0.0);
}

TEST(MemoryHolderCard, MetersLineUpWhicheverControlsARowHas) {
    // Restart and quit, end alone, and none (a process that can't be signalled).
    ShownCard shown(
        {holder("app", 900, "/opt/App.app"), holder("pid:1", 500), holder("locked", 300, std::nullopt, 1, false)});
    const double width = shown.card->rowRect(0).width();
    const QRectF meter = shown.card->row(0).meterRect(width);
    for (std::size_t index = 1; index < 3; ++index) {
        EXPECT_EQ(shown.card->row(index).meterRect(width), meter) << index;
    }
    // The controls themselves keep to the trailing edge.
    EXPECT_EQ(shown.card->controlRect(0, Control::quit).right(), shown.card->controlRect(1, Control::end).right());
    // A row shown alone keeps no room for controls it doesn't have.
    const MemoryHolderRow alone(holder("locked", 300, std::nullopt, 1, false), 1);
    EXPECT_GT(alone.meterRect(width).left(), meter.left());
}

TEST(MemoryHolderCard, APressOnlyArmsAQuickSecondPressDoesNothingAndItDisarmsAfterThreeSeconds) {
    ShownCard shown({holder("pid:1", 500)});
    shown.click(0, Control::end);
    EXPECT_TRUE(shown.card->row(0).isArmed(Control::end));
    EXPECT_EQ(shown.card->row(0).controlText(Control::end), qL("process.end.confirm"));
    shown.timers.advanceTo(milliseconds(200));
    shown.click(0, Control::end);
    EXPECT_TRUE(shown.recording.ended.empty());
    shown.timers.advanceTo(milliseconds(3199));
    EXPECT_TRUE(shown.card->row(0).isArmed(Control::end));
    shown.timers.advanceTo(milliseconds(3200));
    EXPECT_FALSE(shown.card->row(0).isArmed(Control::end));
    EXPECT_EQ(shown.endedCalls, 0);
    // Armed again and confirmed after the interval: the holder's processes end.
    shown.click(0, Control::end);
    shown.timers.advanceTo(milliseconds(3700));
    shown.click(0, Control::end);
    EXPECT_EQ(shown.recording.ended, std::vector<std::int32_t>{1000});
    EXPECT_EQ(shown.endedCalls, 1);
}

TEST(MemoryHolderCard, WhileAQuitRunsBothControlsAreDisabledThenOnEndedOnce) {
    ShownCard shown({holder("/opt/App.app", 900, "/opt/App.app"), holder("pid:7", 100)});
    shown.click(0, Control::restart);
    shown.timers.advanceTo(milliseconds(500));
    shown.click(0, Control::restart);
    EXPECT_TRUE(shown.card->isEnding("/opt/App.app"));
    EXPECT_FALSE(shown.card->row(0).isEnabled());
    // Neither control takes a press meanwhile; the other row is untouched.
    shown.click(0, Control::quit);
    EXPECT_FALSE(shown.card->row(0).isArmed(Control::quit));
    EXPECT_TRUE(shown.card->row(1).isEnabled());
    settle();
    EXPECT_EQ(shown.endedCalls, 0);
    shown.recording.letGo();
    ASSERT_TRUE(runUntil([&] { return shown.endedCalls > 0; }));
    settle();
    EXPECT_EQ(shown.endedCalls, 1);
    EXPECT_FALSE(shown.card->isEnding("/opt/App.app"));
    EXPECT_TRUE(shown.card->row(0).isEnabled());
    std::lock_guard lock(shown.recording.mutex);
    EXPECT_EQ(shown.recording.quit, std::vector<std::string>{"/opt/App.app"});
}

TEST(MemoryHolderCard, ADestroyedCardGetsNothingWhenTheQuitFinishes) {
    auto shown = std::make_unique<ShownCard>(std::vector<MemoryHolder>{holder("/opt/App.app", 900, "/opt/App.app")});
    shown->click(0, Control::quit);
    shown->timers.advanceTo(milliseconds(500));
    shown->click(0, Control::quit);
    int* calls = &shown->endedCalls;
    shown->card.reset();
    shown->recording.letGo();
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(shown->recording.mutex);
        return !shown->recording.quit.empty();
    }));
    settle();
    EXPECT_EQ(*calls, 0);
}

TEST(MemoryHolderCard, HelpIsTheControlsPlainTextAndTheContextMenuPressesTheSameWay) {
    ShownCard shown({holder("pid:1", 500)});
    const QRect end = shown.card->controlRect(0, Control::end);
    EXPECT_EQ(shown.card->helpAt(end.center()),
              QString::fromStdString(duruzivoza::L("menu.memory.end", std::string("Name of pid:1"))));
    shown.card->setCurrentRow(0);
    EXPECT_TRUE(shown.card->accessibleDescription().contains(QStringLiteral("Name of pid:1")));
    // Return presses the current row's first control: the same two presses.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(shown.card.get(), &enter);
    EXPECT_TRUE(shown.card->row(0).isArmed(Control::end));
    EXPECT_TRUE(shown.recording.ended.empty());
}

TEST(MemoryHolderCard, ReorderingSlidesRowsFromWhereTheyWere) {
    ShownCard shown({holder("a", 900), holder("b", 500)});
    const double bTop = shown.card->rowRect(1).top();
    shown.card->setHolders({holder("b", 1000), holder("a", 900)});
    EXPECT_TRUE(shown.card->isSliding());
    // At the start of the slide, b is still where it was.
    EXPECT_DOUBLE_EQ(shown.card->rowRect(0).top(), bTop);
}

namespace {

std::vector<std::string> shownIDs(const MemoryHolderCard& card) {
    std::vector<std::string> ids;
    for (const auto& shown : card.holders()) {
        ids.push_back(shown.id);
    }
    return ids;
}

void enter(QWidget* widget) {
    QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(MemoryHolderCard, NewUserListHoldsStillUnderThePointerAndWhileAControlIsArmed) {
    ShownCard shown({holder("a", 900), holder("b", 500), holder("c", 100)});
    const std::vector<std::string> before{"a", "b", "c"};

    // The pointer is over the list: a new order waits; the figures change in place.
    enter(shown.card.get());
    EXPECT_TRUE(shown.card->isHeld());
    shown.card->setHolders({holder("c", 2000), holder("a", 950), holder("d", 400)});
    EXPECT_EQ(shownIDs(*shown.card), before);
    EXPECT_EQ(shown.card->holders()[0].footprintBytes(), 950);
    EXPECT_EQ(shown.card->holders()[2].footprintBytes(), 2000);
    EXPECT_FALSE(shown.card->isSliding());
    EXPECT_TRUE(shown.card->hasWaitingList());
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_DOUBLE_EQ(shown.card->rowOpacity(index), 1.0);
    }
    // Let go: the list that waited is shown.
    leave(shown.card.get());
    EXPECT_FALSE(shown.card->isHeld());
    EXPECT_EQ(shownIDs(*shown.card), (std::vector<std::string>{"c", "a", "d"}));
    EXPECT_FALSE(shown.card->hasWaitingList());

    // An armed control holds the list too, until it disarms.
    ASSERT_TRUE(runUntil([&] { return !shown.card->isSliding(); }));
    shown.click(1, Control::end);
    EXPECT_TRUE(shown.card->isHeld());
    shown.card->setHolders({holder("d", 3000), holder("c", 2000), holder("a", 950)});
    EXPECT_EQ(shownIDs(*shown.card), (std::vector<std::string>{"c", "a", "d"}));
    EXPECT_TRUE(shown.card->row(1).isArmed(Control::end)) << "the armed control stays under the pointer";
    shown.timers.advanceTo(milliseconds(3200));
    EXPECT_FALSE(shown.card->isHeld());
    EXPECT_EQ(shownIDs(*shown.card), (std::vector<std::string>{"d", "c", "a"}));
}

TEST(MemoryHolderCard, NewUserListRowsNeverDrawOverEachOtherWhileMoving) {
    ShownCard shown({holder("a", 900), holder("b", 800), holder("c", 700), holder("d", 600)});
    shown.card->setHolders({holder("d", 2000), holder("e", 1500), holder("b", 800), holder("a", 100)});
    ASSERT_TRUE(shown.card->isSliding());
    int samples = 0;
    ASSERT_TRUE(runUntil([&] {
        std::vector<QRectF> drawn;
        for (std::size_t index = 0; index < shown.card->holders().size(); ++index) {
            if (shown.card->rowOpacity(index) > 0) {
                drawn.push_back(shown.card->rowRect(index));
            }
        }
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                EXPECT_FALSE(drawn[i].intersected(drawn[j]).height() > 0.5)
                    << "rows " << i << " and " << j << " overlap at a sample";
            }
        }
        ++samples;
        return !shown.card->isSliding();
    }));
    EXPECT_GT(samples, 1);
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_DOUBLE_EQ(shown.card->rowOpacity(index), 1.0);
    }
}

TEST(MemoryHolderCard, NewUserListMarksTheDesktopSessionAndAsksBeforeEndingIt) {
    auto panel = holder("pid:40", 500);
    panel.name = "xfce4-panel";
    panel.sessionRole = duruzivoza::DesktopSession::Role::panel;
    auto shell = holder("pid:41", 300);
    shell.name = "bash";
    shell.sessionRole = duruzivoza::DesktopSession::Role::ancestor;
    auto plain = holder("pid:42", 200);
    ShownCard shown({panel, shell, plain});

    EXPECT_EQ(shown.card->row(0).sessionText(), qL("memory.holder.session"));
    EXPECT_EQ(shown.card->row(1).sessionText(), qL("memory.holder.ancestor"));
    EXPECT_EQ(shown.card->row(2).sessionText(), std::nullopt);
    EXPECT_TRUE(shown.card->row(0).accessibleText().contains(qL("memory.holder.session")));
    EXPECT_EQ(shown.card->row(0).consequenceText(),
              QString::fromStdString(duruzivoza::L("memory.session.panel", std::string("xfce4-panel"))));
    EXPECT_EQ(shown.card->row(1).consequenceText(),
              QString::fromStdString(duruzivoza::L("memory.session.ancestor", std::string("bash"))));

    std::vector<QString> asked;
    std::function<void(bool)> pending;
    shown.card->setAsker([&](QWidget*, const MemoryHolderRow& row, Control, std::function<void(bool)> answer) {
        asked.push_back(row.consequenceText().value_or(QString()));
        pending = std::move(answer);
    });
    const auto confirm = [&](std::size_t row, std::chrono::milliseconds at) {
        shown.click(row, Control::end);
        shown.timers.advanceTo(at);
        shown.click(row, Control::end);
    };
    // Two presses on the panel ask, naming what goes; nothing ends yet and
    // the list holds still while the question is open.
    confirm(0, milliseconds(500));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), *shown.card->row(0).consequenceText());
    EXPECT_TRUE(shown.recording.ended.empty());
    EXPECT_TRUE(shown.card->isHeld());
    shown.card->setHolders({plain, shell, panel});
    EXPECT_EQ(shown.card->holders().front().id, "pid:40");
    // Kept running: nothing ends and the list moves on.
    pending(false);
    EXPECT_TRUE(shown.recording.ended.empty());
    EXPECT_EQ(shown.card->holders().front().id, "pid:42");
    // Asked again and answered yes: it ends.
    confirm(2, milliseconds(1500));
    ASSERT_EQ(asked.size(), 2u);
    pending(true);
    EXPECT_EQ(shown.recording.ended, std::vector<std::int32_t>{1000});
    // An ordinary program ends after its two presses, with no question.
    ASSERT_TRUE(runUntil([&] { return !shown.card->isSliding(); }));
    confirm(0, milliseconds(2500));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(shown.recording.ended.size(), 2u);
}
