// Text that does not fit is cut at its end with an ellipsis, and the whole
// of it waits in the tooltip; the shared segmented control.
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Readings/MachineCard.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace deruzev;

namespace {

constexpr QChar ellipsis(0x2026);

} // namespace

TEST(CutText, AOneLineLabelCutsItsTextAndKeepsTheWholeInItsTooltip) {
    const QString whole = QStringLiteral("Memory pressure: Normal, nothing to do");
    TokenLabel label(whole, Brand::label());
    label.resize(label.sizeHint());
    (void)label.grab();
    EXPECT_EQ(label.shownText(), whole);
    EXPECT_FALSE(CutText::isCut(&label));
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
    (void)label.grab();
    EXPECT_TRUE(label.shownText().endsWith(ellipsis));
    EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(label.shownText()), label.width() + 1);
    EXPECT_TRUE(CutText::isCut(&label));
    EXPECT_EQ(label.toolTip(), whole);

    // Wide again: nothing cut, and the tooltip it set goes.
    label.resize(label.sizeHint());
    (void)label.grab();
    EXPECT_FALSE(CutText::isCut(&label));
    EXPECT_TRUE(label.toolTip().isEmpty());

    // A tooltip of the label's own stays whatever is cut.
    label.setToolTip(QStringLiteral("own"));
    label.resize(40, label.height());
    (void)label.grab();
    EXPECT_TRUE(CutText::isCut(&label));
    EXPECT_EQ(label.toolTip(), QStringLiteral("own"));
}

TEST(CutText, ALayoutShortOfRoomShrinksALabelInsteadOfPushingOutItsNeighbours) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new TokenLabel(QStringLiteral("System language and a very long explanation of it"), Brand::label());
    auto* neighbour = new CapsuleButton(QStringLiteral("Relaunch"), CapsuleStyle::secondary);
    layout->addWidget(label, 1);
    layout->addWidget(neighbour);
    EXPECT_LT(label->minimumSizeHint().width(), label->sizeHint().width());
    row.resize(neighbour->sizeHint().width() + 120, 40);
    row.show();
    QCoreApplication::processEvents();
    (void)row.grab();
    EXPECT_EQ(neighbour->width(), neighbour->sizeHint().width()) << "the button keeps its text";
    EXPECT_LE(label->geometry().right(), neighbour->geometry().left());
    EXPECT_TRUE(CutText::isCut(label));
    // Wrapped labels are the toolkit's, unchanged.
    TokenLabel wrapped(QStringLiteral("a b c d e f"), Brand::label());
    wrapped.setWordWrap(true);
    EXPECT_EQ(wrapped.minimumSizeHint(), static_cast<QLabel&>(wrapped).QLabel::minimumSizeHint());
}

TEST(CutText, ThePaintedComponentsCutWithATooltipToo) {
    const QString whole = QStringLiteral("Processor and graphics");
    MonoLabel mono(whole, QStringLiteral("cpu"), Brand::labelGreen(), 1.4);
    mono.resize(mono.sizeHint().width() / 2, mono.sizeHint().height());
    (void)mono.grab();
    EXPECT_TRUE(CutText::isCut(&mono));
    EXPECT_EQ(mono.toolTip(), mono.shownText());
    mono.resize(mono.sizeHint());
    (void)mono.grab();
    EXPECT_FALSE(CutText::isCut(&mono));

    CapsuleButton button(QStringLiteral("Choose an Application…"), CapsuleStyle::secondary);
    button.resize(button.sizeHint().width() - 30, button.sizeHint().height());
    (void)button.grab();
    EXPECT_TRUE(CutText::isCut(&button));
    EXPECT_EQ(button.toolTip(), button.text());

    MonoFoot foot(QStringLiteral("This reading could be out of date"));
    foot.resize(60, foot.sizeHint().height());
    (void)foot.grab();
    EXPECT_EQ(foot.toolTip(), QStringLiteral("This reading could be out of date"));
}

// The machine card's chips never take the room of its title: they are cut,
// then left out, whatever the width.
TEST(CutText, TheMachineCardsChipsNeverGrowOverItsTitle) {
    const QStringList chips{"A Processor Name Far Too Long For Any Card Header", "16 GB",
                            "Debian GNU/Linux 12 (bookworm) 6.1.0-28-amd64"};
    for (const double width : {0.0, 20.0, 60.0, 120.0, 200.0, 300.0, 2000.0}) {
        const auto fitted = MachineCard::fittedChips(chips, width);
        EXPECT_LE(MachineCard::chipsWidth(fitted), width) << width;
    }
    EXPECT_EQ(MachineCard::fittedChips(chips, 2000), chips);
    const auto narrow = MachineCard::fittedChips(chips, 200);
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_TRUE(narrow.contains(QStringLiteral("16 GB")));

    CleanerStore store(test::quietParts([] { return CleanerStore::CleanerList{}; }));
    duruzivoza::SystemFacts facts;
    facts.chip = chips[0].toStdString();
    facts.memoryBytes = 16LL << 30;
    facts.systemName = "Debian GNU/Linux";
    facts.systemVersion = "12 (bookworm)";
    MachineCard card(store, [facts] { return facts; });
    card.resize(300, card.sizeHint().height());
    (void)card.grab();
    EXPECT_TRUE(CutText::isCut(&card));
    EXPECT_TRUE(card.toolTip().contains(chips[0]));
}

TEST(SegmentedControl, ClicksAndArrowKeysChooseAndMirrorInRightToLeft) {
    SegmentedControl control({QStringLiteral("Daily"), QStringLiteral("Weekly")});
    control.resize(control.sizeHint());
    QSignalSpy chosen(&control, &SegmentedControl::chosen);
    EXPECT_EQ(control.selectedIndex(), -1);
    control.setSelectedIndex(1);
    EXPECT_EQ(control.selectedIndex(), 1);
    EXPECT_EQ(chosen.count(), 0) << "set from outside, not chosen";
    EXPECT_LT(control.segmentRect(0).left(), control.segmentRect(1).left());

    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(0).center().toPoint());
    EXPECT_EQ(control.selectedIndex(), 0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 0);
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.selectedIndex(), 1);
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.selectedIndex(), 1) << "no wrapping past the end";

    control.setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(control.segmentRect(0).left(), control.segmentRect(1).left());
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.selectedIndex(), 0) << "right goes back in a mirrored row";

    control.setEnabled(false);
    control.choose(1);
    EXPECT_EQ(control.selectedIndex(), 0);

    // Narrower than its titles: each segment gives up its share, titles cut.
    SegmentedControl narrow({QStringLiteral("Move to the Trash"), QStringLiteral("Delete Permanently")});
    narrow.resize(narrow.sizeHint().width() / 2, narrow.sizeHint().height());
    EXPECT_LE(narrow.segmentRect(1).right(), narrow.width() + 0.5);
    (void)narrow.grab();
    EXPECT_TRUE(CutText::isCut(&narrow));
}
