#include "Interface/Design/Symbols.h"
#include "Model/CleanupGroups.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Modules/ScanModule.h"
#include "TestPaths.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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

// Every symbol name the screens use is in the table. Names come from the
// tables (modules, groups) and from the sources: every literal of a symbol
// name's shape (lower-case words joined by dots) whose first word is one the
// table's names start with is taken for a symbol name, unless it is a text key
// or one of the few ids below that happen to look like one.
TEST(Symbols, NewUserAChevronIsAsTallAsTheTextItStandsBeside) {
    // A chevron drawn in a 12-point box beside 12-point text is as tall as
    // the letters are, not a speck in the middle third of the box.
    auto inkHeight = [](const QImage& image) {
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 64) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return bottom < top ? 0 : bottom - top + 1;
    };
    for (const char* name : {"chevron.forward", "chevron.right", "chevron.down"}) {
        const QImage shown = Symbols::image(QString::fromLatin1(name), 12, Qt::black, 2.0);
        EXPECT_GE(inkHeight(name == std::string("chevron.down") ? shown.transformed(QTransform().rotate(90)) : shown),
                  static_cast<int>(0.75 * shown.height()))
            << name;
    }
    // The other symbols keep their grid, and drawing a chevron leaves it so.
    const QImage before = Symbols::image(QStringLiteral("folder"), 24, Qt::black);
    Symbols::image(QStringLiteral("chevron.forward"), 24, Qt::black);
    EXPECT_EQ(Symbols::image(QStringLiteral("folder"), 24, Qt::black), before);
    EXPECT_EQ(Symbols::image(QStringLiteral("chevron.forward.circle"), 24, Qt::black).size(), QSize(24, 24));
    EXPECT_LE(inkHeight(Symbols::image(QStringLiteral("chevron.forward.circle"), 24, Qt::black)), 22)
        << "the circled chevron is a whole drawing";
}

TEST(Symbols, EverySymbolNameUsedIsInTheTable) {
    std::set<std::string> firstWords;
    for (const auto& name : Symbols::names()) {
        firstWords.insert(name.section(QLatin1Char('.'), 0, 0).toStdString());
    }
    std::set<std::string> keys;
    {
        std::ifstream strings(std::string(DERUZEV_SOURCE_DIR) +
                              "/DuruzivOza/Resources/DuruzivOza_DuruzivOza.bundle/en.lproj/Localizable.strings");
        const std::regex key(R"re(^"([^"]+)"\s*=)re");
        std::string line;
        std::smatch match;
        while (std::getline(strings, line)) {
            if (std::regex_search(line, match, key)) {
                keys.insert(match[1]);
            }
        }
    }
    ASSERT_FALSE(keys.empty());
    // Panel alert ids ("battery.low") name alerts, not symbols.
    const std::set<std::string> notSymbols{"battery.low", "battery.hot"};

    const std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re");
    std::set<std::string> used;
    const std::filesystem::path sources = std::filesystem::path(DERUZEV_SOURCE_DIR) / "DeruzevApp";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        std::ifstream file(entry.path());
        std::ostringstream contents;
        contents << file.rdbuf();
        const std::string text = contents.str();
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (name.ends_with(".svg")) {
                continue; // the table's own drawings
            }
            if (firstWords.contains(name.substr(0, name.find('.'))) && !keys.contains(name) &&
                !notSymbols.contains(name)) {
                used.insert(name);
            }
        }
    }
    for (const auto module : ScanModules::allCases()) {
        used.insert(std::string(ScanModules::symbolName(module)));
    }
    for (const auto groupID : duruzivoza::CleanupGroups::displayOrder()) {
        used.insert(GroupSymbol::name(groupID));
    }
    EXPECT_GT(used.size(), 50u);
    for (const auto& name : used) {
        EXPECT_TRUE(Symbols::fileFor(QString::fromStdString(name))) << name;
    }
}
