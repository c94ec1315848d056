#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Design/BlankLine.h"
#include "Interface/Design/Components.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Frame/ScanFeed.h"
#include "Interface/Frame/ScanPlaceholder.h"
#include "Interface/Motion/MotionPreference.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QUuid>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;

namespace {

QString feedIsolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

std::vector<CleanerStore::ScanFeedLine> feedLines(const std::vector<std::string>& subjects) {
    std::vector<CleanerStore::ScanFeedLine> lines;
    for (const auto& subject : subjects) {
        lines.push_back({QUuid::createUuid(), subject});
    }
    return lines;
}

} // namespace

TEST(ScanFeed, RowsShortenTheHomeOnlyAtAFolderBoundary) {
    struct Case {
        const char* subject;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/al", "~"},
        {"/home/al/", "~"},
        {"/home/al/Library/Caches", "~/Library/Caches"},
        {"/home/alice/x", "/home/alice/x"},
        {"/srv/data", "/srv/data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanFeed::rowText(c.subject, "/home/al"), feedIsolated(QString::fromUtf8(c.shown))) << c.subject;
    }
}

TEST(ScanFeed, LongSubjectsAreCutInTheMiddleInsideTheIsolates) {
    const std::string subject = "/home/al/" + std::string(200, 'a') + "/end.bin";
    ScanFeed feed(feedLines({subject, "/home/al"}), true, "/home/al", Timers::live());
    feed.resize(200, ScanFeed::slotHeight);
    const QStringList rows = feed.shownRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("\u2068~/aaa")));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("end.bin\u2069")));
    EXPECT_TRUE(rows[0].contains(QChar(0x2026)));
    EXPECT_EQ(rows[1], feedIsolated(QStringLiteral("~")));
}

TEST(ScanFeed, OlderRowsFade) {
    EXPECT_DOUBLE_EQ(ScanFeed::rowOpacity(0), 1.0);
    EXPECT_NEAR(ScanFeed::rowOpacity(1), 0.858, 0.001);
    EXPECT_NEAR(ScanFeed::rowOpacity(5), 0.29, 0.005);
    EXPECT_DOUBLE_EQ(ScanFeed::rowOpacity(20), 0.15);
}

TEST(ScanFeed, ClosingFadesOutButKeepsItsSpaceAndLeavesAccessibility) {
    MotionPreferenceScope motion(false);
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* feed = new ScanFeed(feedLines({"/a", "/b"}), true, "/home/al", Timers::live());
    column->addWidget(feed);
    column->addStretch(1);
    page.resize(300, 400);
    page.show();
    EXPECT_EQ(feed->height(), 96);
    auto* accessible = QAccessible::queryAccessibleInterface(feed);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->state().invisible);

    feed->setOpen(false);
    EXPECT_TRUE(feed->isHiddenFromAccessibility());
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_GT(feed->shownOpacity(), 0.5); // fading, not gone at once
    ASSERT_TRUE(runUntil([&] { return feed->shownOpacity() == 0; }));
    EXPECT_EQ(feed->height(), 96);
    EXPECT_TRUE(feed->isVisible());

    feed->setOpen(true);
    ASSERT_TRUE(runUntil([&] { return feed->shownOpacity() == 1; }));
    EXPECT_FALSE(accessible->state().invisible);
}

TEST(ScanPlaceholder, FacesFollowTheStore) {
    FrameFixture fixture;
    ScanPlaceholder placeholder(fixture.store, QStringLiteral("internaldrive"));
    EXPECT_EQ(placeholder.title(), qtText(L("ui.no_scan_yet")));
    EXPECT_EQ(placeholder.description(), qtText(L("ui.no_scan_yet.detail")));
    EXPECT_FALSE(placeholder.button()->isHidden());
    EXPECT_EQ(placeholder.button()->text(), qtText(L("ui.scan_now")));
    EXPECT_TRUE(placeholder.button()->isEnabled());

    fixture.store.cleanup().setCleanupPhaseForTesting({CleanupPhase::Running{}});
    EXPECT_FALSE(placeholder.button()->isEnabled());
    fixture.store.cleanup().setCleanupPhaseForTesting({CleanupPhase::Idle{}});
    EXPECT_TRUE(placeholder.button()->isEnabled());

    fixture.store.scan().setIsScanningForTesting(true);
    EXPECT_EQ(placeholder.title(), qtText(L("ui.scan_in_progress")));
    EXPECT_EQ(placeholder.description(), qtText(L("ui.scan_in_progress.detail")));
    EXPECT_TRUE(placeholder.button()->isHidden());
    fixture.store.scan().setIsScanningForTesting(false);

    // Pressing starts a full scan; once one has ended the button reads "rescan".
    placeholder.button()->click();
    ASSERT_TRUE(runUntil([&] { return fixture.store.scan().hasScanned() && !fixture.store.scan().isScanning(); }));
    EXPECT_EQ(placeholder.button()->text(), qtText(L("ui.rescan")));
    EXPECT_FALSE(placeholder.button()->isHidden());
}

TEST(RunningCount, ShownFromTheFirstItem) {
    auto module = moduleRow("cache", ModuleState::scanning());
    test::FakeTimers timers;
    RunningCount count(module, timers);
    EXPECT_TRUE(count.isHidden());
    EXPECT_TRUE(count.text().isEmpty());
    module.partialItemCount = 1;
    count.setModule(module);
    EXPECT_FALSE(count.isHidden());
    EXPECT_EQ(count.text(), qtText(L("ui.item_count.so_far", 1LL)));
    module.partialItemCount = 0;
    count.setModule(module);
    EXPECT_TRUE(count.isHidden());
}

TEST(BlankLine, KeepsOneLineOfItsFont) {
    const QFont font = Typography::system(15);
    const int line = QFontMetrics(font).height();
    BlankLine empty(font, Qt::AlignLeading, nullptr);
    EXPECT_EQ(empty.sizeHint().height(), line);
    EXPECT_EQ(empty.minimumSizeHint().height(), line);
    // Nothing in it for accessibility to read.
    EXPECT_TRUE(empty.findChildren<QWidget*>().isEmpty());

    auto* small = new QLabel;
    small->setFont(Typography::system(9));
    BlankLine withEmptyLabel(font, Qt::AlignLeading, small);
    EXPECT_EQ(withEmptyLabel.sizeHint().height(), line);

    auto* tall = new QLabel("x");
    tall->setFixedHeight(line * 3);
    BlankLine taller(font, Qt::AlignCenter, tall);
    EXPECT_EQ(taller.sizeHint().height(), line * 3);
}
