#pragma once

#include "Store/Network/NetworkFlowLayout.h"

#include <QPointF>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// The drawable bands of the flow diagram: for every link of a layout its
// identity, vertical placement, thickness and two motion values from its rate
// (how far it ripples, how bright its running light is); the outline of a
// band between two x positions at a ripple phase; and which band lies under a
// point. Points, y downwards.
class NetworkFlowFrame {
public:
    struct Band {
        // Left node id, "|", right node id: the band's identity across updates.
        std::string key;
        double fromTop = 0;
        double toTop = 0;
        // At least 1.
        double thickness = 0;
        // Ripple amplitude, 2 to 6 points.
        double swell = 0;
        // Opacity of the running light: 0, or about 0.111 (1 B/s) to 0.32.
        float pulse = 0;
        // Starts at an AI tool: drawn in the accent colour.
        bool isAITool = false;

        // Samples along the curve: t = k / samples for k = 0 ... samples.
        static constexpr int samples = 32;
        // Key shapes of one ripple loop.
        static constexpr int poseCount = 48;

        // The unrippled band between two x positions: its top edge and the
        // ripple's envelope at every sample. Computed once per shape; each
        // phase then only needs the ripple term.
        struct Shape {
            std::array<QPointF, samples + 1> top;
            std::array<double, samples + 1> envelope;
            double thickness = 0;
        };
        Shape shape(double from, double to) const;
        // The closed outline of a shape at a phase in [0, 1): the upper edge
        // left to right, then the lower edge right to left.
        static std::vector<QPointF> outline(const Shape& shape, double phase);
        // The outline's upper edge alone, left to right; the lower edge is the
        // same moved down by the shape's thickness.
        static std::vector<QPointF> upperEdge(const Shape& shape, double phase);
        // The ripple's wave at every sample for one phase: the same for every
        // band, whose ripple is its envelope times the wave.
        using Wave = std::array<double, samples + 1>;
        static Wave wave(double phase);
        // The upper edge from a wave worked out once for all bands, into
        // `points` (its memory kept from frame to frame).
        static void upperEdge(const Shape& shape, const Wave& wave, std::vector<QPointF>& points);

        std::vector<QPointF> path(double from, double to, double phase) const;
        // `poseCount` outlines at phases i / poseCount, or one at phase 0 when
        // the band does not ripple.
        std::vector<std::vector<QPointF>> poses(double from, double to) const;

        // The unrippled top edge at curve parameter t.
        QPointF edge(double t, double from, double to) const;

        friend bool operator==(const Band&, const Band&) = default;
    };

    NetworkFlowFrame() = default;
    explicit NetworkFlowFrame(const NetworkFlowLayout& layout);

    // In link order, which is also drawing order (later on top).
    std::vector<Band> bands;

    // The swell and pulse of a rate in bytes per second; a rate that is not a
    // finite number counts as 0.
    static double swell(double rate);
    static float pulse(double rate);

    // The index of the band under a point, the topmost winning; none outside
    // [from, to].
    std::optional<int> bandIndex(QPointF point, double from, double to) const;

    friend bool operator==(const NetworkFlowFrame&, const NetworkFlowFrame&) = default;
};

} // namespace deruzev
