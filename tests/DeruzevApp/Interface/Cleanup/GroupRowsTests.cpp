#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "Interface/Cleanup/CleanupItemRow.h"
#include "Interface/Rows/ProcessRow.h"
#include "Interface/Rows/SecurityFindingRow.h"
#include "Interface/Rows/StartupItemRow.h"
#include "Store/Security/SecurityFinding.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::L;
using duruzivoza::RemovalMethod;
using duruzivoza::RiskTier;
using Hit = ItemRow::Hit;

namespace {

CleanupItem withWarning(CleanupItem item, std::string warning) {
    item.warning = std::move(warning);
    return item;
}

CleanupItem blockedItem() {
    auto made = groupItem("blocked", RiskTier::on, 100);
    made.preconditions = {
        {"Quit the editor first", false, {}}, {"Already true", true, {}}, {"Close the simulator", false, {}}};
    return made;
}

} // namespace

TEST(CleanupItemRow, EachStateShowsItsControlsMarksAndLines) {
    struct Case {
        const char* name;
        CleanupItem item;
        bool isUnlocked;
        bool canToggle;
        std::optional<QString> mark;
        bool showsUnlock;
        bool showsOpenLock;
        bool showsChevron;
        bool showsWarning;
        std::optional<std::string> reason;
        int preconditions;
        bool showsSize;
    };
    const std::vector<Case> cases = {
        {"info", withWarning(groupItem("info", RiskTier::info, 5), "just so you know"), false, false,
         QStringLiteral("info.circle"), false, false, true, false, std::nullopt, 0, false},
        {"locked", withWarning(groupItem("locked", RiskTier::locked, 5), "careful"), false, false,
         QStringLiteral("lock.fill"), true, false, false, true, std::nullopt, 0, true},
        {"unlocked", withWarning(groupItem("locked", RiskTier::locked, 5), "careful"), true, true, std::nullopt, false,
         true, false, true, std::nullopt, 0, true},
        {"locked, not executable",
         groupItem("stuck", RiskTier::locked, 5, "g", RemovalMethod::notRemovable("Held by the system")), false, false,
         QStringLiteral("minus.circle"), false, false, false, false, std::string("Held by the system"), 0, true},
        {"blocked by preconditions", blockedItem(), false, false, QStringLiteral("minus.circle"), false, false, false,
         false, std::nullopt, 2, true},
        {"not removable", groupItem("kept", RiskTier::on, 5, "g", RemovalMethod::notRemovable("Kept for you")), false,
         false, QStringLiteral("minus.circle"), false, false, false, false, std::string("Kept for you"), 0, true},
        {"on with a warning", withWarning(groupItem("on", RiskTier::on, 5), "rebuilt on next launch"), false, true,
         std::nullopt, false, false, true, false, std::nullopt, 0, true},
        {"off with a warning", withWarning(groupItem("off", RiskTier::off, 5), "you may miss it"), false, true,
         std::nullopt, false, false, false, true, std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CleanupItemRow row(c.item, false, c.isUnlocked, false);
        EXPECT_EQ(row.canToggle(), c.canToggle);
        const auto mark = row.mark();
        EXPECT_EQ(mark ? std::optional<QString>(mark->symbol) : std::nullopt, c.mark);
        EXPECT_EQ(row.showsUnlock(), c.showsUnlock);
        EXPECT_EQ(row.showsOpenLock(), c.showsOpenLock);
        EXPECT_EQ(row.showsChevron(), c.showsChevron);
        EXPECT_EQ(row.showsWarning(), c.showsWarning);
        EXPECT_EQ(row.unexecutableReason(), c.reason);
        EXPECT_EQ(row.preconditionLines().size(), c.preconditions);
        EXPECT_EQ(row.showsSizeColumn(), c.showsSize);
        // Every state has a height and paints without trouble, both ways round.
        for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QImage image(400, static_cast<int>(row.height(400)), QImage::Format_ARGB32);
            QPainter painter(&image);
            painter.setLayoutDirection(direction);
            row.paint(painter, QRectF(0, 0, 400, image.height()));
        }
    }
}

TEST(CleanupItemRow, MarksTellWhyAndColoursFollowTheRisk) {
    const CleanupItemRow blocked(blockedItem(), false, false, false);
    EXPECT_EQ(blocked.preconditionLines(), (QStringList{"Quit the editor first", "Close the simulator"}));
    // Two checks of one condition (two editions of a browser) say it once.
    auto twice = groupItem("twice", RiskTier::on, 100);
    twice.preconditions = {{"Chromium is closed", false, {}}, {"Chromium is closed", false, {}}};
    EXPECT_EQ(CleanupItemRow(twice, false, false, false).preconditionLines(), QStringList{"Chromium is closed"});
    // The planned action's label is the mark's help.
    EXPECT_FALSE(blocked.mark()->help.isEmpty());
    EXPECT_EQ(blocked.mark()->colour, Brand::secondaryLabel());
    EXPECT_EQ(CleanupItemRow(groupItem("l", RiskTier::locked, 1), false, false, false).mark()->colour, Brand::danger());
    // The info row's title is not held to two lines; it wraps as long as it needs.
    const std::string longTitle(400, 'x');
    auto info = groupItem("info", RiskTier::info, 5);
    info.title = longTitle;
    auto on = groupItem("on", RiskTier::on, 5);
    on.title = longTitle;
    EXPECT_GT(CleanupItemRow(info, false, false, false).height(300),
              CleanupItemRow(on, false, false, false).height(300));
}

