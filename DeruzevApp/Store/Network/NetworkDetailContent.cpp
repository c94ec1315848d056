#include "Store/Network/NetworkDetailContent.h"

#include "Modules/Network/NetworkOwners.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <algorithm>
#include <map>
#include <set>

namespace deruzev {

using duruzivoza::L;
using Application = NetworkModel::Application;
using Destination = NetworkModel::Destination;

namespace {

const Application* findApplication(const std::vector<Application>& applications, const std::string& id) {
    const auto found =
        std::find_if(applications.begin(), applications.end(), [&](const Application& a) { return a.id == id; });
    return found == applications.end() ? nullptr : &*found;
}

const Destination* findDestination(const Application& application, const std::string& name) {
    const auto found = std::find_if(application.destinations.begin(), application.destinations.end(),
                                    [&](const Destination& d) { return d.id == name; });
    return found == application.destinations.end() ? nullptr : &*found;
}

std::set<std::string> namedIds(const std::vector<NetworkFlowLayout::Node>& nodes) {
    std::set<std::string> ids;
    for (const auto& node : nodes) {
        if (!node.isOther) {
            ids.insert(node.id);
        }
    }
    return ids;
}

NetworkDetailContent::Row destinationRow(const std::string& title, std::optional<std::string> bundlePath,
                                         const Destination& destination) {
    return {title, std::move(bundlePath), destination.bytesIn, destination.bytesOut,
            NetworkDetailContent::connectionText(destination.connections)};
}

} // namespace

std::string NetworkDetailContent::joinedFacts(const std::vector<std::string>& facts) {
    std::string joined;
    for (const auto& fact : facts) {
        if (!joined.empty()) {
            joined += " \u00B7 ";
        }
        joined += fact;
    }
    return joined;
}

std::string NetworkDetailContent::firstDestinations(const Application& application, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < application.destinations.size() && i < count; ++i) {
        names.push_back(application.destinations[i].id);
    }
    return joinedFacts(names);
}

std::string NetworkDetailContent::inOut(std::int64_t bytesIn, std::int64_t bytesOut) {
    return L("network.detail.bytes", duruzivoza::ByteCountText::numericFile(bytesIn),
             duruzivoza::ByteCountText::numericFile(bytesOut));
}

std::string NetworkDetailContent::connectionText(int connections) {
    return L("network.detail.connection_count", connections);
}

std::string NetworkDetailContent::endpointDetail(const NetworkModel::Endpoint& endpoint) {
    std::vector<std::string> parts{L("network.endpoint.port", static_cast<int>(endpoint.port))};
    if (auto service = duruzivoza::NetworkService::name(endpoint.port)) {
        parts.push_back(*service);
    }
    if (endpoint.connections >= 2) {
        parts.push_back(connectionText(endpoint.connections));
    }
    return joinedFacts(parts);
}

std::optional<std::string> NetworkDetailContent::chipOf(const Application& application) {
    if (!application.aiTool) {
        return std::nullopt;
    }
    return *application.aiTool == application.name ? L("network.ai") : *application.aiTool;
}

std::vector<Application> NetworkDetailContent::otherApplications(const std::vector<Application>& applications,
                                                                 const NetworkFlowLayout& layout) {
    const auto shown = namedIds(layout.left);
    std::vector<Application> others;
    for (const auto& application : applications) {
        std::int64_t bytes = 0;
        for (const auto& destination : application.destinations) {
            bytes += destination.bytesIn + destination.bytesOut;
        }
        if (bytes >= 1 && !shown.contains(application.id)) {
            others.push_back(application);
        }
    }
    return others;
}

