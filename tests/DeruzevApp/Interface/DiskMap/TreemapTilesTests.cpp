#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/DiskMap/TreemapTiles.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <deque>
#include <filesystem>

using namespace deruzev;
using namespace deruzev::test;
using namespace std::chrono_literals;
using duruzivoza::DiskMapNode;
using NodeKind = duruzivoza::DiskMapNode::Kind;

namespace {

DiskMapNode file(const std::string& path, std::int64_t bytes) {
    return DiskMapNode::atPath(path, std::filesystem::path(path).filename().string(), bytes, NodeKind::file(), {}, {},
                               true);
}

DiskMapNode folder(const std::string& path, std::int64_t bytes, std::vector<DiskMapNode> children) {
    return DiskMapNode::atPath(path, std::filesystem::path(path).filename().string(), bytes, NodeKind::directory(),
                               std::move(children), {}, true);
}

DiskMapNode rest(const std::string& folderPath, std::int64_t bytes, std::int64_t items) {
    return DiskMapNode(std::nullopt, folderPath, bytes, NodeKind::rest(items), {}, {}, true);
}

// A tiles widget on a fake clock, laid out at once, shown at a fixed size.
struct Tiles {
    FakeTimers timers;
    TreemapTiles widget{timers, TreemapTiles::inlineRunner()};
    std::vector<std::string> clicked;
    int ups = 0;

    explicit Tiles(QSize size = {200, 150}) {
        widget.onClick = [this](const DiskMapNode& node) { clicked.push_back(node.name()); };
        widget.onUp = [this] { ++ups; };
        widget.resize(size);
        widget.show();
        runUntil([this] { return widget.windowHandle() && widget.windowHandle()->isExposed(); });
    }

    void click(QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }
    void key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    std::optional<int> indexAt(QPointF at) const {
        if (auto position = widget.tileAt(at)) {
            return widget.tiles()[*position].index;
        }
        return std::nullopt;
    }
};

TEST(TreemapTiles, ClicksBelongToTheFramedTilesAndTheGapsAreInert) {
    // Two equal children in 280 by 140: two 140 by 140 slices side by side,
    // each framed 138.5 points wide about its centre.
    Tiles tiles({280, 140});
    tiles.widget.setContent({file("/r/a", 10), file("/r/b", 10)}, {});
    struct Case {
        const char* where;
        QPointF point;
        std::optional<int> index;
    };
    const Case cases[] = {
        {"middle of the first", {70, 70}, 0},
        {"middle of the second", {210, 70}, 1},
        {"top-left corner, rounded but inside the frame", {0.8, 0.8}, 0},
        {"bottom-right corner of the second", {279.2, 139.2}, 1},
        {"gap between the two", {140, 70}, std::nullopt},
        {"outer gap at the left", {0.5, 70}, std::nullopt},
        {"outer gap at the bottom", {70, 139.5}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tiles.indexAt(c.point), c.index) << c.where;
    }

    tiles.click({140, 70});
    EXPECT_TRUE(tiles.clicked.empty());
    tiles.click({210, 70});
    EXPECT_EQ(tiles.clicked, (std::vector<std::string>{"b"}));
}

TEST(TreemapTiles, FramesLabelsAndColours) {
    struct LabelCase {
        QSizeF slice;
        bool label;
    };
    for (const LabelCase c : {LabelCase{{74, 34}, true}, LabelCase{{73.9, 200}, false}, LabelCase{{300, 33.9}, false},
                              LabelCase{{1, 1}, false}}) {
        EXPECT_EQ(TreemapTiles::hasLabel(QRectF(QPointF(3, 4), c.slice)), c.label)
            << c.slice.width() << " by " << c.slice.height();
    }

    // A sliver thinner than the gap frames to nothing, never to a negative size.
    const QRectF sliver = TreemapTiles::framed(QRectF(10, 10, 1, 40));
    EXPECT_EQ(sliver.width(), 0);
    EXPECT_EQ(sliver.height(), 38.5);
    EXPECT_EQ(sliver.center(), QPointF(10.5, 30));

    // Colours follow the child's position and wrap after six; a rest node
    // always takes the rest fill.
    const auto plain = file("/r/a", 1);
    EXPECT_EQ(TreemapTiles::fill(plain, 6), TreemapTiles::fill(plain, 0));
    EXPECT_EQ(TreemapTiles::fill(plain, 6), Brand::mapSlice(0));
    EXPECT_NE(TreemapTiles::fill(plain, 1), Brand::mapSlice(0));
    EXPECT_EQ(TreemapTiles::fill(rest("/r", 1, 3), 0), Brand::mapRestFill());
    EXPECT_EQ(TreemapTiles::fill(rest("/r", 1, 3), 4), Brand::mapRestFill());
}

// A tile's name starts at its leading edge and the chevron follows the name,
// never over it: in a right-to-left map the chevron once stayed on the left
// while the name moved right, and a narrow tile drew it over the name.
TEST(TreemapTiles, NewUserTheChevronFollowsTheNameOnItsTrailingSideInBothDirections) {
    const QRectF inner(10, 20, 80, 30);
    constexpr double symbol = 14;
    const double room = inner.width() - symbol - 4;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const double nameWidth : {20.0, room - 1, room + 40}) {
            SCOPED_TRACE(std::string(direction == Qt::RightToLeft ? "right to left, " : "left to right, ") +
                         std::to_string(nameWidth));
            const auto places = TreemapTiles::labelPlaces(inner, room, nameWidth, symbol, direction);
            const double shown = std::min(nameWidth, room);
            const QRectF drawnName = direction == Qt::RightToLeft
                                         ? QRectF(places.name.right() - shown, inner.top(), shown, symbol)
                                         : QRectF(places.name.left(), inner.top(), shown, symbol);
            EXPECT_FALSE(drawnName.intersects(places.symbol));
            EXPECT_TRUE(inner.contains(places.symbol));
            EXPECT_TRUE(inner.contains(places.name));
            if (direction == Qt::RightToLeft) {
                EXPECT_DOUBLE_EQ(places.name.right(), inner.right());
                EXPECT_LT(places.symbol.right(), drawnName.left());
            } else {
                EXPECT_DOUBLE_EQ(places.name.left(), inner.left());
                EXPECT_GT(places.symbol.left(), drawnName.right());
            }
        }
    }
}

