#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Modules/DiskMap/DiskMapNode.h"
#include "Store/DiskMap/TreemapLayout.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace deruzev {

// The disk map's treemap: the children of the focused folder as rounded
// tiles, sized by their bytes, in one painted widget (no widget per tile).
//
// The layout runs on a worker whenever the children or the size change and
// comes back tagged with what it was made for; a layout overtaken by newer
// children or a newer size is dropped. Until the new one lands the last one
// is painted. The worker also resolves each child's canonical path, so
// painting (which dims the tiles moved to the Trash) touches no file system.
//
// A new folder in focus moves the tiles there on Brand::settle (tiles matched
// by their position among the children); new children of the same folder, a
// new size, a new selection or trashed set show at once.
//
// The tile under the pointer answers clicks and tooltips: its rectangle less
// the 1.5-point gap, corners included; the gaps answer nothing. Keyboard:
// arrows move the current tile, Return or Space click it, Backspace goes up.
// Each tile is a child of the widget for assistive technology.
class TreemapTiles : public QWidget {
    Q_OBJECT

public:
    // The gap between neighbouring tiles, in points.
    static constexpr double gap = 1.5;
    static constexpr double cornerRadius = 8;
    // A tile gets a label only when its slice is at least this large.
    static constexpr double labelWidth = 74;
    static constexpr double labelHeight = 34;
    static constexpr double trashedOpacity = 0.32;
    static constexpr double minimumHeight = 140;
    static constexpr std::chrono::milliseconds frameInterval{16};

    // What one layout was made for, and what it gave.
    struct Layout {
        std::uint64_t generation = 0;
        QSizeF size;
        // The focused folder's path, to tell a move to another folder from
        // a refresh of the same one.
        std::vector<std::string> focus;
        std::vector<duruzivoza::DiskMapNode> children;
        std::vector<TreemapSlice> slices;
        // Per child: its canonical path, none for a rest node.
        std::vector<std::optional<std::string>> canonicalPaths;
    };
    // Runs `job` somewhere and hands its result to `land` on the widget's
    // thread. The default runs it on a worker thread kept for layouts.
    using LayoutRunner =
        std::function<void(QObject* context, std::function<Layout()> job, std::function<void(Layout)> land)>;
    static LayoutRunner workerRunner();
    // Runs the job at once, in the caller (for tests and the screens program).
    static LayoutRunner inlineRunner();

    // One tile as shown now.
    struct Tile {
        int index = 0;
        duruzivoza::DiskMapNode node;
        // The slice's rectangle (labels are decided on it) and the framed,
        // hit-tested rectangle inside it.
        QRectF slice;
        QRectF frame;
    };

    // Where a tile's name and its chevron go inside the tile's padded
    // rectangle: the name from the leading edge in `nameRoom`, the chevron
    // just after the name's shown width (on its left, right to left).
    struct LabelPlaces {
        QRectF name;
        QRectF symbol;
    };
    static LabelPlaces labelPlaces(const QRectF& inner, double nameRoom, double nameWidth, double symbolSize,
                                   Qt::LayoutDirection direction);

    explicit TreemapTiles(Timers& timers, LayoutRunner runner = workerRunner(), QWidget* parent = nullptr);
    ~TreemapTiles() override;

    // The focused folder's children in the tree's order, and its path.
    void setContent(std::vector<duruzivoza::DiskMapNode> children, std::vector<std::string> focus);
    void setSelectedID(std::optional<std::string> id);
    // Canonical paths of the nodes moved to the Trash.
    void setTrashed(std::set<std::string> paths);

    // A click (or Return, Space) on a tile, and Backspace.
    std::function<void(const duruzivoza::DiskMapNode&)> onClick;
    std::function<void()> onUp;

    // How a node is called: "n items" for a rest node, else its name.
    static QString name(const duruzivoza::DiskMapNode& node);
    // The tooltip: name and size.
    static QString help(const duruzivoza::DiskMapNode& node);
    static QString byteCount(std::int64_t bytes);
    // Whether a slice this size carries a label.
    static bool hasLabel(const QRectF& slice);
    // The framed rectangle of a slice: less the gap, never negative, same centre.
    static QRectF framed(const QRectF& slice);
    static const AppearanceColor& fill(const duruzivoza::DiskMapNode& node, int hue);

    // State, for the page and for tests.
    const Layout& layout() const { return layout_; }
    bool hasLayout() const { return hasLayout_; }
    std::vector<Tile> tiles() const;
    // The tile (position in tiles()) whose framed rectangle holds the point.
    std::optional<std::size_t> tileAt(const QPointF& point) const;
    bool isDimmed(const Tile& tile) const;
    bool isSelected(const Tile& tile) const;
    // The child index of the keyboard's current tile.
    std::optional<int> currentIndex() const { return current_; }
    bool isAnimating() const { return frameTimer_ != 0; }
    // Tiles drawn by the last paint.
    int paintedTileCount() const { return paintedTileCount_; }
    // Layouts asked for so far (the worker's load).
    std::uint64_t requestedLayouts() const { return generation_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void requestLayout();
    void land(Layout layout);
    void frame();
    void stopAnimation();
    void paintTile(QPainter& painter, const Tile& tile);
    void moveCurrent(int key);
    void click(std::size_t position);
    void announceReorder();

    Timers& timers_;
    LayoutRunner runner_;
    std::vector<duruzivoza::DiskMapNode> children_;
    std::vector<std::string> focus_;
    std::optional<std::string> selectedID_;
    std::set<std::string> trashed_;

    std::uint64_t generation_ = 0;
    QSizeF requestedSize_;
    Layout layout_;
    bool hasLayout_ = false;
    // Rectangles shown now, one per slice of layout_ (moving while animating).
    std::vector<QRectF> shown_;
    std::vector<QRectF> from_;
    Timers::Clock::time_point movedAt_{};
    Timers::Handle frameTimer_ = 0;

    std::optional<int> current_;
    std::optional<std::size_t> pressed_;
    int paintedTileCount_ = 0;
};

} // namespace deruzev
