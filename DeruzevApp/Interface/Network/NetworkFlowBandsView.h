#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/UnderlayCopy.h"
#include "Interface/Network/FlowBandRaster.h"
#include "Store/Network/NetworkFlowBands.h"
#include "Store/Threads/Timers.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class QWindow;

namespace deruzev {

// The bands of the flow diagram: one painted widget under the node columns
// that never takes the mouse. Each update is planned by NetworkFlowBands::plan
// and carried out on `timers`: new nodes reshape the bands over a 1.4 s
// spring (new bands grow from a hairline), new traffic makes them jump, a new
// width squeezes them at once and rebuilds them 0.2 s after the last change,
// the detail panel squeezes them over 0.55 s, a new selection fades the
// unrelated bands to a ghost.
//
// A band's centre line and ripple envelope are worked out when it is shaped;
// a frame only adds the ripple at the phase the clock gives (one loop every
// 6 s, all bands in step) and moves the running light (one sweep every
// 3.2 s). Frames run at 30 per second, and only while the widget is shown in
// a window that is visible, not minimised and exposed, and has bands.
// Right to left, the whole stage is mirrored.
class NetworkFlowBandsView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds frameInterval{33};
    // Below the bands lie only the chart, the card's surface and the
    // window's background. They change with the palette, the style, the
    // view's place and size and the window's size, all of which drop the
    // copy of them the frames lay back; so one frame in five seconds, not
    // one in each second, has them paint again to make sure.
    static constexpr int framesBetweenCopies = 150;

    explicit NetworkFlowBandsView(Timers& timers, QWidget* parent = nullptr);
    ~NetworkFlowBandsView() override;

    void apply(const NetworkFlowBands& inputs);
    const NetworkFlowBands& inputs() const { return inputs_; }

    // The width the bands were last shaped for.
    double builtWidth() const { return builtWidth_; }
    // Room kept above the layout's top (and below its bottom) for the
    // ripple of the bands at its edges: the bands are drawn this far down.
    void setTopInset(double inset);
    double topInset() const { return topInset_; }
    // Keys of the bands on screen, in drawing order, and of those fading out.
    std::vector<std::string> drawnKeys() const;
    std::vector<std::string> fadingKeys() const;

    // A band as presented now.
    struct Look {
        double thickness = 0;
        double swell = 0;
        double fillOpacity = 0;
        double lightOpacity = 0;
        // The whole band's opacity: below 1 while it fades out.
        double opacity = 1;
        bool isAITool = false;
    };
    std::optional<Look> look(const std::string& key) const;
    // The stage's horizontal squeeze as presented now.
    double squeeze() const;
    bool isRebuildPending() const { return rebuild_ != 0; }
    // Whether frames are running.
    bool isTicking() const { return frameTimer_ != 0; }
    // Called at the start of every frame, before its rectangle is worked
    // out: what moves with the bands (the nodes their ends meet) moves in
    // the same paint.
    void setBeforeFrame(std::function<void()> step) { beforeFrame_ = std::move(step); }
    // How many frames have been drawn since the widget was made.
    int framesTicked() const { return frames_; }
    // The part of the widget the bands may cover now at any ripple phase:
    // between the two node columns, from the highest crest to the lowest
    // trough; empty without bands.
    QRect bandsRect() const;
    // Whether a band's shape or the stage's squeeze is still moving.
    bool isReshaping() const;
    // What the next frame repaints: the bands' rectangle and what the last
    // frame covered; while reshaping, also where the bands will be a frame
    // interval later.
    QRect frameRect() const;

    // The index in the frame of the band under a point in the widget's
    // coordinates, for bands ending at the current chart width; mirrored
    // right to left.
    std::optional<int> bandAt(QPointF point) const;
    // From the stage's coordinates to the widget's.
    QTransform stageTransform() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Works out the bands as they stand now, for the paint under way.
    void prepareBands();
    // Draws the prepared bands over the pixels of `image` within `clip`;
    // `base` maps the widget's coordinates to the image's pixels. With
    // `rowsBelow`, over those rows' colours instead (see
    // FlowBandRaster::draw).
    void paintBands(QImage& image, const QRect& clip, const QTransform& base, std::span<const QRgb> rowsBelow = {});
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using TimePoint = Timers::Clock::time_point;

    // A value easing from one level to another over a spring.
    struct Tween {
        double from = 0;
        double to = 0;
        TimePoint start;
        Motion motion;

        double at(TimePoint now) const;
        bool isMoving(TimePoint now) const;
        void jump(double value);
        void move(double value, TimePoint now, const Motion& over);
    };

    struct Layers {
        NetworkFlowFrame::Band band;
        NetworkFlowFrame::Band::Shape from;
        NetworkFlowFrame::Band::Shape to;
        TimePoint moveStart;
        Motion move;
        Tween fill;
        Tween light;
        Tween opacity;
        int z = 0;

        NetworkFlowFrame::Band::Shape shapeAt(TimePoint now) const;
    };

    void redraw(std::optional<std::chrono::milliseconds> moving, bool keepColours);
    void squeezeStage(std::optional<std::chrono::milliseconds> moving);
    void recolour();
    void rebuildWhenSettled();
    double fillLevel(const NetworkFlowFrame::Band& band) const;
    double lightLevel(const NetworkFlowFrame::Band& band) const;
    double bandsEnd() const { return builtWidth_ - NetworkFlowBands::companyColumn; }
    QRect bandsRectAt(TimePoint at) const;
    QTransform stageTransformAt(TimePoint at) const;

    void followWindow();
    void updateTicking();
    void tick();
    void dropFaded();

    Timers& timers_;
    NetworkFlowBands inputs_;
    double builtWidth_ = 0;
    double topInset_ = 0;
    std::unordered_map<std::string, Layers> drawn_;
    std::vector<Layers> fading_;
    Tween squeeze_;
    Timers::Handle rebuild_ = 0;
    Timers::Handle frameTimer_ = 0;
    int frames_ = 0;
    std::function<void()> beforeFrame_;
    // What the last paint covered: the next frame clears it too.
    QRect paintedRect_;
    // The image a frame's bands are drawn into before they reach the widget,
    // the bands' upper edges and the rasterizer (kept between frames so their
    // memory is reused).
    QImage frame_;
    // What the widgets below painted under the bands: frames that only move
    // the ripple and the light lay it back instead of having the window and
    // the card paint under them thirty times a second.
    UnderlayCopy underlay_{*this, framesBetweenCopies};
    std::vector<std::vector<QPointF>> edges_;
    // The bands and the running light of the paint under way.
    std::vector<FlowBandRaster::Band> paintedBands_;
    FlowBandRaster::Light light_;
    QTransform stage_;
    FlowBandRaster raster_;
    // The colour of each row of pixels below, where it is one colour.
    std::vector<QRgb> rowsBelow_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
};

} // namespace deruzev
