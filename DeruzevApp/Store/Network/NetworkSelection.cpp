#include "Store/Network/NetworkSelection.h"

#include <algorithm>

namespace deruzev {

NetworkSelection NetworkSelection::ofApplication(std::string id) {
    return NetworkSelection{Kind::application, std::move(id), {}};
}

NetworkSelection NetworkSelection::ofCompany(std::string name) {
    return NetworkSelection{Kind::company, {}, std::move(name)};
}

NetworkSelection NetworkSelection::ofFlow(std::string application, std::string company) {
    return NetworkSelection{Kind::flow, std::move(application), std::move(company)};
}

NetworkSelection NetworkSelection::otherApplications() { return NetworkSelection{Kind::otherApplications, {}, {}}; }

NetworkSelection NetworkSelection::otherCompanies() { return NetworkSelection{Kind::otherCompanies, {}, {}}; }

NetworkSelection NetworkSelection::forBand(const NetworkFlowLayout::Node& left, const NetworkFlowLayout::Node& right) {
    if (left.isOther && right.isOther) {
        return otherApplications();
    }
    if (left.isOther) {
        return ofCompany(right.id);
    }
    if (right.isOther) {
        return ofApplication(left.id);
    }
    return ofFlow(left.id, right.id);
}

bool NetworkSelection::resolves(const std::vector<NetworkModel::Application>& applications,
                                const NetworkFlowLayout& layout) const {
    auto hasDestination = [this](const NetworkModel::Application& each) {
        return std::any_of(each.destinations.begin(), each.destinations.end(),
                           [this](const NetworkModel::Destination& destination) { return destination.id == company; });
    };
    auto gathered = [](const std::vector<NetworkFlowLayout::Node>& nodes) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [](const NetworkFlowLayout::Node& node) { return node.isOther; });
    };
    switch (kind) {
    case Kind::application:
        return std::any_of(applications.begin(), applications.end(),
                           [this](const NetworkModel::Application& each) { return each.id == application; });
    case Kind::company:
        return std::any_of(applications.begin(), applications.end(), hasDestination);
    case Kind::flow:
        return std::any_of(applications.begin(), applications.end(), [&](const NetworkModel::Application& each) {
            return each.id == application && hasDestination(each);
        });
    case Kind::otherApplications:
        return gathered(layout.left);
    case Kind::otherCompanies:
        return gathered(layout.right);
    }
    return false;
}

} // namespace deruzev