TEST(TreemapTiles, NamesTooltipsAndAccessibleChildren) {
    Tiles tiles({400, 300});
    tiles.widget.setContent(
        {folder("/r/big", 600, {file("/r/big/x", 600)}), file("/r/small", 300), rest("/r", 100, 12)}, {});
    const QString separator = QStringLiteral(" \u00B7 ");
    EXPECT_EQ(TreemapTiles::name(rest("/r", 100, 12)), QString::fromStdString(duruzivoza::L("map.kind.rest", 12)));
    EXPECT_EQ(TreemapTiles::help(file("/r/small", 300)),
              QStringLiteral("small") + separator + TreemapTiles::byteCount(300));

    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(&tiles.widget);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->childCount(), 3);
    EXPECT_EQ(map->child(0)->text(QAccessible::Name), QStringLiteral("big"));
    EXPECT_EQ(map->child(0)->text(QAccessible::Value), TreemapTiles::byteCount(600));
    EXPECT_EQ(map->child(2)->text(QAccessible::Name), TreemapTiles::name(rest("/r", 100, 12)));
    EXPECT_EQ(map->child(1)->parent(), map);
    EXPECT_EQ(map->indexOfChild(map->child(1)), 1);
    const QRect second = map->child(1)->rect();
    EXPECT_EQ(second.size(), tiles.widget.tiles()[1].frame.toAlignedRect().size());
    EXPECT_EQ(map->childAt(second.center().x(), second.center().y()), map->child(1));

    // A new layout gives new children; the old ones no longer answer.
    tiles.widget.setContent({file("/r/only", 5)}, {});
    EXPECT_EQ(map->childCount(), 1);
    EXPECT_EQ(map->child(0)->text(QAccessible::Name), QStringLiteral("only"));
}

