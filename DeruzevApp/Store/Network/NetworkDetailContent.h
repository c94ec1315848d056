#pragma once

#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Network/NetworkSelection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// What the network screen's side panel shows for a selection: a header, the
// figures, a section label and the rows under it, all derived afresh from the
// model's applications and the layout drawn beside the panel. A plain value;
// the panel's views only draw it.
struct NetworkDetailContent {
    enum class Kind {
        // The selected application or flow is gone: nothing is shown.
        empty,
        // Rows are accordions over the endpoints of one destination.
        application,
        company,
        // Rows are the endpoints of the flow's destination.
        flow,
        // Rows are clickable entries that select what they name.
        gathered,
    };

    // One line of the list: a title (with an application's icon), a note under
    // it and the in/out bytes at the trailing edge.
    struct Row {
        std::string title;
        std::optional<std::string> bundlePath;
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;
        std::string note;

        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Entry {
        // The entry's identity in its list: a destination id, an application
        // id or a company name.
        std::string id;
        Row row;
        // Under an accordion (application and company panels).
        std::vector<NetworkModel::Endpoint> endpoints;
        // What a click selects (gathered panels).
        std::optional<NetworkSelection> opens;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    Kind kind = Kind::empty;
    std::string title;
    std::optional<std::string> bundlePath;
    std::optional<std::string> chip;
    // The figures (not for gathered panels).
    bool hasFigures = false;
    double rateIn = 0;
    double rateOut = 0;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;
    // The key of the label over the rows; empty for gathered panels.
    std::string sectionKey;
    std::vector<Entry> entries;
    // The flow's endpoints.
    std::vector<NetworkModel::Endpoint> endpoints;

    static NetworkDetailContent of(const NetworkSelection& selection,
                                   const std::vector<NetworkModel::Application>& applications,
                                   const NetworkFlowLayout& layout);

    // The applications with traffic that the layout's left column does not
    // name, in the model's order.
    static std::vector<NetworkModel::Application>
    otherApplications(const std::vector<NetworkModel::Application>& applications, const NetworkFlowLayout& layout);
    // One record per destination id the layout's right column does not name,
    // with bytes and connections summed over all applications; largest total
    // first, equal totals by name.
    static std::vector<NetworkModel::Destination>
    otherCompanies(const std::vector<NetworkModel::Application>& applications, const NetworkFlowLayout& layout);

    // No chip without an agent, "network.ai" when the agent is the
    // application itself, the agent's title otherwise.
    static std::optional<std::string> chipOf(const NetworkModel::Application& application);
    // The port, its service when known and the connections when 2 or more.
    static std::string endpointDetail(const NetworkModel::Endpoint& endpoint);
    // "network.detail.bytes" of both byte counts.
    static std::string inOut(std::int64_t bytesIn, std::int64_t bytesOut);
    static std::string connectionText(int connections);
    // The ids of the first `count` destinations, as joined facts.
    static std::string firstDestinations(const NetworkModel::Application& application, std::size_t count = 3);
    // Short facts sharing one line, joined by " · ".
    static std::string joinedFacts(const std::vector<std::string>& facts);

    friend bool operator==(const NetworkDetailContent&, const NetworkDetailContent&) = default;
};

} // namespace deruzev
