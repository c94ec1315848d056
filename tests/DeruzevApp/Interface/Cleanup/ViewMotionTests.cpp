// One frame half way through each screen's movement, on a fake clock: the
// disclosures (group card, notes, omissions), the counting figures (summary
// strip, disk ring, disk map total and file count) and the settings callouts.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/SettingsFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Cleanup/CleanupItemRow.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Cleanup/ModuleSummaryStrip.h"
#include "Interface/DiskMap/DiskMapPageParts.h"
#include "Interface/Frame/ScanFeed.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/History/HistoryView.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Motion/Disclosure.h"
#include "Interface/Motion/MotionPreference.h"
#include "Interface/Motion/MotionValue.h"
#include "Interface/Onboarding/PermissionBadge.h"
#include "Interface/Readings/DiskRing.h"
#include "Interface/Settings/RemovalSettingsTab.h"
#include "Interface/Settings/ScanSettingsTab.h"
#include "Interface/Settings/SettingsCallout.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

using namespace std::chrono_literals;
using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::RiskTier;

namespace {

// The last frame at or before half the movement (labels and chevrons change
// on frames), and where the movement stands then.
std::chrono::milliseconds half(const Motion& motion) {
    const auto frame = MotionValue::frameInterval.count();
    return std::chrono::milliseconds(motion.durationMilliseconds / 2 / frame * frame);
}
std::chrono::milliseconds whole(const Motion& motion) { return std::chrono::milliseconds(motion.durationMilliseconds); }
double motionHalfway(const Motion& motion) {
    return motion.curve.valueForProgress(static_cast<double>(half(motion).count()) / motion.durationMilliseconds);
}
std::int64_t counted(std::int64_t from, std::int64_t to, const Motion& motion) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(from) + (to - from) * motionHalfway(motion)));
}

// A shown window holding one view.
struct MotionStage {
    explicit MotionStage(QWidget* view) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(view);
        window.resize(560, 400);
        window.show();
    }
    QWidget window;
};

} // namespace

TEST(GroupCardMotion, OpeningInPlaceTurnsTheChevronAndGrowsTheList) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    GroupFixture fixture({groupModule("cache", {groupItem("a", RiskTier::on, 10), groupItem("b", RiskTier::on, 10)})});
    auto* card = new GroupCard(fixture.store, fixture.module(), fixture.group(), false, timers);
    MotionStage stage(card);
    card->headerButton()->click();
    ASSERT_NE(card->list(), nullptr);
    timers.advanceTo(half(Brand::snap()));
    EXPECT_NEAR(card->headerButton()->chevronAngle(), 90 * motionHalfway(Brand::snap()), 1e-9);
    EXPECT_NEAR(card->disclosure()->openness(), motionHalfway(Brand::snap()), 1e-9);
    const int full = card->disclosure()->fullHeight(card->disclosure()->body()->sizeHint().width());
    ASSERT_GT(full, 0);
    EXPECT_EQ(card->disclosure()->sizeHint().height(), std::lround(full * motionHalfway(Brand::snap())));
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_EQ(card->headerButton()->chevronAngle(), 90);

    // Closing keeps the list until the card has closed.
    card->headerButton()->click();
    timers.advanceTo(whole(Brand::snap()) + half(Brand::snap()));
    EXPECT_NE(card->list(), nullptr);
    EXPECT_NEAR(card->headerButton()->chevronAngle(), 90 * (1 - motionHalfway(Brand::snap())), 1e-9);
    timers.advanceTo(3 * whole(Brand::snap()));
    EXPECT_EQ(card->list(), nullptr);
    EXPECT_EQ(card->headerButton()->chevronAngle(), 0);
}

TEST(NoteGroupsMotion, TheNotesUnfoldWithTheirChevron) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    auto* notes = new NoteGroups(timers);
    notes->setCount(2);
    auto* row = new QLabel(QStringLiteral("a note"));
    row->setFixedHeight(40);
    notes->contentLayout()->addWidget(row);
    MotionStage stage(notes);
    EXPECT_FALSE(notes->content()->isVisible());
    notes->toggle()->click();
    timers.advanceTo(half(Brand::snap()));
    EXPECT_TRUE(notes->content()->isVisible());
    EXPECT_NEAR(notes->toggle()->chevronAngle(), 90 * motionHalfway(Brand::snap()), 1e-9);
    EXPECT_NEAR(notes->disclosure()->bodyOpacity(), motionHalfway(Brand::snap()), 1e-9);
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_EQ(notes->toggle()->chevronAngle(), 90);
    EXPECT_EQ(notes->disclosure()->sizeHint().height(), notes->disclosure()->fullHeight(notes->disclosure()->width()));
}