std::vector<Destination> NetworkDetailContent::otherCompanies(const std::vector<Application>& applications,
                                                              const NetworkFlowLayout& layout) {
    const auto shown = namedIds(layout.right);
    std::map<std::string, Destination> records;
    for (const auto& application : applications) {
        for (const auto& destination : application.destinations) {
            if (shown.contains(destination.id)) {
                continue;
            }
            auto& record = records[destination.id];
            record.id = destination.id;
            record.bytesIn += destination.bytesIn;
            record.bytesOut += destination.bytesOut;
            record.connections += destination.connections;
        }
    }
    std::vector<Destination> sorted;
    sorted.reserve(records.size());
    for (auto& [name, record] : records) {
        sorted.push_back(std::move(record));
    }
    // The map gave them by name; a stable sort keeps that among equal totals.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Destination& a, const Destination& b) {
        return a.bytesIn + a.bytesOut > b.bytesIn + b.bytesOut;
    });
    return sorted;
}

NetworkDetailContent NetworkDetailContent::of(const NetworkSelection& selection,
                                              const std::vector<Application>& applications,
                                              const NetworkFlowLayout& layout) {
    NetworkDetailContent content;
    switch (selection.kind) {
    case NetworkSelection::Kind::application: {
        const Application* application = findApplication(applications, selection.application);
        if (!application) {
            break;
        }
        content.kind = Kind::application;
        content.title = application->name;
        content.bundlePath = application->bundlePath;
        content.chip = chipOf(*application);
        content.hasFigures = true;
        content.rateIn = application->rateIn;
        content.rateOut = application->rateOut;
        content.bytesIn = application->bytesIn;
        content.bytesOut = application->bytesOut;
        content.sectionKey = "network.detail.companies";
        for (const auto& destination : application->destinations) {
            content.entries.push_back(
                {destination.id, destinationRow(destination.id, std::nullopt, destination), destination.endpoints, {}});
        }
        break;
    }
    case NetworkSelection::Kind::company: {
        content.kind = Kind::company;
        content.title = selection.company;
        content.hasFigures = true;
        content.sectionKey = "network.detail.applications";
        for (const auto& application : applications) {
            const Destination* destination = findDestination(application, selection.company);
            if (!destination) {
                continue;
            }
            content.rateIn += destination->rateIn;
            content.rateOut += destination->rateOut;
            content.bytesIn += destination->bytesIn;
            content.bytesOut += destination->bytesOut;
            content.entries.push_back({application.id,
                                       destinationRow(application.name, application.bundlePath, *destination),
                                       destination->endpoints,
                                       {}});
        }
        break;
    }
    case NetworkSelection::Kind::flow: {
        const Application* application = findApplication(applications, selection.application);
        const Destination* destination = application ? findDestination(*application, selection.company) : nullptr;
        if (!destination) {
            break;
        }
        content.kind = Kind::flow;
        content.title = L("network.detail.flow.title", application->name, destination->id);
        content.bundlePath = application->bundlePath;
        content.chip = chipOf(*application);
        content.hasFigures = true;
        content.rateIn = destination->rateIn;
        content.rateOut = destination->rateOut;
        content.bytesIn = destination->bytesIn;
        content.bytesOut = destination->bytesOut;
        content.sectionKey = "network.detail.endpoints";
        content.endpoints = destination->endpoints;
        break;
    }
    case NetworkSelection::Kind::otherApplications:
        content.kind = Kind::gathered;
        content.title = L("network.other.applications");
        for (const auto& application : otherApplications(applications, layout)) {
            content.entries.push_back({application.id,
                                       {application.name, application.bundlePath, application.bytesIn,
                                        application.bytesOut, firstDestinations(application)},
                                       {},
                                       NetworkSelection::ofApplication(application.id)});
        }
        break;
    case NetworkSelection::Kind::otherCompanies:
        content.kind = Kind::gathered;
        content.title = L("network.other.companies");
        for (const auto& record : otherCompanies(applications, layout)) {
            content.entries.push_back({record.id,
                                       destinationRow(record.id, std::nullopt, record),
                                       {},
                                       NetworkSelection::ofCompany(record.id)});
        }
        break;
    }
    return content;
}

} // namespace deruzev
