/*
 * Checks the parts that onboarding pages are put together from: progress capsules, permission
 * badge, symbol tile, summary row, scrolling column and quit hint. Where a look follows from a
 * page, permission or status, a static function computes it and is compared with expected values
 * without any window. The summary row combines chip, badge and chevron, so its test checks that
 * status and symbol arrive in them. The layout and quit hint tests show real widgets and have to
 * run the event loop before measuring or counting.
 */
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Frame/QuitPromptHint.h"
#include "Interface/Onboarding/OnboardingPageLayout.h"
#include "Interface/Onboarding/OnboardingProgress.h"
#include "Interface/Onboarding/PermissionBadge.h"
#include "Interface/Onboarding/PermissionSummaryRow.h"
#include "Interface/Onboarding/SymbolChip.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <atomic>

namespace deruzev {
namespace {

using duruzivoza::PermissionStatus;
using P = OnboardingPermission;
using S = PermissionStatus;

// A capsule is a width and whether it is filled. The four stand in a fixed order, with
// personalFolders second and finder third. The current step is 26 wide and filled even when it is
// not among the settled ones; the others are 8 wide and filled when settled. Welcome and done are
// not steps, so they widen none.
TEST(OnboardingProgress, TheCurrentStepIsWideAndSettledOnesAreFilled) {
    using C = OnboardingProgress::Capsule;
    EXPECT_EQ(OnboardingProgress::capsulesFor(OnboardingPage::welcome(), {P::finder}),
              (std::vector<C>{{8, false}, {8, false}, {8, true}, {8, false}}));
    EXPECT_EQ(OnboardingProgress::capsulesFor(OnboardingPage::done(), {}),
              (std::vector<C>{{8, false}, {8, false}, {8, false}, {8, false}}));
    EXPECT_EQ(OnboardingProgress::capsulesFor(OnboardingPage::step(P::personalFolders),
                                              {P::fullDiskAccess, P::notifications}),
              (std::vector<C>{{8, true}, {26, true}, {8, false}, {8, true}}));
    OnboardingProgress progress(OnboardingPage::overview(), {}, Timers::live());
    progress.setState(OnboardingPage::step(P::finder), {});
    // Read straight after setState, without waiting for a timer: capsules reports the state asked
    // for.
    EXPECT_EQ(progress.capsules()[2], (C{26, true}));
}

TEST(PermissionBadge, EachStatusHasItsIconColourAndOutline) {
    struct Case {
        P permission;
        S status;
        // Outranks the status: with this set, even a granted permission loses its check mark and
        // reads as not needed or not on this system.
        bool lacking;
        // Empty where the badge shows text alone.
        std::optional<QString> icon;
        AppearanceColor colour;
        AppearanceColor outline;
        // Resolved through L when compared, so the table holds in whatever language is loaded.
        std::string key;
    };
    const std::optional<QString> check = QStringLiteral("checkmark.circle.fill");
    const std::optional<QString> warning = QStringLiteral("exclamationmark.circle.fill");
    // The same status reads differently by permission. A denied personalFolders is a plain "off"
    // without a warning, while the other three warn. Undetermined reads like not asked for
    // fullDiskAccess. That permission also keeps the accent outline while denied, not asked or
    // undetermined, unless the system lacks it.
    const Case cases[] = {
        {P::finder, S::granted, false, check, Brand::ready(), Brand::chipEdge(), "permission.status.granted"},
        {P::notifications, S::granted, false, check, Brand::ready(), Brand::chipEdge(), "onboarding.status.on"},
        {P::fullDiskAccess, S::denied, false, warning, Brand::attention(), Brand::accentStroke(),
         "permission.status.denied"},
        {P::personalFolders, S::denied, false, std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
         "onboarding.status.off"},
        {P::finder, S::denied, false, warning, Brand::attention(), Brand::chipEdge(), "permission.status.denied"},
        {P::notifications, S::denied, false, warning, Brand::attention(), Brand::chipEdge(),
         "permission.status.denied"},
        {P::fullDiskAccess, S::notAsked, false, std::nullopt, Brand::accent(), Brand::accentStroke(),
         "onboarding.tag.recommended"},
        {P::fullDiskAccess, S::undetermined, false, std::nullopt, Brand::accent(), Brand::accentStroke(),
         "onboarding.tag.recommended"},
        {P::personalFolders, S::notAsked, false, std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
         "onboarding.tag.choice"},
        {P::finder, S::undetermined, false, std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
         "onboarding.tag.optional"},
        {P::notifications, S::notAsked, false, std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
         "onboarding.tag.optional"},
        // A permission this system lacks reads so, quietly, whatever was recorded.
        {P::fullDiskAccess, S::undetermined, true, std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
         "onboarding.tag.not_on_system"},
        // Moving to the Trash needs nothing allowed where it lacks automation.
        {P::finder, S::granted, true, std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
         "onboarding.tag.not_needed"},
    };
    for (const auto& c : cases) {
        const auto look = PermissionBadge::lookFor(c.permission, c.status, c.lacking);
        // All rows fail at the same source lines, so the message has to name the permission,
        // status and flag of the row concerned.
        const auto label = ::testing::Message() << rawValue(c.permission) << " " << static_cast<int>(c.status)
                                                << (c.lacking ? " lacking" : "");
        EXPECT_EQ(look.icon, c.icon) << label;
        EXPECT_EQ(look.colour, c.colour) << label;
        EXPECT_EQ(look.outline, c.outline) << label;
        EXPECT_EQ(look.text, qtText(duruzivoza::L(c.key))) << label;
    }
}

// The glyph takes 0.44 of the edge: 34 * 0.44 = 14.96 and 44 * 0.44 = 19.36. The corner radius is
// one constant for both sizes.
TEST(SymbolChip, TheGlyphScalesWithTheTileButTheCornersDoNot) {
    SymbolChip small(QStringLiteral("folder"), 34, Brand::accent(), Brand::accentWash());
    SymbolChip large(QStringLiteral("folder"), 44, Brand::accent(), Brand::accentWash());
    EXPECT_DOUBLE_EQ(small.glyphSize(), 14.96);
    EXPECT_DOUBLE_EQ(large.glyphSize(), 19.36);
    EXPECT_EQ(small.size(), QSize(34, 34));
    EXPECT_EQ(large.size(), QSize(44, 44));
    EXPECT_DOUBLE_EQ(SymbolChip::cornerRadius, 8);
}

TEST(PermissionSummaryRow, OnlyARowThatOpensItsStepHasAChevronAndTakesClicks) {
    test::FakeTimers timers;
    PermissionSummaryRow opens(P::finder, S::notAsked, true, false, timers);
    PermissionSummaryRow plain(P::finder, S::granted, false, false, timers);
    // A row without a chevron returns null here, so this must hold before the chevron is used
    // below.
    ASSERT_NE(opens.chevron(), nullptr);
    EXPECT_EQ(opens.chevron()->name(), "chevron.forward");
    EXPECT_EQ(opens.chevron()->size(), QSize(14, 14)) << "a caption-sized symbol, not a speck";
    EXPECT_EQ(plain.chevron(), nullptr);
    // A row that leads nowhere is also skipped when moving through the page by keyboard.
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(opens.chip().symbolName(), "trash");
    EXPECT_DOUBLE_EQ(opens.chip().edge(), 34);
    EXPECT_EQ(plain.badge().look().text, qtText(duruzivoza::L("permission.status.granted")));
    // The status stays granted; the second argument plays the part of lacking in the badge table
    // and changes the text of the existing badge.
    plain.setStatus(S::granted, true);
    EXPECT_EQ(plain.badge().look().text, qtText(duruzivoza::L("onboarding.tag.not_needed")));
    int clicks = 0;
    QObject::connect(&opens, &QAbstractButton::clicked, [&] { ++clicks; });
    // Emits clicked as a real press would, provided the button is enabled, so the row need not be
    // on screen.
    opens.click();
    EXPECT_EQ(clicks, 1);
}

TEST(OnboardingPageLayout, AShortPageIsCentredAndATallOneScrolls) {
    // One height fits the 600 high window and the other does not.
    for (const int contentHeight : {100, 1500}) {
        OnboardingPageLayout layout(Qt::AlignHCenter);
        auto* content = new QWidget;
        // A fixed size keeps the layout from stretching the short page or squeezing the tall one,
        // either of which would hide the difference under test.
        content->setFixedSize(300, contentHeight);
        layout.addContent(content);
        layout.resize(800, 600);
        layout.show();
        // One round can bring on another: when a scroll bar appears, the viewport changes size and
        // the column is placed again.
        test::settle();
        test::settle();
        EXPECT_EQ(layout.column().width(), OnboardingPageLayout::columnWidth);
        // The column's rectangle is in its own coordinates and has to be mapped to the viewport
        // before the centres can be compared. The tolerance of 2 pixels absorbs rounding.
        const QPoint centre = layout.column().mapTo(layout.viewport(), layout.column().rect().center());
        EXPECT_NEAR(centre.x(), layout.viewport()->width() / 2, 2) << contentHeight;
        if (contentHeight < 600) {
            EXPECT_NEAR(centre.y(), layout.viewport()->height() / 2, 2);
            // A maximum of 0 means there is nothing to scroll.
            EXPECT_EQ(layout.verticalScrollBar()->maximum(), 0);
        } else {
            EXPECT_GT(layout.verticalScrollBar()->maximum(), 0);
        }
    }
}

TEST(QuitPromptHint, GenericWithoutATableAndTheSystemTitlesFromOne) {
    // Counts the reads of both hints together.
    int reads = 0;
    QuitPromptHint generic([&] {
        ++reads;
        return std::optional<duruzivoza::QuitPromptButtons>();
    });
    EXPECT_EQ(generic.text(), qtText(duruzivoza::L("permission.quit_prompt.generic")));

    // The English entry has both titles, the German one lacks QUIT_LATER. The XML escape is
    // decoded on reading, which is why the expected title has a bare ampersand.
    const std::string table = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>en</key><dict><key>QUIT_APP</key><string>Quit &amp; Reopen</string><key>QUIT_LATER</key><string>Later</string></dict>
<key>de</key><dict><key>QUIT_APP</key><string>Beenden &amp; erneut öffnen</string></dict>
</dict></plist>)";
    QuitPromptHint named([&] {
        ++reads;
        return duruzivoza::QuitPromptButtons::resolve(table, {"en"});
    });
    EXPECT_EQ(named.text(), qtText(duruzivoza::L("permission.quit_prompt", "Quit & Reopen", "Later")));
    named.resize(200, 100);
    named.show();
    QApplication::processEvents();
    // Forces another paint, which must use the text already resolved and not call the reader
    // again.
    named.update();
    QApplication::processEvents();
    // One read for the generic hint and one for the named one; a read on show or repaint would
    // make it more.
    EXPECT_EQ(reads, 2) << "read once per hint";
    // The missing German title is not borrowed from the English entry. With one of the two absent,
    // the whole hint falls back to the generic wording.
    const auto partial = duruzivoza::QuitPromptButtons::resolve(table, {"de"});
    EXPECT_EQ(QuitPromptHint::textFor(partial), qtText(duruzivoza::L("permission.quit_prompt.generic")))
        << "one title missing";
}

} // namespace
} // namespace deruzev