TEST(DiskMapMotion, TheOmissionsListOpensOnTheSnapCurve) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    auto* notes = new DiskMapPage::Footnotes(std::function<void()>{}, timers);
    MotionStage stage(notes);
    duruzivoza::DiskMapTree tree;
    tree.filesCounted = 12;
    tree.omissions.push_back(
        duruzivoza::DiskMapOmission{"/home/someone/private", duruzivoza::DiskMapOmission::Reason::privacyChoice()});
    notes->setTree(tree, "/home/someone");
    notes->omissionsButton()->click();
    timers.advanceTo(half(Brand::snap()));
    EXPECT_NEAR(notes->omissionsDisclosure()->chevronAngle(), 90 * motionHalfway(Brand::snap()), 1e-9);
    EXPECT_TRUE(notes->omissionsDisclosure()->isMoving());
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_EQ(notes->omissionsDisclosure()->openness(), 1);
}

TEST(DiskMapMotion, TheTotalAndTheFileCountCountUp) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    auto* header = new DiskMapPage::HeaderCard(timers);
    MotionStage stage(header);
    const QString caption = qtText(L("map.total.sofar"));
    header->countTotal(1'000'000, caption);
    header->countFiles(10);
    EXPECT_EQ(header->totalValue()->text(), qtText(duruzivoza::ByteCountText::numericFile(1'000'000)));
    header->countTotal(9'000'000, caption);
    header->countFiles(110);
    timers.advanceTo(half(Brand::settle()));
    EXPECT_EQ(header->totalValue()->text(),
              qtText(duruzivoza::ByteCountText::numericFile(counted(1'000'000, 9'000'000, Brand::settle()))));
    EXPECT_EQ(header->stateLine()->text(), qtText(L("map.files", counted(10, 110, Brand::settle()))));
    timers.advanceTo(whole(Brand::settle()));
    EXPECT_EQ(header->totalValue()->text(), qtText(duruzivoza::ByteCountText::numericFile(9'000'000)));
    EXPECT_EQ(header->stateLine()->text(), qtText(L("map.files", 110)));
}

TEST(DiskRingMotion, TheReclaimableFigureCountsToItsNewValue) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    constexpr std::int64_t GB = 1'000'000'000;
    auto* ring = new DiskRing({100 * GB, 500 * GB, {2 * GB, false}, false}, 180, std::nullopt, false, timers);
    MotionStage stage(ring);
    ring->setFigures({100 * GB, 500 * GB, {12 * GB, false}, false});
    timers.advanceTo(half(Brand::settle()));
    const auto midway = counted(2 * GB, 12 * GB, Brand::settle());
    const auto texts = [&](const std::vector<DiskRing::CentreLine>& lines) {
        QStringList shown;
        for (const auto& line : lines) {
            shown.push_back(line.text);
        }
        return shown;
    };
    const auto centre = [&](const QString& figure) {
        return texts(DiskRing::centreLines(figure, ring->readout().caption, ring->diameter()));
    };
    EXPECT_EQ(texts(ring->shownCentre()), centre(qtText(formatted(duruzivoza::EstimateTotal{midway, false}))));
    timers.advanceTo(whole(Brand::settle()));
    EXPECT_EQ(texts(ring->shownCentre()), centre(ring->readout().figure));
    EXPECT_FALSE(ring->isCounting());
}

TEST(ModuleSummaryStripMotion, TheSelectedBytesCountUp) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    GroupFixture fixture(
        {groupModule("cache", {groupItem("a", RiskTier::on, 1'000'000), groupItem("b", RiskTier::on, 3'000'000)})});
    auto* strip = new ModuleSummaryStrip(fixture.store, "cache", timers);
    MotionStage stage(strip);
    ASSERT_EQ(strip->kind(), ModuleSummaryStrip::Kind::bytes);
    fixture.store.selection().toggle(fixture.group().items[1]);
    timers.advanceTo(half(Brand::settle()));
    const auto midway = counted(0, 3'000'000, Brand::settle());
    EXPECT_EQ(strip->shownValue(0), qtText(formatted(duruzivoza::EstimateTotal{midway, false})));
    EXPECT_EQ(strip->columns()[0].value, qtText(formatted(duruzivoza::EstimateTotal{3'000'000, false})));
    timers.advanceTo(whole(Brand::settle()));
    EXPECT_EQ(strip->shownValue(0), strip->columns()[0].value);
}

