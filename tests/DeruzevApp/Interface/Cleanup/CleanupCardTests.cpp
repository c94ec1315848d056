#include "Interface/Cleanup/CleanupCard.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace deruzev;

TEST(CleanupCard, ShortContentSpansTheFullWidthFromTheLeadingEdge) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget screen;
        screen.setLayoutDirection(direction);
        auto* layout = new QVBoxLayout(&screen);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* first = new QLabel(QStringLiteral("1 GB"));
        auto* second = new QLabel(QStringLiteral("x"));
        auto* card = new CleanupCard({first, second});
        layout->addWidget(card);
        layout->addStretch();
        screen.resize(500, 300);
        screen.show();
        layout->activate();
        card->layout()->activate();
        card->stack()->layout()->activate();

        EXPECT_EQ(card->width(), 500);
        // 20 points in from each edge of the card, full width between them.
        const QRect stack = QRect(card->stack()->mapTo(card, QPoint(0, 0)), card->stack()->size());
        EXPECT_EQ(stack.left(), 20);
        EXPECT_EQ(stack.top(), 20);
        EXPECT_EQ(stack.width(), 460);
        EXPECT_EQ(first->width(), 460);
        // 6 points between stacked parts.
        EXPECT_EQ(second->y() - (first->y() + first->height()), 6);
        EXPECT_EQ(card->height(), 20 + first->height() + 6 + second->height() + 20);
        // The text itself keeps to the leading edge.
        EXPECT_TRUE(QStyle::visualAlignment(direction, first->alignment()) &
                    (direction == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight));
    }
}
