#include "Interface/Network/NetworkFlowBandsView.h"

#include "Interface/Design/WatchesWhileVisible.h"

#include <QEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>

namespace deruzev {
namespace {

using FrameBand = NetworkFlowFrame::Band;
using BandShape = FrameBand::Shape;

double bandSeconds(Timers::Clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

double bandFraction(double value) { return value - std::floor(value); }

double bandProgress(const Motion& motion, Timers::Clock::time_point start, Timers::Clock::time_point now) {
    if (motion.durationMilliseconds <= 0) {
        return 1;
    }
    const double t = std::chrono::duration<double, std::milli>(now - start).count() / motion.durationMilliseconds;
    return t >= 1 ? 1 : motion.curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

Motion bandSpringFor(std::chrono::milliseconds perceptual) {
    return Brand::spring(std::chrono::duration<double>(perceptual).count());
}

BandShape blendBand(const BandShape& from, const BandShape& to, double amount) {
    if (amount >= 1) {
        return to;
    }
    BandShape made;
    for (std::size_t index = 0; index < made.top.size(); ++index) {
        made.top[index] = from.top[index] + (to.top[index] - from.top[index]) * amount;
        made.envelope[index] = from.envelope[index] + (to.envelope[index] - from.envelope[index]) * amount;
    }
    made.thickness = from.thickness + (to.thickness - from.thickness) * amount;
    return made;
}

// The same band as a line along its centre: no thickness, no ripple.
BandShape bandHairline(const FrameBand& band, double from, double to) {
    FrameBand line = band;
    line.thickness = 0;
    line.swell = 0;
    return line.shape(from, to);
}

} // namespace

// Tween

double NetworkFlowBandsView::Tween::at(TimePoint now) const {
    return from + (to - from) * bandProgress(motion, start, now);
}

bool NetworkFlowBandsView::Tween::isMoving(TimePoint now) const {
    return from != to && bandProgress(motion, start, now) < 1;
}

void NetworkFlowBandsView::Tween::jump(double value) {
    from = value;
    to = value;
    motion = Motion{};
}

void NetworkFlowBandsView::Tween::move(double value, TimePoint now, const Motion& over) {
    from = at(now);
    to = value;
    start = now;
    motion = over;
}

BandShape NetworkFlowBandsView::Layers::shapeAt(TimePoint now) const {
    return blendBand(from, to, bandProgress(move, moveStart, now));
}

// NetworkFlowBandsView

NetworkFlowBandsView::NetworkFlowBandsView(Timers& timers, QWidget* parent) : QWidget(parent), timers_(timers) {
    setObjectName(QStringLiteral("NetworkFlowBands"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    squeeze_.jump(1);
}

NetworkFlowBandsView::~NetworkFlowBandsView() {
    timers_.cancel(rebuild_);
    timers_.cancel(frameTimer_);
}

void NetworkFlowBandsView::apply(const NetworkFlowBands& next) {
    const auto plan = NetworkFlowBands::plan(inputs_, next);
    inputs_ = next;
    using Plan = NetworkFlowBands::Plan;
    if (plan.redraw != Plan::Redraw::none) {
        builtWidth_ = inputs_.width;
        redraw(plan.redraw == Plan::Redraw::move ? std::optional(NetworkFlowBands::reshape) : std::nullopt,
               plan.recolour);
    }
    if (plan.rebuildWhenSettled) {
        rebuildWhenSettled();
    }
    if (plan.squeeze != Plan::Squeeze::none) {
        squeezeStage(plan.squeeze == Plan::Squeeze::move ? std::optional(NetworkFlowBands::fade) : std::nullopt);
    }
    if (plan.recolour) {
        recolour();
    }
    updateTicking();
    // The same inputs again (the diagram hands them over with every step of
    // its nodes' glide) change nothing on screen.
    if (plan != NetworkFlowBands::Plan{}) {
        update();
    }
}

double NetworkFlowBandsView::fillLevel(const FrameBand& band) const {
    const bool ghost = inputs_.litKeys && !inputs_.litKeys->contains(band.key);
    return ghost ? NetworkFlowBands::ghostOpacity : NetworkFlowBands::fillOpacity;
}

double NetworkFlowBandsView::lightLevel(const FrameBand& band) const {
    const bool ghost = inputs_.litKeys && !inputs_.litKeys->contains(band.key);
    return ghost ? 0.0 : static_cast<double>(band.pulse);
}

void NetworkFlowBandsView::redraw(std::optional<std::chrono::milliseconds> moving, bool keepColours) {
    if (!NetworkFlowBands::hasRoom(builtWidth_)) {
        drawn_.clear();
        fading_.clear();
        return;
    }
    const auto now = timers_.now();
    const double from = NetworkFlowBands::applicationColumn;
    const double to = bandsEnd();
    const auto motion = moving ? bandSpringFor(*moving) : Motion{};
    std::unordered_map<std::string, Layers> kept;
    const auto& bands = inputs_.frame.bands;
    for (std::size_t index = 0; index < bands.size(); ++index) {
        const auto& band = bands[index];
        if (kept.contains(band.key)) {
            continue; // keys are unique in a frame; never draw one twice
        }
        auto found = drawn_.find(band.key);
        Layers layers;
        const bool isNew = found == drawn_.end();
        if (isNew) {
            layers.to = bandHairline(band, from, to);
            layers.fill.jump(fillLevel(band));
            layers.light.jump(lightLevel(band));
            layers.opacity.jump(1);
        } else {
            layers = std::move(found->second);
            drawn_.erase(found);
        }
        const BandShape target = band.shape(from, to);
        if (moving) {
            layers.from = layers.shapeAt(now);
            layers.moveStart = now;
            layers.move = motion;
        } else {
            layers.from = target;
            layers.move = Motion{};
        }
        layers.to = target;
        layers.band = band;
        layers.z = static_cast<int>(index);
        if (!keepColours || isNew) {
            layers.fill.jump(fillLevel(band));
            layers.light.jump(lightLevel(band));
        }
        kept.emplace(band.key, std::move(layers));
    }
    // Whatever is left is no longer among the bands: it fades out.
    const auto fadeMotion = bandSpringFor(moving.value_or(NetworkFlowBands::fade));
    for (auto& [key, layers] : drawn_) {
        layers.opacity.move(0, now, fadeMotion);
        fading_.push_back(std::move(layers));
    }
    drawn_ = std::move(kept);
}

void NetworkFlowBandsView::squeezeStage(std::optional<std::chrono::milliseconds> moving) {
    const auto factor = NetworkFlowBands::squeezeFactor(builtWidth_, inputs_.chartWidth);
    if (!factor) {
        return;
    }
    if (moving) {
        squeeze_.move(*factor, timers_.now(), bandSpringFor(*moving));
    } else {
        squeeze_.jump(*factor);
    }
}

void NetworkFlowBandsView::recolour() {
    const auto now = timers_.now();
    const auto motion = bandSpringFor(NetworkFlowBands::fade);
    for (auto& [key, layers] : drawn_) {
        layers.fill.move(fillLevel(layers.band), now, motion);
        layers.light.move(lightLevel(layers.band), now, motion);
    }
}

void NetworkFlowBandsView::rebuildWhenSettled() {
    timers_.cancel(rebuild_);
    rebuild_ = timers_.after(NetworkFlowBands::settle, [this] {
        rebuild_ = 0;
        if (builtWidth_ == inputs_.width) {
            return;
        }
        builtWidth_ = inputs_.width;
        redraw(std::nullopt, false);
        squeezeStage(std::nullopt);
        updateTicking();
        update();
    });
}

std::vector<std::string> NetworkFlowBandsView::drawnKeys() const {
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& [key, layers] : drawn_) {
        ordered.emplace_back(layers.z, key);
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> keys;
    for (auto& entry : ordered) {
        keys.push_back(std::move(entry.second));
    }
    return keys;
}

std::vector<std::string> NetworkFlowBandsView::fadingKeys() const {
    std::vector<std::string> keys;
    for (const auto& layers : fading_) {
        keys.push_back(layers.band.key);
    }
    return keys;
}

std::optional<NetworkFlowBandsView::Look> NetworkFlowBandsView::look(const std::string& key) const {
    const auto now = timers_.now();
    const Layers* layers = nullptr;
    if (auto found = drawn_.find(key); found != drawn_.end()) {
        layers = &found->second;
    } else {
        for (const auto& entry : fading_) {
            if (entry.band.key == key) {
                layers = &entry;
            }
        }
    }
    if (layers == nullptr) {
        return std::nullopt;
    }
    const BandShape shape = layers->shapeAt(now);
    const double middle = shape.envelope[FrameBand::samples / 2];
    return Look{shape.thickness,      middle, layers->fill.at(now), layers->light.at(now), layers->opacity.at(now),
                layers->band.isAITool};
}

double NetworkFlowBandsView::squeeze() const { return squeeze_.at(timers_.now()); }

QTransform NetworkFlowBandsView::stageTransform() const { return stageTransformAt(timers_.now()); }

QTransform NetworkFlowBandsView::stageTransformAt(TimePoint at) const {
    QTransform transform;
    transform.translate(0, topInset_);
    if (layoutDirection() == Qt::RightToLeft) {
        transform.translate(width(), 0);
        transform.scale(-1, 1);
    }
    const double factor = squeeze_.at(at);
    transform.translate((1 - factor) * NetworkFlowBands::applicationColumn, 0);
    transform.scale(factor, 1);
    return transform;
}

void NetworkFlowBandsView::setTopInset(double inset) {
    if (inset == topInset_) {
        return;
    }
    topInset_ = inset;
    update();
}

QRect NetworkFlowBandsView::bandsRect() const { return bandsRectAt(timers_.now()); }

QRect NetworkFlowBandsView::bandsRectAt(TimePoint now) const {
    if (drawn_.empty() && fading_.empty()) {
        return {};
    }
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    double top = left;
    double bottom = -left;
    auto include = [&](const Layers& layers) {
        const BandShape shape = layers.shapeAt(now);
        for (std::size_t index = 0; index < shape.top.size(); ++index) {
            const auto& point = shape.top[index];
            const double reach = std::abs(shape.envelope[index]);
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y() - reach);
            bottom = std::max(bottom, point.y() + reach + std::max(0.0, shape.thickness));
        }
    };
    for (const auto& [key, layers] : drawn_) {
        include(layers);
    }
    for (const auto& layers : fading_) {
        include(layers);
    }
    if (!(left <= right && top <= bottom)) {
        return {};
    }
    // A pixel more above and below for the antialiased edge; none sideways,
    // where the outline ends exactly at the node columns.
    const QRect covered =
        stageTransformAt(now).mapRect(QRectF(QPointF(left, top), QPointF(right, bottom))).toAlignedRect();
    return covered.adjusted(0, -1, 0, 1).intersected(rect());
}

bool NetworkFlowBandsView::isReshaping() const {
    const auto now = timers_.now();
    if (squeeze_.isMoving(now)) {
        return true;
    }
    auto moving = [now](const Layers& layers) { return bandProgress(layers.move, layers.moveStart, now) < 1; };
    return std::any_of(drawn_.begin(), drawn_.end(), [&](const auto& entry) { return moving(entry.second); }) ||
           std::any_of(fading_.begin(), fading_.end(), moving);
}

QRect NetworkFlowBandsView::frameRect() const {
    const auto now = timers_.now();
    const QRect area = bandsRectAt(now).united(paintedRect_);
    if (!isReshaping()) {
        return area;
    }
    // Every point of a band, the squeeze and the ripple's reach move one way
    // only within a frame (the springs do not bounce), so where the bands
    // are now and where they will be a frame later bound every place in
    // between: a paint that comes a little after its frame still lies
    // within. The node columns beside them are not repainted.
    return area.united(bandsRectAt(now + frameInterval));
}

std::optional<int> NetworkFlowBandsView::bandAt(QPointF point) const {
    const double x = layoutDirection() == Qt::RightToLeft ? width() - point.x() : point.x();
    return inputs_.frame.bandIndex(QPointF(x, point.y()), NetworkFlowBands::applicationColumn,
                                   inputs_.chartWidth - NetworkFlowBands::companyColumn);
}

void NetworkFlowBandsView::paintEvent(QPaintEvent* event) {
    // A frame that lays back what lies below does so once: any other repaint
    // lets the widgets below paint first.
    const bool ownBackground = underlay_.beginPaint();
    const QRect area = bandsRect();
    paintedRect_ = area;
    const bool hasBands = !drawn_.empty() || !fading_.empty();
    const QRect target = event->rect().intersected(rect());
    if (target.isEmpty() || (!hasBands && !ownBackground)) {
        return;
    }
    if (hasBands) {
        prepareBands();
    }
    QPainter painter(this);
    // Where the painter draws on an image the bands can be drawn on, they go
    // straight into its pixels: for a window, into its backing store, over
    // what the widgets below have painted.
    QImage* device = UnderlayCopy::deviceImage(painter);
    if (device != nullptr && FlowBandRaster::canDrawOn(*device)) {
        const QTransform toDevice = painter.deviceTransform();
        QRegion missing;
        // Where the bands reach, they are drawn once over each part; the
        // parts they do not reach (the node columns, where the nodes glide
        // in the same paint) only need what lies below. Split this way, the
        // bands' part of a frame stays one rectangle however many nodes
        // move beside it.
        const QRegion painted = event->region().intersected(rect());
        const QRegion reached = hasBands ? painted.intersected(area) : QRegion();
        for (const QRect& clip : reached) {
            const QRect inPixels = toDevice.mapRect(QRectF(clip)).toAlignedRect();
            // Over a background whose rows are each of one colour, the bands
            // lay those colours down themselves as they draw: no copying of
            // what lies below in and out of the image.
            if (ownBackground && underlay_.plainRows(*device, clip, toDevice, rowsBelow_)) {
                paintBands(*device, inPixels, toDevice, rowsBelow_);
                continue;
            }
            missing += underlay_.layBackOrTake(*device, clip, toDevice, ownBackground);
            paintBands(*device, inPixels, toDevice);
        }
        for (const QRect& clip : painted.subtracted(reached)) {
            missing += underlay_.layBackOrTake(*device, clip, toDevice, ownBackground);
        }
        // Other widgets' repaints may have joined this frame where no copy
        // was taken: the widgets below paint there again.
        underlay_.repaintMissing(missing);
        return;
    }
    if (ownBackground) {
        underlay_.restore(painter, event->region());
    }
    if (!hasBands) {
        return;
    }
    // Anywhere else, they are drawn into an image of the repainted part,
    // which is then laid over the widget in one go.
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(target.size()) * ratio).toSize();
    if (frame_.size() != size || frame_.devicePixelRatio() != ratio) {
        frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(ratio);
    }
    frame_.fill(Qt::transparent);
    paintBands(frame_, frame_.rect(),
               QTransform::fromTranslate(-target.x(), -target.y()) * QTransform::fromScale(ratio, ratio));
    painter.drawImage(target.topLeft(), frame_);
}

void NetworkFlowBandsView::paintBands(QImage& image, const QRect& clip, const QTransform& base,
                                      std::span<const QRgb> rowsBelow) {
    raster_.draw(image, clip, stage_ * base, paintedBands_, light_, rowsBelow);
}

void NetworkFlowBandsView::prepareBands() {
    const auto now = timers_.now();
    const double phase = bandFraction(bandSeconds(now) / NetworkFlowBands::rippleSeconds);
    const double sweep = bandFraction(bandSeconds(now) / NetworkFlowBands::sweepSeconds);

    // The running light: transparent, white, transparent over three tenths of
    // the span, its middle travelling from -0.15 to 1.15 of the span.
    const double start = NetworkFlowBands::applicationColumn;
    const double span = bandsEnd() - start;
    const double middle = -0.15 + 1.3 * sweep;
    const auto colours = Brand::flowPulseColours();
    light_ = FlowBandRaster::Light{
        start + (middle - 0.15) * span, start + (middle + 0.15) * span, {colours[0], colours[1], colours[2]}};
    stage_ = stageTransformAt(now);

    std::vector<const Layers*> ordered;
    for (const auto& layers : fading_) {
        ordered.push_back(&layers);
    }
    std::vector<const Layers*> shown;
    for (const auto& [key, layers] : drawn_) {
        shown.push_back(&layers);
    }
    std::sort(shown.begin(), shown.end(), [](const Layers* a, const Layers* b) { return a->z < b->z; });
    ordered.insert(ordered.end(), shown.begin(), shown.end());

    edges_.resize(ordered.size());
    const auto wave = FrameBand::wave(phase);
    auto& bands = paintedBands_;
    bands.clear();
    for (std::size_t index = 0; index < ordered.size(); ++index) {
        const auto* layers = ordered[index];
        const double opacity = layers->opacity.at(now);
        if (opacity <= 0) {
            continue;
        }
        const BandShape shape = layers->shapeAt(now);
        auto& upper = edges_[index];
        FrameBand::upperEdge(shape, wave, upper);
        QColor fill = (layers->band.isAITool ? Brand::accent() : Brand::labelSky()).current();
        fill.setAlphaF(static_cast<float>(layers->fill.at(now) * opacity));
        const double level = span > 0 ? layers->light.at(now) * opacity : 0.0;
        bands.push_back({upper, shape.thickness, qPremultiply(fill.rgba()), level});
    }
}

void NetworkFlowBandsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        update();
    }
}

bool NetworkFlowBandsView::event(QEvent* event) {
    underlay_.follow(*event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        followWindow();
        updateTicking();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool NetworkFlowBandsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        // The window's background runs from its top to its bottom: a taller
        // or shorter window has other colours under the bands.
        underlay_.follow(*event);
    }
    if (watched == window_ || watched == handle_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
            updateTicking();
            // Exposure and state settle after the event itself: look again.
            QMetaObject::invokeMethod(
                this, [this] { updateTicking(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NetworkFlowBandsView::followWindow() {
    auto* window = this->window();
    if (window != window_) {
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = window;
        if (window_ && window_ != this) {
            window_->installEventFilter(this);
        }
    }
    auto* handle = window ? window->windowHandle() : nullptr;
    if (handle != handle_) {
        if (handle_) {
            handle_->removeEventFilter(this);
        }
        handle_ = handle;
        if (handle_) {
            handle_->installEventFilter(this);
        }
    }
}

void NetworkFlowBandsView::dropFaded() {
    const auto now = timers_.now();
    std::erase_if(fading_, [now](const Layers& layers) { return !layers.opacity.isMoving(now); });
}

void NetworkFlowBandsView::updateTicking() {
    dropFaded();
    followWindow();
    const bool wanted =
        isVisible() && WatchesWhileVisible::isWindowVisible(window()) && (!drawn_.empty() || !fading_.empty());
    if (wanted && frameTimer_ == 0) {
        frameTimer_ = timers_.after(frameInterval, [this] { tick(); });
    } else if (!wanted && frameTimer_ != 0) {
        timers_.cancel(frameTimer_);
        frameTimer_ = 0;
        underlay_.paintBelow();
    }
}

void NetworkFlowBandsView::tick() {
    frameTimer_ = 0;
    ++frames_;
    // The next frame is due a frame's interval from this one, whatever this
    // one's work takes (the nodes' glide may move a hundred of them).
    updateTicking();
    if (beforeFrame_) {
        beforeFrame_();
    }
    // Between reshapes only the ripple and the running light move, within
    // the bands' own rectangle: the node columns beside it stay as they are.
    const QRect area = frameRect();
    underlay_.prepareFrame(area);
    update(area);
}

} // namespace deruzev

#include "moc_NetworkFlowBandsView.cpp"