TEST(SettingsCalloutMotion, TheWarningsRoomGrowsAsItFadesInAndShrinksAsItFadesOut) {
    MotionPreferenceScope motion(false);
    SettingsFixture fixture;
    FakeTimers timers;
    RemovalSettingsTab removal(fixture.environment(timers));
    removal.resize(520, 420);
    removal.show();
    Disclosure* room = removal.permanentWarningRoom();
    EXPECT_FALSE(removal.permanentWarning()->isVisible());
    removal.option(duruzivoza::RemovalPreference::permanent)->click();
    EXPECT_TRUE(removal.permanentWarning()->isVisible());
    timers.advanceTo(half(Brand::settle()));
    const int full = room->fullHeight(room->width());
    // The callout and the gap above it.
    EXPECT_GT(full, removal.permanentWarning()->height());
    EXPECT_NEAR(room->bodyOpacity(), motionHalfway(Brand::settle()), 1e-9);
    EXPECT_EQ(room->heightForWidth(room->width()), std::lround(full * motionHalfway(Brand::settle())));
    timers.advanceTo(whole(Brand::settle()));
    EXPECT_EQ(room->heightForWidth(room->width()), full);
    EXPECT_EQ(room->bodyOpacity(), 1);

    // Back to the Trash: it fades out as its room closes, then takes none.
    removal.option(duruzivoza::RemovalPreference::trash)->click();
    timers.advanceTo(whole(Brand::settle()) + half(Brand::settle()));
    EXPECT_TRUE(removal.permanentWarning()->isVisible()) << "still closing";
    EXPECT_NEAR(room->openness(), 1 - motionHalfway(Brand::settle()), 1e-9);
    timers.advanceTo(2 * whole(Brand::settle()));
    EXPECT_FALSE(removal.permanentWarning()->isVisible());
    EXPECT_FALSE(room->isVisible());

    ScanSettingsTab scan(fixture.environment(timers));
    scan.resize(520, 700);
    scan.show();
    fixture.preferences.setStaleTemporaryDays(3);
    fixture.preferences.setScansProtectedFolders(true);
    EXPECT_TRUE(scan.staleCaution()->isVisible());
    EXPECT_TRUE(scan.protectedCaution()->isVisible());
    timers.advanceTo(2 * whole(Brand::settle()) + half(Brand::settle()));
    QApplication::processEvents(); // the form lays its rows out again
    for (Disclosure* caution : {scan.staleCautionRoom(), scan.protectedCautionRoom()}) {
        EXPECT_NEAR(caution->openness(), motionHalfway(Brand::settle()), 1e-9);
        EXPECT_GT(caution->height(), 0);
        EXPECT_LT(caution->height(), caution->fullHeight(caution->width()));
    }
}

TEST(SettingsCalloutMotion, UnderReducedMotionTheWarningLandsAtOnce) {
    MotionPreferenceScope motion(true);
    SettingsFixture fixture;
    FakeTimers timers;
    RemovalSettingsTab removal(fixture.environment(timers));
    removal.resize(520, 420);
    removal.show();
    removal.option(duruzivoza::RemovalPreference::permanent)->click();
    EXPECT_FALSE(removal.permanentWarningRoom()->isMoving());
    EXPECT_EQ(removal.permanentWarningRoom()->openness(), 1);
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST(HistoryMotion, ADayCardOpensWithItsChevronAndFadingRows) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    const auto day = std::chrono::system_clock::time_point(std::chrono::hours(24 * 1000));
    const auto record = [&](std::string path) {
        return duruzivoza::RemovalRecord(std::move(path), 4096, 4096, 0, 0, duruzivoza::EvidenceLevel::nameOnly,
                                         "trash", std::nullopt, day + std::chrono::hours(12));
    };
    auto* days = new HistoryDays([] { return std::chrono::system_clock::now(); }, "/home/u", nullptr, timers);
    days->setDays({duruzivoza::RemovalDay(day, {record("/home/u/a"), record("/home/u/b")})});
    MotionStage stage(days);
    const int closed = days->height();
    days->toggle(0);
    timers.advanceTo(half(Brand::snap()));
    EXPECT_NEAR(days->chevronAngle(0), 90 * motionHalfway(Brand::snap()), 1e-9);
    const int midway = days->height();
    EXPECT_GT(midway, closed);
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_GT(days->height(), midway);
    EXPECT_EQ(days->chevronAngle(0), 90);
    EXPECT_TRUE(days->isExpanded(0));
}

