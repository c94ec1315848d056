#include "Store/Network/NetworkFlowFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace deruzev {

namespace {

// The rate's place on a logarithmic scale: 1 at 999,999 bytes per second.
double level(double rate) {
    if (!std::isfinite(rate)) {
        rate = 0;
    }
    return std::log10(std::max(rate, 0.0) + 1) / 6;
}

double curveX(double t, double from, double to) {
    const double mid = (from + to) / 2;
    const double u = 1 - t;
    return from * u * u * u + mid * 3 * t * u * u + mid * 3 * t * t * u + to * t * t * t;
}

} // namespace

NetworkFlowFrame::NetworkFlowFrame(const NetworkFlowLayout& layout) {
    const auto placed = layout.bands();
    for (std::size_t index = 0; index < layout.links.size() && index < placed.size(); ++index) {
        const auto& link = layout.links[index];
        const auto& leftNode = layout.left.at(static_cast<std::size_t>(link.left));
        const auto& rightNode = layout.right.at(static_cast<std::size_t>(link.right));
        const double rate =
            (std::isfinite(link.rateIn) ? link.rateIn : 0) + (std::isfinite(link.rateOut) ? link.rateOut : 0);
        Band band;
        band.key = leftNode.id + "|" + rightNode.id;
        band.fromTop = placed[index].fromTop;
        band.toTop = placed[index].toTop;
        band.thickness = placed[index].thickness;
        band.swell = swell(rate);
        band.pulse = pulse(rate);
        band.isAITool = leftNode.highlighted;
        bands.push_back(std::move(band));
    }
}

double NetworkFlowFrame::swell(double rate) {
    const double x = level(rate);
    return x > 1 ? 6 : std::max(6 * x, 2.0);
}

float NetworkFlowFrame::pulse(double rate) {
    if (!std::isfinite(rate) || rate < 1) {
        return 0;
    }
    return static_cast<float>(std::min(level(rate), 1.0)) * 0.22f + 0.1f;
}

QPointF NetworkFlowFrame::Band::edge(double t, double from, double to) const {
    const double u = 1 - t;
    return QPointF(curveX(t, from, to), fromTop + (toTop - fromTop) * (3 * t * t * u + t * t * t));
}

NetworkFlowFrame::Band::Shape NetworkFlowFrame::Band::shape(double from, double to) const {
    Shape made;
    made.thickness = thickness;
    for (int k = 0; k <= samples; ++k) {
        const double t = static_cast<double>(k) / samples;
        made.top[static_cast<std::size_t>(k)] = edge(t, from, to);
        made.envelope[static_cast<std::size_t>(k)] = swell * std::sin(std::numbers::pi * t);
    }
    return made;
}

NetworkFlowFrame::Band::Wave NetworkFlowFrame::Band::wave(double phase) {
    // A wavelength of 0.7 of the curve, shifted one wavelength as the phase
    // runs from 0 to 1; the envelope brings it to zero at both ends.
    Wave made;
    for (int k = 0; k <= samples; ++k) {
        const double t = static_cast<double>(k) / samples;
        made[static_cast<std::size_t>(k)] = std::sin(2 * std::numbers::pi * (t / 0.7 - phase));
    }
    return made;
}

void NetworkFlowFrame::Band::upperEdge(const Shape& shape, const Wave& wave, std::vector<QPointF>& points) {
    points.clear();
    for (std::size_t index = 0; index < wave.size(); ++index) {
        points.emplace_back(shape.top[index].x(), shape.top[index].y() + shape.envelope[index] * wave[index]);
    }
}

std::vector<QPointF> NetworkFlowFrame::Band::upperEdge(const Shape& shape, double phase) {
    std::vector<QPointF> points;
    points.reserve(samples + 1);
    upperEdge(shape, wave(phase), points);
    return points;
}

std::vector<QPointF> NetworkFlowFrame::Band::outline(const Shape& shape, double phase) {
    auto points = upperEdge(shape, phase);
    points.reserve(2 * (samples + 1));
    for (int k = samples; k >= 0; --k) {
        points.push_back(points[static_cast<std::size_t>(k)] + QPointF(0, shape.thickness));
    }
    return points;
}

std::vector<QPointF> NetworkFlowFrame::Band::path(double from, double to, double phase) const {
    return outline(shape(from, to), phase);
}

std::vector<std::vector<QPointF>> NetworkFlowFrame::Band::poses(double from, double to) const {
    const Shape made = shape(from, to);
    if (!(swell > 0)) {
        return {outline(made, 0)};
    }
    std::vector<std::vector<QPointF>> result;
    result.reserve(poseCount);
    for (int index = 0; index < poseCount; ++index) {
        result.push_back(outline(made, static_cast<double>(index) / poseCount));
    }
    return result;
}

std::optional<int> NetworkFlowFrame::bandIndex(QPointF point, double from, double to) const {
    if (!(from < to) || point.x() < from || point.x() > to) {
        return std::nullopt;
    }
    for (int index = static_cast<int>(bands.size()) - 1; index >= 0; --index) {
        const auto& band = bands[static_cast<std::size_t>(index)];
        double lo = 0;
        double hi = 1;
        for (int step = 0; step < 20; ++step) {
            const double mid = (lo + hi) / 2;
            if (curveX(mid, from, to) < point.x()) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        const double t = (lo + hi) / 2;
        const double y = band.edge(t, from, to).y();
        const double slack = band.swell * std::sin(std::numbers::pi * t) + std::max(0.0, (8 - band.thickness) / 2);
        if (y - slack <= point.y() && point.y() <= y + band.thickness + slack) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace deruzev
