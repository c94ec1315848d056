#include "ScanModule.h"
#include "Symbols.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace deruzev;

namespace {

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(Symbols, EveryModuleSymbolIsInTheTable) {
    for (const auto module : ScanModules::allCases()) {
        const auto name = QString::fromUtf8(ScanModules::symbolName(module).data(),
                                            static_cast<qsizetype>(ScanModules::symbolName(module).size()));
        EXPECT_TRUE(Symbols::fileFor(name)) << name.toStdString();
    }
}

TEST(Symbols, EveryPanelAlertSymbolIsInTheTable) {
    for (const char* name : {"memorychip", "lock.shield", "internaldrive", "battery.25percent", "thermometer.high",
                             "battery.0percent", "cpu", "network", "eye.slash", "arrow.down.circle"}) {
        EXPECT_TRUE(Symbols::fileFor(QString::fromLatin1(name))) << name;
    }
}

TEST(Symbols, EveryTableEntryDrawsInItsColour) {
    const QColor tint(200, 40, 90);
    duruzivoza::test::LogCapture capture;
    for (const auto& name : Symbols::names()) {
        const auto image = Symbols::image(name, 24, tint);
        EXPECT_GT(opaquePixels(image), 10) << name.toStdString();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const auto pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() == 255) {
                    ASSERT_EQ(pixel.rgb(), tint.rgb()) << name.toStdString();
                }
            }
        }
    }
    EXPECT_TRUE(capture.entries("app").empty());
}

TEST(Symbols, AnUnknownNameDrawsTheNeutralSymbolAndIsLoggedOnce) {
    duruzivoza::test::LogCapture capture;
    const auto first = Symbols::image("no.such.symbol", 24, Qt::black);
    const auto second = Symbols::image("no.such.symbol", 24, Qt::black);
    EXPECT_GT(opaquePixels(first), 10);
    EXPECT_EQ(first, second);
    const auto lines = capture.entries("app");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].message, "symbol no.such.symbol is not in the symbol table");
}

TEST(Symbols, PaintingFitsTheSymbolIntoItsSquare) {
    QImage canvas(40, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        Symbols::paint(painter, QRectF(0, 0, 40, 20), "xmark", Qt::black);
    }
    // Centred: nothing drawn in the outer 10 columns on either side.
    for (int y = 0; y < 20; ++y) {
        for (const int x : {0, 5, 9, 30, 35, 39}) {
            EXPECT_EQ(qAlpha(canvas.pixel(x, y)), 0) << x << "," << y;
        }
    }
    EXPECT_GT(opaquePixels(canvas), 10);
}
