#pragma once

#include "Store/Network/NetworkModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// The geometry of the two-column flow diagram: applications on the left,
// companies (owners of remote addresses) on the right, one link per pair that
// exchanged bytes, and the vertical place of every bar and band. Horizontal
// positions belong to whoever draws it. Lengths are points, downwards from the
// top. A plain value, built afresh from the model's applications.
class NetworkFlowLayout {
public:
    struct Node {
        // An application's id, a company name, or the "Other" text of a gathered node.
        std::string id;
        std::string title;
        // `bytes` as byte text.
        std::string detail;
        std::int64_t bytes = 0;
        std::optional<std::string> bundlePath;
        // An application that is an AI tool.
        bool highlighted = false;
        // The gathered node of either column.
        bool isOther = false;

        friend bool operator==(const Node&, const Node&) = default;
    };

    struct Link {
        int left = 0;
        int right = 0;
        std::int64_t bytes = 0;
        double rateIn = 0;
        double rateOut = 0;

        friend bool operator==(const Link&, const Link&) = default;
    };

    struct Band {
        double fromTop = 0;
        double toTop = 0;
        double thickness = 0;

        friend bool operator==(const Band&, const Band&) = default;
    };

    // A vertical extent, from `lower` (top) to `upper` (bottom).
    struct Span {
        double lower = 0;
        double upper = 0;

        double length() const { return upper - lower; }
        friend bool operator==(const Span&, const Span&) = default;
    };

    // Named nodes per column before the rest is gathered: fewer than
    // `gatherAt` entries are all named, otherwise the first `namedWhenGathered`.
    static constexpr std::size_t gatherAt = 8;
    static constexpr std::size_t namedWhenGathered = 6;
    // The height the left column's bars share.
    static constexpr double naturalHeight = 240;
    static constexpr double slotGap = 8;
    static constexpr double minimumSlot = 36;
    static constexpr double minimumBar = 2;
    static constexpr double minimumBand = 1;

    NetworkFlowLayout() = default;
    // Takes the applications in the model's order.
    explicit NetworkFlowLayout(const std::vector<NetworkModel::Application>& applications);

    std::vector<Node> left;
    std::vector<Node> right;
    // Sorted by left, then right; no two share both.
    std::vector<Link> links;
    // Points per byte.
    double scale = 0;
    std::vector<Span> leftBars;
    std::vector<Span> rightBars;
    std::vector<Span> leftSlots;
    std::vector<Span> rightSlots;
    double height = 0;

    // The ids of the left nodes, "|", the ids of the right nodes.
    std::vector<std::string> arrangement() const;
    // One band per link, in link order: stacked on each bar from its top.
    std::vector<Band> bands() const;

    friend bool operator==(const NetworkFlowLayout&, const NetworkFlowLayout&) = default;
};

} // namespace deruzev
