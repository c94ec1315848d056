#include "Interface/Readings/DiskRing.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Motion/MotionValue.h"
#include "Interface/Readings/RingLegend.h"
#include "Interface/Readings/RingReading.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

QFont ringFigureFont(double points) { return Typography::system(points, QFont::DemiBold); }
QFont ringCaptionFont(double points) { return Typography::system(points); }
constexpr double ringCalloutPoints = 12;
constexpr double ringLineSpacing = 1;
// How far a figure shrinks to stay on one line before it may break in two.
constexpr double ringOneLineScale = 0.75;

// Whether a block of lines, centred on the hole's centre, stays inside it.
bool ringFits(const std::vector<std::pair<QString, QFont>>& lines, double radius) {
    double height = 0;
    for (const auto& [line, font] : lines) {
        height += QFontMetricsF(font).height() + ringLineSpacing;
    }
    height -= ringLineSpacing;
    double y = -height / 2;
    for (const auto& [line, font] : lines) {
        const QFontMetricsF metrics(font);
        const double halfWidth = metrics.horizontalAdvance(line) / 2;
        // The farthest corners of this line's box from the centre.
        const double top = y, bottom = y + metrics.height();
        const double farY = std::max(std::abs(top), std::abs(bottom));
        if (halfWidth * halfWidth + farY * farY > radius * radius) {
            return false;
        }
        y = bottom + ringLineSpacing;
    }
    return true;
}

// The figure split in two at its middle-most space; none without a space.
std::optional<std::pair<QString, QString>> ringTwoLines(const QString& figure) {
    int best = -1;
    for (int index = 0; index < figure.size(); ++index) {
        if (figure[index].isSpace() &&
            (best < 0 || std::abs(index - figure.size() / 2) < std::abs(best - figure.size() / 2))) {
            best = index;
        }
    }
    if (best < 0) {
        return std::nullopt;
    }
    return std::pair{figure.left(best).trimmed(), figure.mid(best + 1).trimmed()};
}

// The caption, wrapped to at most two lines at the middle-most space.
std::vector<QString> ringCaptionLines(const QString& caption, const QFont& font, double width) {
    if (QFontMetricsF(font).horizontalAdvance(caption) <= width) {
        return {caption};
    }
    if (auto split = ringTwoLines(caption)) {
        return {split->first, split->second};
    }
    return {caption};
}

} // namespace

DiskRing::Readout::Readout(std::optional<std::int64_t> usedBytes, std::optional<std::int64_t> totalBytes,
                           duruzivoza::EstimateTotal reclaimable) {
    if (totalBytes && *totalBytes >= 1) {
        fraction = std::min(1.0, static_cast<double>(std::max<std::int64_t>(0, usedBytes.value_or(0))) /
                                     static_cast<double>(*totalBytes));
    }
    if (reclaimable.bytes >= 1) {
        figure = qtText(formatted(reclaimable));
        caption = localizedText("ui.reclaimable");
    } else if (!totalBytes || !usedBytes) {
        figure = QStringLiteral("?");
        caption = localizedText("ui.disk_unavailable");
    } else {
        // More in use than the volume holds shows as no free space, never less.
        const std::int64_t free = std::max<std::int64_t>(0, *totalBytes - *usedBytes);
        figure = qtText(duruzivoza::ByteCountText::file(free, duruzivoza::ByteCountText::Zero::digits));
        caption = localizedText("ui.free");
    }
    isAccented = reclaimable.bytes > 0;
}