TEST(CleanupItemRow, AFoldedWarningShowsOnlyOnceUnfolded) {
    const auto item = withWarning(groupItem("on", RiskTier::on, 5), "rebuilt on next launch");
    const CleanupItemRow folded(item, false, false, false);
    const CleanupItemRow unfolded(item, false, false, true);
    EXPECT_FALSE(folded.showsWarning());
    EXPECT_TRUE(unfolded.showsWarning());
    EXPECT_GT(unfolded.height(400), folded.height(400));
    // An off row's warning is there either way, with no chevron.
    const CleanupItemRow off(withWarning(groupItem("off", RiskTier::off, 5), "w"), false, false, false);
    EXPECT_TRUE(off.showsWarning());
    EXPECT_TRUE(off.chevronRect(400).isNull());
}

TEST(CleanupItemRow, SizesTellHowFarTheMeasurementGoes) {
    EXPECT_EQ(CleanupItemRow(groupItem("unknown", RiskTier::on, std::nullopt), false, false, false).sizeText(), "?");

    auto partial = groupItem("partial", RiskTier::on, 2'000'000);
    partial.isPartialMeasurement = true;
    partial.evidence = duruzivoza::EvidenceLevel::certain;
    const CleanupItemRow partialRow(partial, false, false, false);
    EXPECT_EQ(partialRow.sizeText(), qtText(formatted(duruzivoza::EstimateTotal{2'000'000, true})));
    EXPECT_TRUE(partialRow.sizeText().contains(qtText(duruzivoza::ByteCountText::file(2'000'000))));
    EXPECT_EQ(partialRow.partialText(), qtText(L("ui.partial_measurement")));
    EXPECT_EQ(partialRow.evidenceText(), std::nullopt);

    auto weak = groupItem("weak", RiskTier::on, 10);
    weak.evidence = duruzivoza::EvidenceLevel::weak;
    const CleanupItemRow weakRow(weak, false, false, false);
    EXPECT_EQ(weakRow.partialText(), std::nullopt);
    EXPECT_EQ(weakRow.evidenceText(), qtText(L("evidence.weak")));
}

TEST(CleanupItemRow, HitsFindTheCheckboxTheUnlockButtonTheChevronAndTheRest) {
    const double width = 500;
    const CleanupItemRow on(withWarning(groupItem("on", RiskTier::on, 5), "w"), false, false, false);
    EXPECT_EQ(on.hitTest(on.checkboxRect(width).center(), width), Hit::checkbox);
    EXPECT_EQ(on.hitTest(on.chevronRect(width).center(), width), Hit::chevron);
    EXPECT_EQ(on.hitTest(QPointF(width / 2, 10), width), Hit::body);
    EXPECT_EQ(on.hitTest(QPointF(width + 5, 10), width), Hit::none);

    const CleanupItemRow locked(groupItem("locked", RiskTier::locked, 5), false, false, false);
    EXPECT_TRUE(locked.checkboxRect(width).isNull());
    EXPECT_EQ(locked.hitTest(locked.unlockRect(width).center(), width), Hit::unlock);
    // Where a checkbox would be, a locked row is just the row.
    EXPECT_EQ(locked.hitTest(QPointF(20, 14), width), Hit::body);
}

TEST(CleanupItemRow, TheAccessibleTextGivesTitleSizeAndState) {
    const auto item = groupItem("Old logs", RiskTier::on, 1000);
    const QString selected = CleanupItemRow(item, true, false, false).accessibleText();
    EXPECT_TRUE(selected.startsWith("Old logs"));
    EXPECT_TRUE(selected.contains(qtText(formatted(duruzivoza::EstimateTotal{1000, false}))));
    EXPECT_TRUE(selected.contains(qtText(L("ui.row.state.selected"))));
    EXPECT_TRUE(CleanupItemRow(groupItem("l", RiskTier::locked, 1), false, false, false)
                    .accessibleText()
                    .contains(qtText(L("ui.row.state.locked"))));
    EXPECT_TRUE(CleanupItemRow(blockedItem(), false, false, false).accessibleText().contains("Quit the editor first"));
}