TEST(SideDetailMotion, TheArrivalBarAndThenTheDetailFadeIn) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    SideDetailLayout layout(
        false, [](double) { return 300.0; }, 24, [] {}, new QWidget,
        [] { return new QLabel(QStringLiteral("detail")); }, timers);
    layout.resize(1000, 600);
    layout.show();
    layout.setOpen(true);
    auto* bar = Arrival::of(layout.arrivalBar());
    ASSERT_NE(bar, nullptr);
    timers.advanceTo(half(Brand::slide()));
    EXPECT_NEAR(bar->opacity(), motionHalfway(Brand::slide()), 1e-9);

    std::chrono::milliseconds at = half(Brand::slide());
    while (!layout.hasPanelArrived() && at < 2s) {
        at += SideDetailLayout::frameInterval;
        timers.advanceTo(at);
    }
    ASSERT_TRUE(layout.hasPanelArrived());
    QWidget* frame = layout.detailContent();
    while (frame && frame->parentWidget() != layout.panelLayer()) {
        frame = frame->parentWidget();
    }
    ASSERT_NE(frame, nullptr);
    auto* fade = Arrival::of(frame);
    ASSERT_NE(fade, nullptr);
    timers.advanceTo(at + half(Brand::slide()));
    EXPECT_GT(fade->opacity(), 0);
    EXPECT_LT(fade->opacity(), 1);
    timers.advanceTo(at + 2 * whole(Brand::slide()));
    EXPECT_EQ(fade->opacity(), 1);
}

TEST(SideDetailMotion, TheBarFadesOutAsTheDetailArrivesAndTheDetailSlidesOutWhenClosed) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    SideDetailLayout layout(
        false, [](double) { return 300.0; }, 24, [] {}, new QWidget,
        [] { return new QLabel(QStringLiteral("detail")); }, timers);
    layout.resize(1000, 600);
    layout.show();
    layout.setOpen(true);
    QPointer<QWidget> bar = layout.arrivalBar();
    std::chrono::milliseconds at{0};
    while (!layout.hasPanelArrived() && at < 2s) {
        at += SideDetailLayout::frameInterval;
        timers.advanceTo(at);
    }
    ASSERT_TRUE(layout.hasPanelArrived());
    EXPECT_EQ(layout.arrivalBar(), nullptr);
    ASSERT_FALSE(bar.isNull()) << "the bar fades out rather than going at once";
    const auto arrived = at;
    timers.advanceTo(arrived + half(Brand::slide()));
    ASSERT_FALSE(bar.isNull());
    EXPECT_GT(Arrival::of(bar)->opacity(), 0);
    EXPECT_LT(Arrival::of(bar)->opacity(), 1);
    timers.advanceTo(arrived + 2 * whole(Brand::slide()));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull());

    // Closing: the detail slides out by the trailing edge, whole, and goes.
    QWidget* content = layout.detailContent();
    while (content && content->parentWidget() != layout.panelLayer()) {
        content = content->parentWidget();
    }
    QPointer<QWidget> frame = content;
    ASSERT_FALSE(frame.isNull());
    const auto closed = arrived + 2 * whole(Brand::slide());
    layout.setOpen(false);
    EXPECT_EQ(layout.detailContent(), nullptr);
    ASSERT_FALSE(frame.isNull());
    auto* slide = Arrival::of(frame);
    ASSERT_NE(slide, nullptr);
    timers.advanceTo(closed + half(Brand::slide()));
    EXPECT_NEAR(slide->currentOffset().x(), 300 * motionHalfway(Brand::slide()), 1e-6);
    EXPECT_EQ(slide->currentOffset().y(), 0);
    EXPECT_EQ(slide->opacity(), 1);
    timers.advanceTo(closed + whole(Brand::slide()));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