std::vector<DiskRing::CentreLine> DiskRing::centreLines(const QString& figure, const std::optional<QString>& caption,
                                                        double diameter) {
    // A little air between the text and the ring's inner edge.
    const double radius = holeRadius(diameter) - 2;
    const double natural = diameter * 0.16;
    const double captionNatural = ringCalloutPoints;
    std::vector<std::pair<QString, QFont>> chosen;
    std::vector<bool> isFigure;
    auto attempt = [&](double scale, bool split) {
        chosen.clear();
        isFigure.clear();
        const QFont figureAt = ringFigureFont(std::max(smallestFigurePoints, natural * scale));
        if (split) {
            auto halves = ringTwoLines(figure);
            if (!halves) {
                return false;
            }
            chosen.emplace_back(halves->first, figureAt);
            chosen.emplace_back(halves->second, figureAt);
            isFigure.insert(isFigure.end(), {true, true});
        } else {
            chosen.emplace_back(figure, figureAt);
            isFigure.push_back(true);
        }
        if (caption) {
            const QFont captionAt = ringCaptionFont(std::max(smallestFigurePoints, captionNatural * scale));
            for (const auto& line : ringCaptionLines(*caption, captionAt, radius * 2 * 0.9)) {
                chosen.emplace_back(line, captionAt);
                isFigure.push_back(false);
            }
        }
        return ringFits(chosen, radius);
    };
    bool found = false;
    // A figure a little too wide for one line is set a little smaller, not
    // broken: "76.35 GB" reads as one figure.
    for (double scale = 1.0; !found && scale >= ringOneLineScale - 0.001; scale -= 0.05) {
        found = attempt(scale, false);
    }
    // Beyond that, smaller on one line or on two, down to the smallest size.
    for (double scale = 1.0; !found; scale -= 0.05) {
        const bool smallest = natural * scale <= smallestFigurePoints;
        found = attempt(scale, false) || attempt(scale, true);
        if (smallest) {
            break;
        }
    }
    if (!found) {
        // Even the smallest text is too long: cut it in the middle to fit.
        attempt(0, ringTwoLines(figure).has_value());
        for (auto& [line, font] : chosen) {
            const QFontMetricsF metrics(font);
            line = metrics.elidedText(line, Qt::ElideMiddle, radius * 1.4);
        }
    }
    std::vector<CentreLine> lines;
    double height = 0;
    for (const auto& [line, font] : chosen) {
        height += QFontMetricsF(font).height() + ringLineSpacing;
    }
    height -= ringLineSpacing;
    double y = diameter / 2 - height / 2;
    for (std::size_t index = 0; index < chosen.size(); ++index) {
        const auto& [line, font] = chosen[index];
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(line);
        lines.push_back({line, font, QRectF(diameter / 2 - width / 2, y, width, metrics.height()), isFigure[index]});
        y += metrics.height() + ringLineSpacing;
    }
    return lines;
}

