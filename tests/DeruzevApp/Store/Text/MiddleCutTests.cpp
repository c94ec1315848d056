#include "Store/Text/MiddleCut.h"

#include <gtest/gtest.h>

using deruzev::cutInTheMiddle;

namespace {

// Accepts texts of at most `limit` UTF-16 units.
auto atMost(qsizetype limit) {
    return [limit](const QString& candidate) { return candidate.size() <= limit; };
}

bool holdsLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) {
            return true;
        }
        if (c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(MiddleCut, KeepsBothEndsAroundOneEllipsis) {
    EXPECT_EQ(cutInTheMiddle("short", atMost(10)), "short");
    EXPECT_EQ(cutInTheMiddle("abcdefghij", atMost(5)), QString("ab") + QChar(0x2026) + "ij");
    EXPECT_EQ(cutInTheMiddle("abcdefghij", atMost(0)), QString(QChar(0x2026)));
}

TEST(MiddleCut, NeverSplitsAUserPerceivedCharacter) {
    // Emoji outside the basic plane (two units each), a flag (two of them)
    // and a letter with a combining mark, for every width.
    const QString text = QString::fromUtf8("\xF0\x9F\x93\x81\xF0\x9F\x93\x82"
                                           "e\xCC\x81"
                                           "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7"
                                           "\xF0\x9F\x93\x83\xF0\x9F\x93\x84");
    for (qsizetype limit = 1; limit < text.size(); ++limit) {
        const QString shown = cutInTheMiddle(text, atMost(limit));
        EXPECT_FALSE(holdsLoneSurrogate(shown)) << limit;
        EXPECT_FALSE(shown.contains(QString(QChar(0x2026)) + QChar(0x0301))) << "a mark without its letter";
        EXPECT_LE(shown.size(), std::max<qsizetype>(limit, 1)) << limit;
    }
}

TEST(MiddleCut, AnIsolatedTextKeepsItsClosingMark) {
    const QString text = QChar(0x2068) + QString("/home/someone/very/long/path") + QChar(0x2069);
    const QString shown = cutInTheMiddle(text, atMost(12));
    EXPECT_TRUE(shown.startsWith(QChar(0x2068)));
    EXPECT_TRUE(shown.endsWith(QChar(0x2069)));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}