TEST(TreemapTiles, KeyboardMovesTheCurrentTileClicksItAndGoesUp) {
    // Four equal children in a square: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
    Tiles tiles({200, 200});
    tiles.widget.setContent({file("/r/a", 1), file("/r/b", 1), file("/r/c", 1), file("/r/d", 1)}, {});
    EXPECT_EQ(tiles.widget.currentIndex(), std::nullopt);
    tiles.key(Qt::Key_Right);
    EXPECT_EQ(tiles.widget.currentIndex(), 0); // the first arrow picks the first tile
    tiles.key(Qt::Key_Right);
    EXPECT_EQ(tiles.widget.currentIndex(), 2);
    tiles.key(Qt::Key_Right);
    EXPECT_EQ(tiles.widget.currentIndex(), 2); // nothing further right
    tiles.key(Qt::Key_Down);
    EXPECT_EQ(tiles.widget.currentIndex(), 3);
    tiles.key(Qt::Key_Left);
    EXPECT_EQ(tiles.widget.currentIndex(), 1);
    tiles.key(Qt::Key_Up);
    EXPECT_EQ(tiles.widget.currentIndex(), 0);

    tiles.key(Qt::Key_Return);
    tiles.key(Qt::Key_Space);
    EXPECT_EQ(tiles.clicked, (std::vector<std::string>{"a", "a"}));
    tiles.key(Qt::Key_Backspace);
    EXPECT_EQ(tiles.ups, 1);
}

TEST(TreemapTiles, AnotherFolderMovesOnSettleWhileRefreshesShowAtOnce) {
    Tiles tiles({300, 200});
    tiles.widget.setContent({file("/r/a", 10), file("/r/b", 5)}, {});
    EXPECT_FALSE(tiles.widget.isAnimating()); // the first layout just shows

    // A refresh of the same folder (a poll during a walk): no movement.
    tiles.widget.setContent({file("/r/a", 10), file("/r/b", 5), file("/r/c", 5)}, {});
    EXPECT_FALSE(tiles.widget.isAnimating());
    EXPECT_EQ(tiles.widget.tiles()[0].slice, tiles.widget.layout().slices[0].rect);

    // Into a folder: tiles start where the tile of the same position was.
    const QRectF firstBefore = tiles.widget.tiles()[0].slice;
    tiles.widget.setContent({file("/r/a/x", 1), file("/r/a/y", 3)}, {"a"});
    EXPECT_TRUE(tiles.widget.isAnimating());
    EXPECT_EQ(tiles.widget.tiles()[0].slice, firstBefore);
    tiles.timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds / 2));
    EXPECT_TRUE(tiles.widget.isAnimating());
    EXPECT_NE(tiles.widget.tiles()[0].slice, tiles.widget.layout().slices[0].rect);
    tiles.timers.advanceTo(std::chrono::milliseconds(Brand::settle().durationMilliseconds + 50));
    EXPECT_FALSE(tiles.widget.isAnimating());
    for (std::size_t i = 0; i < tiles.widget.tiles().size(); ++i) {
        EXPECT_EQ(tiles.widget.tiles()[i].slice, tiles.widget.layout().slices[i].rect);
    }
}

TEST(TreemapTiles, LayoutsOvertakenByNewerChildrenOrSizesAreDropped) {
    // Jobs wait until the test lets them run, in any order.
    struct Held {
        std::function<TreemapTiles::Layout()> job;
        std::function<void(TreemapTiles::Layout)> land;
    };
    std::deque<Held> held;
    FakeTimers timers;
    TreemapTiles widget(timers, [&held](QObject*, auto job, auto land) {
        held.push_back({std::move(job), std::move(land)});
    });
    widget.resize(200, 150);
    widget.show();
    settle();
    held.clear();
    widget.setContent({file("/r/old", 1)}, {});
    widget.setContent({file("/r/new", 1)}, {});
    ASSERT_GE(held.size(), 2u);
    const Held newest = held.back();
    held.pop_back();
    newest.land(newest.job());
    ASSERT_TRUE(widget.hasLayout());
    EXPECT_EQ(widget.layout().children[0].name(), "new");
    for (const Held& older : held) {
        older.land(older.job());
    }
    EXPECT_EQ(widget.layout().children[0].name(), "new");

    // A resize asks again; until it lands the last layout stays painted.
    const auto requested = widget.requestedLayouts();
    widget.resize(300, 150);
    EXPECT_EQ(widget.requestedLayouts(), requested + 1);
    EXPECT_EQ(widget.layout().size, QSizeF(200, 150));
}