// The track: a full circle in Brand::trackFill. The reading's mark repaints
// small squares of it every frame while it orbits, so the circle is stroked
// once into an image and each repaint copies its part of that.
class DiskRing::Face : public QWidget {
public:
    Face(double diameter, double lineWidth, QWidget* parent) : QWidget(parent), lineWidth_(lineWidth) {
        const int side = static_cast<int>(std::ceil(diameter));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor colour = Brand::trackFill().current();
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (track_.size() != pixels || track_.devicePixelRatio() != ratio || colour != colour_) {
            track_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            track_.setDevicePixelRatio(ratio);
            track_.fill(Qt::transparent);
            QPainter painter(&track_);
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(colour, lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            const double inset = lineWidth_ / 2;
            painter.drawEllipse(QRectF(inset, inset, width() - lineWidth_, height() - lineWidth_));
            colour_ = colour;
        }
        QPainter painter(this);
        for (const QRect& part : event->region()) {
            painter.drawImage(QRectF(part), track_,
                              QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        }
    }

private:
    double lineWidth_;
    QImage track_;
    QColor colour_;
};

// The figure and caption in the hole. When the figure changes kind the old
// centre fades out while the new one fades in, on the settle curve; both land
// at once when the user wants less motion.
class DiskRing::Centre : public QWidget {
public:
    Centre(double diameter, Timers& timers, QWidget* parent)
        : QWidget(parent), fade_(timers, 1, Brand::settle(), [this] { faded(); }) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int side = static_cast<int>(std::ceil(diameter));
        setFixedSize(side, side);
        fade_.setShownTest([this] { return isVisible(); });
    }

    // The centre as drawn now starts fading out; what set() gives next fades in.
    void fadeFromNow() {
        if (!isVisible()) {
            return;
        }
        Face shown = now_;
        fade_.moveTo(0, false);
        fade_.moveTo(1);
        old_ = fade_.isMoving() ? std::move(shown) : Face{};
        update();
    }

    void set(std::vector<CentreLine> lines, bool isAccented) {
        now_.lines = std::move(lines);
        now_.laidOut.clear();
        now_.isAccented = isAccented;
        update();
    }
    const std::vector<CentreLine>& lines() const { return now_.lines; }
    const std::vector<CentreLine>& fadingLines() const { return old_.lines; }
    double opacity() const { return fade_.isMoving() ? fade_.value() : 1.0; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double shown = opacity();
        if (shown < 1.0 && !old_.lines.empty()) {
            painter.setOpacity(1.0 - shown);
            paint(painter, old_, event->rect());
        }
        painter.setOpacity(shown);
        paint(painter, now_, event->rect());
    }

private:
    // One centre: its lines, laid out once per change in the painter's
    // direction as a plain drawText would (the orbiting mark has the lines
    // it reaches drawn again at every frame).
    struct Face {
        std::vector<CentreLine> lines;
        std::vector<QStaticText> laidOut;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool isAccented = false;
    };

    void faded() {
        if (!fade_.isMoving()) {
            old_ = {};
        }
        update();
    }

    static void paint(QPainter& painter, Face& face, const QRectF& repainted) {
        layOut(face, painter.layoutDirection());
        for (std::size_t index = 0; index < face.lines.size(); ++index) {
            const auto& line = face.lines[index];
            // A glyph may reach a pixel or two past its advance; lines outside
            // the repainted squares are not drawn again.
            if (!line.box.adjusted(-3, -3, 3, 3).intersects(repainted)) {
                continue;
            }
            painter.setFont(line.font);
            painter.setPen(line.isFigure ? (face.isAccented ? Brand::accent() : Brand::label()).current()
                                         : Brand::secondaryLabel().current());
            // The box is as wide and as tall as the line: its top left is
            // where the centred line starts.
            painter.drawStaticText(line.box.topLeft(), face.laidOut[index]);
        }
    }

    static void layOut(Face& face, Qt::LayoutDirection direction) {
        if (face.laidOut.size() == face.lines.size() && direction == face.direction) {
            return;
        }
        face.direction = direction;
        face.laidOut.clear();
        QTextOption option;
        option.setTextDirection(direction);
        for (const auto& line : face.lines) {
            QStaticText text(line.text);
            text.setTextFormat(Qt::PlainText);
            text.setTextOption(option);
            text.setPerformanceHint(QStaticText::AggressiveCaching);
            text.prepare(QTransform(), line.font);
            face.laidOut.push_back(std::move(text));
        }
    }

    Face now_;
    Face old_;
    MotionValue fade_;
};

DiskRing::DiskRing(Figures figures, double diameter, std::optional<double> legendWidth, bool showsLegend,
                   Timers& timers, QWidget* parent)
    : QWidget(parent), figures_(std::move(figures)), diameter_(diameter), showsLegend_(showsLegend),
      reclaimable_(
          timers,
          [this](std::int64_t bytes) {
              return qtText(formatted(duruzivoza::EstimateTotal{bytes, reclaimableIsLowerBound_}));
          },
          [this] { showCentre(); }) {
    reclaimable_.setShownTest([this] { return isVisible(); });
    setObjectName("diskRing");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const double lineWidth = diameter * 0.1;
    face_ = new Face(diameter, lineWidth, this);
    reading_ = new RingReading(diameter, lineWidth, timers, face_);
    reading_->move(0, 0);
    centre_ = new Centre(diameter, timers, face_);
    centre_->move(0, 0);
    centre_->raise();
    layout->addWidget(face_, 0, Qt::AlignHCenter);
    if (this->showsLegend()) {
        legend_ = new RingLegend(RingLegend::rows(figures_.usedBytes, figures_.totalBytes, figures_.isScanning), this);
        legend_->setFixedWidth(static_cast<int>(std::ceil(legendWidth.value_or(diameter))));
        layout->addWidget(legend_, 0, Qt::AlignHCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh(false);
}

DiskRing::Readout DiskRing::readout() const {
    return Readout(figures_.usedBytes, figures_.totalBytes, figures_.reclaimable);
}

void DiskRing::setFigures(Figures figures) {
    const bool wasAccented = readout().isAccented;
    figures_ = std::move(figures);
    refresh(readout().isAccented != wasAccented);
}

void DiskRing::refresh(bool accentFlipped) {
    const Readout now = readout();
    reading_->setHead(now.fraction);
    reading_->setTravelling(figures_.isScanning);
    // A change of kind cross-fades from the centre as it is drawn now.
    if (accentFlipped) {
        centre_->fadeFromNow();
    }
    if (now.isAccented) {
        // The reclaimable space counts to its new value; a change of kind fades instead.
        reclaimableIsLowerBound_ = figures_.reclaimable.isLowerBound;
        reclaimable_.setValue(figures_.reclaimable.bytes, !accentFlipped && isVisible());
    }
    showCentre();
    if (legend_) {
        legend_->setRows(RingLegend::rows(figures_.usedBytes, figures_.totalBytes, figures_.isScanning));
    }
    // The whole centre text, whether or not the caption is drawn.
    setAccessibleName(now.figure + QStringLiteral(", ") + now.caption);
    setToolTip(now.figure.toHtmlEscaped() + QStringLiteral(" ") + now.caption.toHtmlEscaped());
}

void DiskRing::showCentre() {
    const Readout now = readout();
    const QString figure = now.isAccented ? reclaimable_.text() : now.figure;
    const auto caption = showsCaption() ? std::optional(now.caption) : std::nullopt;
    centre_->set(centreLines(figure, caption, diameter_), now.isAccented);
}

std::vector<DiskRing::CentreLine> DiskRing::shownCentre() const { return centre_->lines(); }

std::vector<DiskRing::CentreLine> DiskRing::fadingCentre() const {
    return centre_->opacity() < 1.0 ? centre_->fadingLines() : std::vector<CentreLine>{};
}

double DiskRing::centreOpacity() const { return centre_->opacity(); }

} // namespace deruzev

#include "moc_DiskRing.cpp"