TEST(SideDetailMotion, InARightToLeftLayoutTheDetailSlidesOutToTheLeft) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    SideDetailLayout layout(
        true, [](double) { return 300.0; }, 24, [] {}, new QWidget, [] { return new QLabel(QStringLiteral("detail")); },
        timers);
    layout.setLayoutDirection(Qt::RightToLeft);
    layout.resize(1000, 600);
    layout.show();
    QWidget* frame = layout.detailContent()->parentWidget();
    layout.setOpen(false);
    timers.advanceTo(half(Brand::slide()));
    ASSERT_NE(Arrival::of(frame), nullptr);
    EXPECT_LT(Arrival::of(frame)->currentOffset().x(), 0);
}

TEST(SideDetailMotion, UnderReducedMotionThePanelOpensAndClosesAtOnce) {
    MotionPreferenceScope motion(true);
    FakeTimers timers;
    SideDetailLayout layout(
        false, [](double) { return 300.0; }, 24, [] {}, new QWidget,
        [] { return new QLabel(QStringLiteral("detail")); }, timers);
    layout.resize(1000, 600);
    layout.show();
    layout.setOpen(true);
    EXPECT_TRUE(layout.hasPanelArrived());
    EXPECT_EQ(layout.arrivalBar(), nullptr);
    ASSERT_NE(layout.detailContent(), nullptr);
    EXPECT_DOUBLE_EQ(layout.shownMainWidth(), layout.mainWidth());
    QPointer<QWidget> frame = layout.detailContent()->parentWidget();

    layout.setOpen(false);
    EXPECT_EQ(layout.detailContent(), nullptr);
    EXPECT_DOUBLE_EQ(layout.shownMainWidth(), layout.mainWidth());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

TEST(ScanFeedMotion, ANewRowComesInFromTheTopAsTheOthersMoveDown) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    const CleanerStore::ScanFeedLine first{QUuid::createUuid(), "/home/u/a"};
    const CleanerStore::ScanFeedLine second{QUuid::createUuid(), "/home/u/b"};
    auto* feed = new ScanFeed({first}, true, "/home/u", timers);
    MotionStage stage(feed);
    EXPECT_EQ(feed->rowsTop(), 0);
    feed->setLines({second, first});
    EXPECT_EQ(feed->rowArrival(), 0);
    EXPECT_LT(feed->rowsTop(), 0);
    timers.advanceTo(half(Brand::snap()));
    EXPECT_NEAR(feed->rowArrival(), motionHalfway(Brand::snap()), 1e-9);
    EXPECT_LT(feed->rowsTop(), 0);
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_EQ(feed->rowsTop(), 0);
    EXPECT_EQ(feed->rowArrival(), 1);
}

TEST(ScanFeedMotion, TheOldestRowLeavesDownwardsFadingAndTheFeedFadesOnTheSettleCurve) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    std::vector<CleanerStore::ScanFeedLine> lines;
    for (const char* subject : {"/home/u/f", "/home/u/e", "/home/u/d", "/home/u/c", "/home/u/b", "/home/u/a"}) {
        lines.push_back({QUuid::createUuid(), subject});
    }
    auto* feed = new ScanFeed(lines, true, "/home/u", timers);
    MotionStage stage(feed);
    // The store keeps six: a new one in front, the oldest dropped.
    auto next = lines;
    next.pop_back();
    next.insert(next.begin(), CleanerStore::ScanFeedLine{QUuid::createUuid(), "/home/u/g"});
    feed->setLines(next);
    EXPECT_EQ(feed->leavingRows(), QStringList{QStringLiteral("/home/u/a")});
    EXPECT_EQ(feed->rowLeave(), 0);
    timers.advanceTo(half(Brand::snap()));
    EXPECT_NEAR(feed->rowLeave(), motionHalfway(Brand::snap()), 1e-9);
    EXPECT_NEAR(feed->rowArrival(), motionHalfway(Brand::snap()), 1e-9);
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_TRUE(feed->leavingRows().isEmpty());
    EXPECT_EQ(feed->shownRows().size(), 6);

    // A new row while one still comes in goes on from where the rows stand.
    const CleanerStore::ScanFeedLine h{QUuid::createUuid(), "/home/u/h"};
    const CleanerStore::ScanFeedLine i{QUuid::createUuid(), "/home/u/i"};
    next.insert(next.begin(), h);
    feed->setLines(next);
    timers.advanceTo(whole(Brand::snap()) + half(Brand::snap()));
    const double standing = feed->rowsTop();
    next.insert(next.begin(), i);
    feed->setLines(next);
    const double step = standing / (1 - motionHalfway(Brand::snap())) * -1;
    EXPECT_NEAR(feed->rowsTop(), standing - step, 1e-6) << "one more row above, nothing jumps";

    // Closing fades the feed out on the settle curve; reduced motion lands at once.
    const auto closing = 3 * whole(Brand::snap());
    timers.advanceTo(closing);
    feed->setOpen(false);
    timers.advanceTo(closing + half(Brand::settle()));
    EXPECT_NEAR(feed->shownOpacity(), 1 - motionHalfway(Brand::settle()), 1e-9);
    MotionPreferenceScope reduced(true);
    feed->setOpen(true);
    EXPECT_EQ(feed->shownOpacity(), 1);
}

