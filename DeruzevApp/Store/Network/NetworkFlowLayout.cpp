#include "Store/Network/NetworkFlowLayout.h"

#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "Support/SaturatingSum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace deruzev {

namespace {

using duruzivoza::saturatingAdd;

using Application = NetworkModel::Application;
using Node = NetworkFlowLayout::Node;
using Link = NetworkFlowLayout::Link;
using Span = NetworkFlowLayout::Span;

std::int64_t bytesOf(const NetworkModel::Destination& destination) {
    return saturatingAdd(destination.bytesIn, destination.bytesOut);
}

std::int64_t totalOf(const Application& application) {
    std::int64_t total = 0;
    for (const auto& destination : application.destinations) {
        total = saturatingAdd(total, bytesOf(destination));
    }
    return total;
}

// A rate that is not a finite number counts as nothing.
double finite(double rate) { return std::isfinite(rate) ? rate : 0; }

struct Pair {
    int left = 0;
    std::string company;
    std::int64_t bytes = 0;
    double rateIn = 0;
    double rateOut = 0;
};

struct LeftSide {
    std::vector<Node> nodes;
    std::vector<std::vector<const Application*>> sources;
};

LeftSide leftSide(const std::vector<const Application*>& kept, const std::string& other) {
    LeftSide side;
    const bool gathers = kept.size() >= NetworkFlowLayout::gatherAt;
    const std::size_t named = gathers ? NetworkFlowLayout::namedWhenGathered : kept.size();
    for (std::size_t index = 0; index < named; ++index) {
        const auto& application = *kept[index];
        Node node;
        node.id = application.id;
        node.title = application.name;
        node.bytes = totalOf(application);
        node.detail = duruzivoza::ByteCountText::numericFile(node.bytes);
        node.bundlePath = application.bundlePath;
        node.highlighted = application.aiTool.has_value();
        side.nodes.push_back(std::move(node));
        side.sources.push_back({&application});
    }
    if (gathers) {
        Node node;
        node.id = other;
        node.title = other;
        node.isOther = true;
        std::vector<const Application*> gathered;
        for (std::size_t index = named; index < kept.size(); ++index) {
            node.bytes = saturatingAdd(node.bytes, totalOf(*kept[index]));
            gathered.push_back(kept[index]);
        }
        node.detail = duruzivoza::ByteCountText::numericFile(node.bytes);
        side.nodes.push_back(std::move(node));
        side.sources.push_back(std::move(gathered));
    }
    return side;
}

struct NamedCompanies {
    std::vector<std::string> named;
    bool hasOther = false;
};

NamedCompanies namedCompanies(const std::vector<const Application*>& kept) {
    std::map<std::string, std::int64_t> sums;
    for (const auto* application : kept) {
        for (const auto& destination : application->destinations) {
            sums[destination.id] = saturatingAdd(sums[destination.id], bytesOf(destination));
        }
    }
    std::vector<std::pair<std::string, std::int64_t>> companies(sums.begin(), sums.end());
    // Largest first; equal sums by name (the map's order), so nothing flips between samples.
    std::stable_sort(companies.begin(), companies.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    NamedCompanies result;
    result.hasOther = companies.size() >= NetworkFlowLayout::gatherAt;
    const std::size_t named = result.hasOther ? NetworkFlowLayout::namedWhenGathered : companies.size();
    for (std::size_t index = 0; index < named; ++index) {
        result.named.push_back(companies[index].first);
    }
    return result;
}

std::vector<Pair> pairs(const LeftSide& side, const std::vector<std::string>& named, const std::string& other) {
    std::map<std::pair<int, std::string>, Pair> byKey;
    for (std::size_t index = 0; index < side.sources.size(); ++index) {
        for (const auto* application : side.sources[index]) {
            for (const auto& destination : application->destinations) {
                const bool isNamed = std::find(named.begin(), named.end(), destination.id) != named.end();
                const std::string company = isNamed ? destination.id : other;
                auto& pair = byKey[{static_cast<int>(index), company}];
                pair.left = static_cast<int>(index);
                pair.company = company;
                pair.bytes = saturatingAdd(pair.bytes, bytesOf(destination));
                pair.rateIn += finite(destination.rateIn);
                pair.rateOut += finite(destination.rateOut);
            }
        }
    }
    std::vector<Pair> result;
    for (auto& [key, pair] : byKey) {
        result.push_back(std::move(pair));
    }
    return result;
}

std::vector<std::string> companiesInOrder(const std::vector<std::string>& named, bool hasOther,
                                          const std::string& other, const std::vector<Pair>& pairs) {
    constexpr double greatest = std::numeric_limits<double>::max();
    std::map<std::string, std::pair<double, double>> weights;
    for (const auto& pair : pairs) {
        auto& [weighted, bytes] = weights[pair.company];
        weighted += static_cast<double>(pair.left) * static_cast<double>(pair.bytes);
        bytes += static_cast<double>(pair.bytes);
    }
    auto mean = [&](const std::string& company) {
        auto found = weights.find(company);
        if (found == weights.end() || !(found->second.second > 0)) {
            return greatest;
        }
        return found->second.first / found->second.second;
    };
    std::vector<std::pair<std::string, double>> ordered;
    for (const auto& company : named) {
        // A company whose name is the "Other" text joins the gathered node
        // when there is one, so the column never shows two of them.
        if (hasOther && company == other) {
            continue;
        }
        ordered.emplace_back(company, mean(company));
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::string> result;
    for (auto& [company, position] : ordered) {
        result.push_back(std::move(company));
    }
    if (hasOther) {
        result.push_back(other);
    }
    return result;
}

double bandThickness(double scale, std::int64_t bytes) {
    return std::max(NetworkFlowLayout::minimumBand, scale * static_cast<double>(bytes));
}

std::map<int, double> bandHeights(const std::vector<Link>& links, double scale, int Link::*at) {
    std::map<int, double> heights;
    for (const auto& link : links) {
        heights[link.*at] += bandThickness(scale, link.bytes);
    }
    return heights;
}

std::vector<std::pair<Span, Span>> places(const std::vector<Node>& nodes, double scale,
                                          const std::map<int, double>& bands) {
    std::vector<std::pair<Span, Span>> result;
    double top = 0;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        const double natural = scale * static_cast<double>(nodes[index].bytes);
        const auto found = bands.find(static_cast<int>(index));
        const double bandSum = found == bands.end() ? 0 : found->second;
        const double bar = std::max({NetworkFlowLayout::minimumBar, natural, bandSum});
        const double slot = std::max(NetworkFlowLayout::minimumSlot, bar);
        const double barTop = top + (slot - bar) / 2;
        result.push_back({Span{barTop, barTop + bar}, Span{top, top + slot}});
        top += slot + NetworkFlowLayout::slotGap;
    }
    return result;
}

} // namespace

NetworkFlowLayout::NetworkFlowLayout(const std::vector<Application>& applications) {
    const std::string other = duruzivoza::L("network.other");
    std::vector<const Application*> kept;
    for (const auto& application : applications) {
        if (!application.destinations.empty() && totalOf(application) > 0) {
            kept.push_back(&application);
        }
    }
    const LeftSide side = leftSide(kept, other);
    left = side.nodes;
    const auto [named, hasOther] = namedCompanies(kept);
    const auto paired = pairs(side, named, other);
    const auto companies = companiesInOrder(named, hasOther, other, paired);

    for (const auto& company : companies) {
        Node node;
        node.id = company;
        node.title = company;
        node.isOther = company == other;
        right.push_back(std::move(node));
    }
    for (const auto& pair : paired) {
        const auto at = std::find(companies.begin(), companies.end(), pair.company);
        if (at == companies.end()) {
            continue;
        }
        const int index = static_cast<int>(at - companies.begin());
        right[static_cast<std::size_t>(index)].bytes =
            saturatingAdd(right[static_cast<std::size_t>(index)].bytes, pair.bytes);
        links.push_back(Link{pair.left, index, pair.bytes, pair.rateIn, pair.rateOut});
    }
    for (auto& node : right) {
        node.detail = duruzivoza::ByteCountText::numericFile(node.bytes);
    }
    std::sort(links.begin(), links.end(),
              [](const Link& a, const Link& b) { return std::pair(a.left, a.right) < std::pair(b.left, b.right); });

    double sum = 0;
    for (const auto& node : left) {
        sum += static_cast<double>(node.bytes);
    }
    scale = sum >= 1 ? naturalHeight / sum : 0;

    for (const auto& [bar, slot] : places(left, scale, bandHeights(links, scale, &Link::left))) {
        leftBars.push_back(bar);
        leftSlots.push_back(slot);
    }
    for (const auto& [bar, slot] : places(right, scale, bandHeights(links, scale, &Link::right))) {
        rightBars.push_back(bar);
        rightSlots.push_back(slot);
    }
    height =
        std::max(leftSlots.empty() ? 0.0 : leftSlots.back().upper, rightSlots.empty() ? 0.0 : rightSlots.back().upper);
}

std::vector<std::string> NetworkFlowLayout::arrangement() const {
    std::vector<std::string> ids;
    ids.reserve(left.size() + right.size() + 1);
    for (const auto& node : left) {
        ids.push_back(node.id);
    }
    ids.emplace_back("|");
    for (const auto& node : right) {
        ids.push_back(node.id);
    }
    return ids;
}

std::vector<NetworkFlowLayout::Band> NetworkFlowLayout::bands() const {
    std::vector<double> leftCursor;
    std::vector<double> rightCursor;
    for (const auto& bar : leftBars) {
        leftCursor.push_back(bar.lower);
    }
    for (const auto& bar : rightBars) {
        rightCursor.push_back(bar.lower);
    }
    std::vector<Band> result;
    result.reserve(links.size());
    for (const auto& link : links) {
        const double thickness = bandThickness(scale, link.bytes);
        auto& from = leftCursor[static_cast<std::size_t>(link.left)];
        auto& to = rightCursor[static_cast<std::size_t>(link.right)];
        result.push_back(Band{from, to, thickness});
        from += thickness;
        to += thickness;
    }
    return result;
}

} // namespace deruzev
