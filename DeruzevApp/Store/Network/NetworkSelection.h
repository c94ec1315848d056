#pragma once

#include "Store/Network/NetworkFlowLayout.h"
#include "Store/Network/NetworkModel.h"

#include <string>
#include <vector>

namespace deruzev {

// What the user picked on the network screen: an application, a company (an
// owner of remote addresses), the band between one application and one
// company, or one of the two gathered "Other" nodes. A plain value; whoever
// shows it keeps it (an empty optional meaning nothing is picked).
struct NetworkSelection {
    enum class Kind { application, company, flow, otherApplications, otherCompanies };

    Kind kind = Kind::otherApplications;
    // The application id (application and flow).
    std::string application;
    // The company name (company and flow).
    std::string company;

    static NetworkSelection ofApplication(std::string id);
    static NetworkSelection ofCompany(std::string name);
    static NetworkSelection ofFlow(std::string application, std::string company);
    static NetworkSelection otherApplications();
    static NetworkSelection otherCompanies();

    // What a click on the band between two nodes picks: a band touching a
    // gathered node picks the named node at its other end.
    static NetworkSelection forBand(const NetworkFlowLayout::Node& left, const NetworkFlowLayout::Node& right);

    // Whether the selection still names something present.
    bool resolves(const std::vector<NetworkModel::Application>& applications, const NetworkFlowLayout& layout) const;

    friend bool operator==(const NetworkSelection&, const NetworkSelection&) = default;
};

} // namespace deruzev