// A tile is known by its own place (its folder's links resolved, a link
// itself kept), as the model keys the nodes it moved to the Trash: a moved
// link dims, its target does not.
TEST(TreemapTiles, TheWorkerResolvesEachTilesPlaceSoTrashedTilesDimWithoutAFileSystemCall) {
    duruzivoza::test::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    FakeTimers timers;
    TreemapTiles widget(timers); // the worker thread
    widget.resize(200, 100);
    widget.setContent({file((folder / "link").string(), 5), file((folder / "other").string(), 5)}, {});
    ASSERT_TRUE(runUntil([&] { return widget.hasLayout(); }));
    ASSERT_EQ(widget.layout().canonicalPaths.size(), 2u);
    EXPECT_EQ(widget.layout().canonicalPaths[0], duruzivoza::PathIdentity::location(folder / "link"));

    widget.setTrashed({duruzivoza::PathIdentity::canonical(folder / "real")});
    EXPECT_FALSE(widget.isDimmed(widget.tiles()[0])) << "the link's target went, not the link";
    widget.setTrashed({duruzivoza::PathIdentity::location(folder / "link")});
    const auto shown = widget.tiles();
    EXPECT_TRUE(widget.isDimmed(shown[0]));
    EXPECT_FALSE(widget.isDimmed(shown[1]));
}

TEST(TreemapTiles, ADimmedSelectedTileKeepsItsOutlineAtFullStrength) {
    Tiles tiles({200, 100});
    tiles.widget.setContent({file("/r/a", 10), file("/r/b", 10)}, {});
    tiles.widget.setSelectedID(file("/r/a", 10).id());
    tiles.widget.setTrashed({"/r/a"});
    const auto shown = tiles.widget.tiles();
    ASSERT_TRUE(tiles.widget.isDimmed(shown[0]));
    ASSERT_TRUE(tiles.widget.isSelected(shown[0]));

    QImage image(tiles.widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    tiles.widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor accent = Brand::accent().current();
    // On the outline (drawn inside the frame's edge), at mid-height.
    const QColor edge = image.pixelColor(QPoint(2, 50));
    EXPECT_NEAR(edge.red(), accent.red(), 24);
    EXPECT_NEAR(edge.green(), accent.green(), 24);
    EXPECT_NEAR(edge.blue(), accent.blue(), 24);
    EXPECT_EQ(edge.alpha(), 255);
    // Inside, the fill shows at the dimmed strength.
    const QColor inside = image.pixelColor(QPoint(50, 80));
    EXPECT_LT(inside.alpha(), 128);
}

TEST(TreemapTiles, PaintsOnlyTilesMeetingTheExposedRegionAndAtLeastAPixelWide) {
    Tiles tiles({200, 100});
    // Two large tiles and a sliver far too thin to draw.
    tiles.widget.setContent({file("/r/a", 1000000), file("/r/b", 1000000), file("/r/c", 1)}, {});
    const auto shown = tiles.widget.tiles();
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_LT(shown[2].frame.width() * shown[2].frame.height(), 1);

    tiles.widget.repaint();
    EXPECT_EQ(tiles.widget.paintedTileCount(), 2);
    tiles.widget.repaint(shown[0].frame.adjusted(4, 4, -4, -4).toAlignedRect());
    EXPECT_EQ(tiles.widget.paintedTileCount(), 1);
}

TEST(TreemapTiles, NothingNewAsksForNoLayoutAndNoPaint) {
    Tiles tiles({200, 100});
    const std::vector<DiskMapNode> children{file("/r/a", 10), file("/r/b", 10)};
    tiles.widget.setContent(children, {"x"});
    settle();
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        explicit Counter(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++*paints;
            }
            return false;
        }
    } counter(&paints);
    tiles.widget.installEventFilter(&counter);
    const auto requested = tiles.widget.requestedLayouts();

    tiles.widget.setContent(children, {"x"});
    tiles.widget.setSelectedID(std::nullopt);
    tiles.widget.setTrashed({});
    settle();
    EXPECT_EQ(tiles.widget.requestedLayouts(), requested);
    EXPECT_EQ(paints, 0);

    tiles.widget.setSelectedID(children[1].id());
    settle();
    EXPECT_EQ(paints, 1);
    tiles.widget.removeEventFilter(&counter);
}

TEST(TreemapTiles, ChildrenWithoutBytesGetNoTile) {
    Tiles tiles;
    tiles.widget.setContent({file("/r/a", 0), file("/r/b", 0)}, {});
    EXPECT_TRUE(tiles.widget.hasLayout());
    EXPECT_TRUE(tiles.widget.tiles().empty());
    tiles.click({100, 75});
    EXPECT_TRUE(tiles.clicked.empty());
}

} // namespace