TEST(ProcessRow, ShowsDetailsOnOneLineAndASizeFromOneByte) {
    auto process = groupItem("p", RiskTier::on, 0, "server.forgotten", RemovalMethod::signal(42, 7));
    EXPECT_EQ(ProcessRow(process, true).detailsText(), "");
    process.details = {{"port", "Port", "3000"}, {"pid", "PID", "42"}};
    EXPECT_EQ(ProcessRow(process, true).detailsText(), QString::fromUtf8("Port: 3000 \u00B7 PID: 42"));
    for (auto bytes :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(0), std::optional<std::int64_t>(-3)}) {
        process.reclaimableBytes = bytes;
        EXPECT_EQ(ProcessRow(process, true).sizeText(), std::nullopt);
    }
    process.reclaimableBytes = 1;
    EXPECT_TRUE(ProcessRow(process, true).sizeText().has_value());
    EXPECT_FALSE(ProcessRow(process, true).showsWarningLine());
    process.warning = "still serving";
    EXPECT_TRUE(ProcessRow(process, true).showsWarningLine());
    EXPECT_FALSE(ProcessRow(process, false).showsWarningLine());
    EXPECT_GT(ProcessRow(process, true).height(300), ProcessRow(process, false).height(300));
}

TEST(StartupItemRow, OffersUnlockOnlyToALockedSwitchableItem) {
    auto job = groupItem("job", RiskTier::locked, std::nullopt, "startup.group.session",
                         RemovalMethod::startupSwitch("org.example.agent", duruzivoza::StartupScope::user, true));
    EXPECT_TRUE(StartupItemRow(job, false).showsUnlock());
    EXPECT_EQ(StartupItemRow(job, false).markSymbol(), "lock.fill");
    EXPECT_FALSE(StartupItemRow(job, true).showsUnlock());
    EXPECT_EQ(StartupItemRow(job, true).markSymbol(), "lock.open.fill");
    const double width = 400;
    const StartupItemRow row(job, false);
    EXPECT_EQ(row.hitTest(row.unlockRect(width).center(), width), Hit::unlock);

    auto note = groupItem("note", RiskTier::info, std::nullopt, "startup.group.notes",
                          RemovalMethod::notRemovable("Managed by the system"));
    note.details = {{"state", "State", "Enabled"}};
    const StartupItemRow noteRow(note, false);
    EXPECT_FALSE(noteRow.showsUnlock());
    EXPECT_EQ(noteRow.markSymbol(), "info.circle");
    EXPECT_EQ(noteRow.displayedState(), "Enabled");
    EXPECT_EQ(noteRow.reason(), "Managed by the system");
}

TEST(SecurityFinding, ASharedLimitationNeedsTwoRowsWithTheSameReason) {
    auto finding = [](std::string id, RemovalMethod method) {
        return groupItem(std::move(id), RiskTier::info, std::nullopt, "security.group.protection", std::move(method));
    };
    const auto same = RemovalMethod::notRemovable("Reported only");
    struct Case {
        const char* name;
        std::vector<CleanupItem> items;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, std::nullopt},
        {"one row", {finding("a", same)}, std::nullopt},
        {"two alike", {finding("a", same), finding("b", same)}, "Reported only"},
        {"three alike", {finding("a", same), finding("b", same), finding("c", same)}, "Reported only"},
        {"one removable", {finding("a", same), finding("b", RemovalMethod::trash())}, std::nullopt},
        {"first removable", {finding("a", RemovalMethod::trash()), finding("b", same)}, std::nullopt},
        {"case differs",
         {finding("a", same), finding("b", RemovalMethod::notRemovable("reported only"))},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecurityFinding::sharedLimitation(c.items), c.expected) << c.name;
    }
}

TEST(SecurityFindingRow, StatesItsLimitationOnlyWhenAsked) {
    auto finding = groupItem("f", RiskTier::info, std::nullopt, "security.group.protection",
                             RemovalMethod::notRemovable("Reported only"));
    EXPECT_EQ(SecurityFindingRow(finding, true).limitationText(), "Reported only");
    EXPECT_EQ(SecurityFindingRow(finding, false).limitationText(), std::nullopt);
    EXPECT_GT(SecurityFindingRow(finding, true).height(300), SecurityFindingRow(finding, false).height(300));
    EXPECT_FALSE(SecurityFindingRow(finding, true).canToggle());
}

TEST(CleanupItemRow, HoverHelpExplainsTheMarkAndTheUnlockButton) {
    const double width = 500;
    const CleanupItemRow kept(groupItem("kept", RiskTier::on, 5, "g", RemovalMethod::notRemovable("<b>Kept</b>")),
                              false, false, false);
    EXPECT_EQ(kept.helpAt(kept.markRect(width).center(), width), "<b>Kept</b>");
    EXPECT_EQ(kept.helpAt(QPointF(width / 2, 10), width), "");
    const CleanupItemRow locked(groupItem("locked", RiskTier::locked, 5), false, false, false);
    EXPECT_EQ(locked.helpAt(locked.unlockRect(width).center(), width), qtText(L("ui.locked.help")));
    // A locked mark says nothing more than the button beside it.
    EXPECT_EQ(locked.helpAt(locked.markRect(width).center(), width), "");
}
