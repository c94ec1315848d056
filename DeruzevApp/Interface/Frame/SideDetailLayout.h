#pragma once

#include "Interface/Design/Spacing.h"
#include "Store/Threads/Timers.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <vector>

namespace deruzev {

// A page whose main content narrows to make room for a detail panel at its
// trailing edge while something is selected.
//
// Opening is staged: the main content narrows while a small bar fades in and
// fills in the empty panel; only when that movement is logically complete
// (the spring within 1 % of its target) does the detail content fade in as
// the bar fades out. Closing takes the panel's content away at once (the
// detail slides out by the trailing edge, a bar fades out) and widens the
// main content again. Every movement takes
// a number, and a completion acts only while its number is the latest, so an
// interrupted opening never reveals the detail after a later close.
//
// Movements run on `timers` (Brand::slide), so tests drive them on a fake clock.
class SideDetailLayout : public QWidget {
    Q_OBJECT

public:
    enum class Stage { closed, arriving, open, closing };
    // The panel's width for the layout's full width.
    using DetailWidth = std::function<double(double fullWidth)>;
    using BuildDetail = std::function<QWidget*()>;

    static constexpr double gap = Spacing::large;
    static constexpr double leadingPadding = Spacing::extraLarge;
    static constexpr double closeButtonSize = 22;
    // Frames of a movement, on the timers.
    static constexpr std::chrono::milliseconds frameInterval{16};

    SideDetailLayout(bool isOpen, DetailWidth detailWidth, double inset, std::function<void()> onClose, QWidget* main,
                     BuildDetail detail, Timers& timers, QWidget* parent = nullptr);
    ~SideDetailLayout() override;

    void setOpen(bool isOpen);
    bool isOpen() const { return isOpen_; }
    // Builds the detail content again in place (another item was selected);
    // nothing moves.
    void reloadDetail();

    Stage stage() const;
    bool isPanelOpen() const { return isPanelOpen_; }
    bool hasPanelArrived() const { return hasPanelArrived_; }
    std::int64_t panelMove() const { return panelMove_; }

    // P for the current width.
    double panelWidth() const;
    // M where the panel is going: W − P − 12 (never below 0) while the panel
    // is open, W otherwise.
    double mainWidth() const;
    // The main content's width as drawn now (moving towards mainWidth()).
    double shownMainWidth() const;

    QWidget* mainContent() const { return main_; }
    // The panel area (above the main content); it takes clicks only while open.
    QWidget* panelLayer() const { return panel_; }
    QWidget* arrivalBar() const { return arrivalBar_; }
    // The detail content as built by the caller, while shown.
    QWidget* detailContent() const { return detail_; }
    QAbstractButton* closeButton() const { return closeButton_; }

signals:
    // The full width and the width left for the main content, on every layout.
    void widthsChanged(double fullWidth, double mainWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Pending {
        std::int64_t number;
        bool open;
    };
    void movePanel(bool open);
    void frame();
    void completeMovements();
    void placeChildren();
    void updatePanel();
    // The arrival bar and the arrived detail fade in (Brand::slide); the bar
    // fades out when it goes, and the detail slides out by the trailing edge.
    void fadeIn(QWidget* widget);
    void fadeOut(QWidget* widget);
    void slideOut(QWidget* widget);

    bool isOpen_;
    DetailWidth detailWidth_;
    double inset_;
    std::function<void()> onClose_;
    QWidget* main_;
    BuildDetail buildDetail_;
    Timers& timers_;

    bool isPanelOpen_ = false;
    bool hasPanelArrived_ = false;
    std::int64_t panelMove_ = 0;
    bool appeared_ = false;

    // The movement: 0 closed, 1 open.
    double fraction_ = 0;
    double from_ = 0;
    double to_ = 0;
    Timers::Clock::time_point startedAt_;
    Timers::Handle frameTimer_ = 0;
    std::vector<Pending> pending_;

    QWidget* panel_;
    QWidget* arrivalBar_ = nullptr;
    QWidget* detailFrame_ = nullptr;
    bool detailFadesIn_ = false;
    QWidget* detail_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
};

// The title row of a detail panel: a leading view, then the title (at most
// two lines, the second cut with an ellipsis) over a view below it; 30
// points kept clear at the trailing edge for the close button.
class SideDetailHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumTitleLines = 2;

    SideDetailHeader(QString title, QWidget* leading, QWidget* below, QWidget* parent = nullptr);

    // The title's lines as drawn in the current width.
    QStringList shownTitleLines() const;
    QWidget* titleView() const { return title_; }

private:
    QWidget* title_;
};

// The scrolling body of a detail panel. The scroll view itself is laid out
// left to right, so its indicator stays at the right edge in right-to-left
// languages, while the content keeps the interface's direction.
class DetailScroll : public QScrollArea {
    Q_OBJECT

public:
    explicit DetailScroll(QWidget* content, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto,
                          QWidget* parent = nullptr);
};

// Runs `action` on a single click that falls on empty space of `view`: a
// click its children take (controls, text) goes to them alone.
void onBackgroundTap(QWidget* view, std::function<void()> action);

} // namespace deruzev