TEST(OnboardingMotion, APermissionBadgeFadesToItsNewStatus) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    using duruzivoza::PermissionStatus;
    auto* badge = new PermissionBadge(OnboardingPermission::finder, PermissionStatus::notAsked, false, timers);
    MotionStage stage(badge);
    const auto before = badge->look().text;
    badge->setStatus(PermissionStatus::granted, false);
    EXPECT_NE(badge->look().text, before);
    EXPECT_EQ(badge->change(), 0);
    timers.advanceTo(half(Brand::settle()));
    EXPECT_NEAR(badge->change(), motionHalfway(Brand::settle()), 1e-9);
    timers.advanceTo(whole(Brand::settle()));
    EXPECT_EQ(badge->change(), 1);
    EXPECT_EQ(badge->look().text,
              PermissionBadge::lookFor(OnboardingPermission::finder, PermissionStatus::granted, false).text);
}

TEST(CleanupItemRowMotion, TheWarningUnfoldsWithItsChevronGrowingTheRowAndFadingIn) {
    MotionPreferenceScope motion(false);
    FakeTimers timers;
    auto warned = groupItem("a", RiskTier::on, 10);
    // Long enough to wrap: the row grows past its size column.
    warned.warning = "Also used by another program that keeps its own copy of these files and reads them again "
                     "whenever it starts, so removing them slows its next start while it builds them anew.";
    GroupFixture fixture({groupModule("cache", {warned})});
    GroupItemsModel model(fixture.store, timers);
    model.setGroup(duruzivoza::ResourceDimension::disk, std::make_shared<const CleanerStore::Group>(fixture.group()));
    std::vector<int> heightChanges;
    QObject::connect(&model, &GroupItemsModel::heightsChanged, [&](int row) { heightChanges.push_back(row); });
    constexpr double width = 420;
    const double folded = CleanupItemRow(warned, false, false, false).height(width);
    const double unfolded = CleanupItemRow(warned, false, false, true).height(width);
    ASSERT_GT(unfolded, folded);

    model.setShowingDetail(0, true);
    heightChanges.clear();
    timers.advanceTo(half(Brand::snap()));
    EXPECT_FALSE(heightChanges.empty()) << "the list lays the row out again on every frame";
    EXPECT_NEAR(model.detailTurn(0), motionHalfway(Brand::snap()), 1e-9);
    const auto midway = model.rowAt(0);
    const auto& row = static_cast<const CleanupItemRow&>(*midway);
    EXPECT_NEAR(row.chevronTurn(), motionHalfway(Brand::snap()), 1e-9);
    EXPECT_NEAR(row.warningShown(), motionHalfway(Brand::snap()), 1e-9);
    EXPECT_GT(row.height(width), folded);
    EXPECT_LT(row.height(width), unfolded);
    timers.advanceTo(whole(Brand::snap()));
    EXPECT_EQ(model.detailTurn(0), 1);
    EXPECT_EQ(model.rowAt(0)->height(width), unfolded);

    // Folding plays it back; the warning keeps part of its room until the end.
    model.setShowingDetail(0, false);
    timers.advanceTo(whole(Brand::snap()) + half(Brand::snap()));
    const auto folding = model.rowAt(0);
    EXPECT_NEAR(static_cast<const CleanupItemRow&>(*folding).warningShown(), 1 - motionHalfway(Brand::snap()), 1e-9);
    EXPECT_GT(folding->height(width), folded);
    timers.advanceTo(2 * whole(Brand::snap()));
    EXPECT_EQ(model.rowAt(0)->height(width), folded);

    // A warning the risk requires is always whole.
    auto locked = groupItem("b", RiskTier::off, 10);
    locked.warning = "Needs care";
    EXPECT_EQ(CleanupItemRow(locked, false, false, false).warningShown(), 1);
}
