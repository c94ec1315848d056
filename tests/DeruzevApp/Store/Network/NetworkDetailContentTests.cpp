#include "Modules/Network/NetworkOwners.h"
#include "Store/Network/NetworkDetailContent.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using duruzivoza::L;
using Application = NetworkModel::Application;
using Destination = NetworkModel::Destination;
using Endpoint = NetworkModel::Endpoint;
using DetailKind = NetworkDetailContent::Kind;

Destination detailDestination(std::string id, std::int64_t bytesIn, std::int64_t bytesOut = 0, int connections = 1) {
    Destination made;
    made.id = std::move(id);
    made.bytesIn = bytesIn;
    made.bytesOut = bytesOut;
    made.rateIn = static_cast<double>(bytesIn) / 10;
    made.rateOut = static_cast<double>(bytesOut) / 10;
    made.connections = connections;
    Endpoint endpoint;
    endpoint.address = "192.0.2.1";
    endpoint.port = 443;
    endpoint.bytesIn = bytesIn;
    endpoint.bytesOut = bytesOut;
    endpoint.connections = connections;
    made.endpoints.push_back(endpoint);
    return made;
}

Application detailApplication(std::string id, std::vector<Destination> destinations) {
    Application made;
    made.id = "name:" + id;
    made.name = std::move(id);
    for (const auto& d : destinations) {
        made.bytesIn += d.bytesIn;
        made.bytesOut += d.bytesOut;
        made.rateIn += d.rateIn;
        made.rateOut += d.rateOut;
    }
    made.destinations = std::move(destinations);
    return made;
}

std::string detailBytes(std::int64_t count) { return duruzivoza::ByteCountText::numericFile(count); }

TEST(NetworkDetailContent, ApplicationPanelListsItsDestinationsWithTheirFiguresAndChip) {
    auto browser =
        detailApplication("browser", {detailDestination("Alpha", 500, 20, 3), detailDestination("Beta", 100)});
    browser.bundlePath = "/opt/Browser.app";
    const std::vector<Application> applications{browser};
    const NetworkFlowLayout layout(applications);

    const auto content =
        NetworkDetailContent::of(NetworkSelection::ofApplication("name:browser"), applications, layout);
    EXPECT_EQ(content.kind, DetailKind::application);
    EXPECT_EQ(content.title, "browser");
    EXPECT_EQ(content.bundlePath, browser.bundlePath);
    EXPECT_EQ(content.chip, std::nullopt);
    EXPECT_TRUE(content.hasFigures);
    EXPECT_EQ(content.bytesIn, 600);
    EXPECT_EQ(content.bytesOut, 20);
    EXPECT_DOUBLE_EQ(content.rateIn, 60);
    EXPECT_EQ(content.sectionKey, "network.detail.companies");
    ASSERT_EQ(content.entries.size(), 2u);
    EXPECT_EQ(content.entries[0].id, "Alpha");
    EXPECT_EQ(content.entries[0].row,
              (NetworkDetailContent::Row{"Alpha", std::nullopt, 500, 20, NetworkDetailContent::connectionText(3)}));
    EXPECT_EQ(content.entries[0].endpoints.size(), 1u);
    EXPECT_EQ(content.entries[0].opens, std::nullopt);

    // Gone: an empty panel; a flow whose company went away, too.
    EXPECT_EQ(NetworkDetailContent::of(NetworkSelection::ofApplication("name:gone"), applications, layout).kind,
              DetailKind::empty);
    EXPECT_EQ(NetworkDetailContent::of(NetworkSelection::ofFlow("name:gone", "Alpha"), applications, layout).kind,
              DetailKind::empty);
    EXPECT_EQ(NetworkDetailContent::of(NetworkSelection::ofFlow("name:browser", "Gamma"), applications, layout).kind,
              DetailKind::empty);
}

TEST(NetworkDetailContent, AiChipFollowsTheAgentsTitle) {
    auto app = detailApplication("helper", {detailDestination("Alpha", 1)});
    EXPECT_EQ(NetworkDetailContent::chipOf(app), std::nullopt);
    app.aiTool = "helper";
    EXPECT_EQ(NetworkDetailContent::chipOf(app), L("network.ai"));
    app.aiTool = "Code Agent";
    EXPECT_EQ(NetworkDetailContent::chipOf(app), "Code Agent");

    const std::vector<Application> applications{app};
    const auto flow = NetworkDetailContent::of(NetworkSelection::ofFlow("name:helper", "Alpha"), applications,
                                               NetworkFlowLayout(applications));
    EXPECT_EQ(flow.chip, "Code Agent");
}

TEST(NetworkDetailContent, CompanyPanelSumsThePairsAndStaysForAGoneCompany) {
    auto one = detailApplication("one", {detailDestination("Beta", 10), detailDestination("Alpha", 300, 30, 2)});
    one.bundlePath = "/opt/One.app";
    const auto two = detailApplication("two", {detailDestination("Gamma", 5)});
    const auto three = detailApplication("three", {detailDestination("Alpha", 100, 0, 1)});
    const std::vector<Application> applications{one, two, three};
    const NetworkFlowLayout layout(applications);

    const auto content = NetworkDetailContent::of(NetworkSelection::ofCompany("Alpha"), applications, layout);
    EXPECT_EQ(content.kind, DetailKind::company);
    EXPECT_EQ(content.title, "Alpha");
    EXPECT_EQ(content.bundlePath, std::nullopt);
    EXPECT_EQ(content.chip, std::nullopt);
    EXPECT_EQ(content.bytesIn, 400);
    EXPECT_EQ(content.bytesOut, 30);
    EXPECT_DOUBLE_EQ(content.rateIn, 40);
    EXPECT_DOUBLE_EQ(content.rateOut, 3);
    EXPECT_EQ(content.sectionKey, "network.detail.applications");
    ASSERT_EQ(content.entries.size(), 2u);
    EXPECT_EQ(content.entries[0].id, "name:one");
    EXPECT_EQ(content.entries[0].row,
              (NetworkDetailContent::Row{"one", one.bundlePath, 300, 30, NetworkDetailContent::connectionText(2)}));
    EXPECT_EQ(content.entries[1].id, "name:three");
    EXPECT_EQ(content.entries[1].row.bundlePath, std::nullopt);

    const auto gone = NetworkDetailContent::of(NetworkSelection::ofCompany("Nobody"), applications, layout);
    EXPECT_EQ(gone.kind, DetailKind::company);
    EXPECT_EQ(gone.title, "Nobody");
    EXPECT_TRUE(gone.hasFigures);
    EXPECT_EQ(gone.bytesIn + gone.bytesOut, 0);
    EXPECT_EQ(gone.rateIn + gone.rateOut, 0);
    EXPECT_TRUE(gone.entries.empty());
    // Zero is written as a number.
    EXPECT_EQ(NetworkDetailContent::inOut(0, 0), L("network.detail.bytes", detailBytes(0), detailBytes(0)));
}

TEST(NetworkDetailContent, FlowPanelShowsTheDestinationsEndpoints) {
    auto dest = detailDestination("Alpha", 700, 70, 4);
    Endpoint second;
    second.address = "2001:db8::1";
    second.port = 50123;
    second.connections = 2;
    dest.endpoints.push_back(second);
    auto app = detailApplication("tool", {dest});
    app.bundlePath = "/opt/Tool.app";
    const std::vector<Application> applications{app};

    const auto content = NetworkDetailContent::of(NetworkSelection::ofFlow("name:tool", "Alpha"), applications,
                                                  NetworkFlowLayout(applications));
    EXPECT_EQ(content.kind, DetailKind::flow);
    EXPECT_EQ(content.title, L("network.detail.flow.title", "tool", "Alpha"));
    EXPECT_EQ(content.bundlePath, app.bundlePath);
    EXPECT_EQ(content.bytesIn, 700);
    EXPECT_DOUBLE_EQ(content.rateOut, 7);
    EXPECT_EQ(content.sectionKey, "network.detail.endpoints");
    EXPECT_TRUE(content.entries.empty());
    EXPECT_EQ(content.endpoints, dest.endpoints);
}

TEST(NetworkDetailContent, EndpointLinesNameThePortItsServiceAndSeveralConnections) {
    Endpoint endpoint;
    endpoint.address = "192.0.2.1";
    struct Case {
        std::uint16_t port;
        int connections;
        std::string line;
    };
    const auto port = [](int number) { return L("network.endpoint.port", number); };
    const std::string https = duruzivoza::NetworkService::name(443).value_or("?");
    ASSERT_FALSE(duruzivoza::NetworkService::name(50123));
    for (const auto& [number, connections, line] : std::vector<Case>{
             {443, 1, port(443) + " \u00B7 " + https},
             {443, 3, port(443) + " \u00B7 " + https + " \u00B7 " + L("network.detail.connection_count", 3)},
             {50123, 2, port(50123) + " \u00B7 " + L("network.detail.connection_count", 2)},
             {50123, 1, port(50123)},
             {50123, 0, port(50123)}}) {
        endpoint.port = number;
        endpoint.connections = connections;
        EXPECT_EQ(NetworkDetailContent::endpointDetail(endpoint), line) << number << " x" << connections;
    }
}

// Eight applications: six are named on the left, two are gathered.
std::vector<Application> crowd() {
    std::vector<Application> applications;
    for (int i = 0; i < 8; ++i) {
        applications.push_back(
            detailApplication("app" + std::to_string(i), {detailDestination("Co" + std::to_string(i), 1000 - i)}));
    }
    return applications;
}

TEST(NetworkDetailContent, OtherApplicationsKeepTheModelsOrderAndNameThreeCompanies) {
    auto applications = crowd();
    // The smallest one gets five companies; a silent one and an empty one never show.
    applications[7].destinations = {detailDestination("A", 1), detailDestination("B", 1), detailDestination("C", 1),
                                    detailDestination("D", 1), detailDestination("E", 1)};
    applications[6].destinations = {detailDestination("Solo", 2)};
    auto silent = detailApplication("silent", {detailDestination("Quiet", 0)});
    auto empty = detailApplication("empty", {});
    applications.insert(applications.begin() + 6, silent);
    applications.push_back(empty);
    const NetworkFlowLayout layout(applications);
    ASSERT_TRUE(layout.left.back().isOther);

    const auto content = NetworkDetailContent::of(NetworkSelection::otherApplications(), applications, layout);
    EXPECT_EQ(content.kind, DetailKind::gathered);
    EXPECT_EQ(content.title, L("network.other.applications"));
    EXPECT_FALSE(content.hasFigures);
    EXPECT_EQ(content.sectionKey, "");
    ASSERT_EQ(content.entries.size(), 2u);
    // The model's order, not by size.
    EXPECT_EQ(content.entries[0].id, "name:app6");
    EXPECT_EQ(content.entries[0].row.note, "Solo");
    EXPECT_EQ(content.entries[0].opens, NetworkSelection::ofApplication("name:app6"));
    EXPECT_EQ(content.entries[1].id, "name:app7");
    EXPECT_EQ(content.entries[1].row.note, "A \u00B7 B \u00B7 C");
    EXPECT_EQ(content.entries[1].row.bundlePath, std::nullopt);
    for (const auto& entry : content.entries) {
        for (const auto& node : layout.left) {
            EXPECT_TRUE(node.isOther || node.id != entry.id) << entry.id;
        }
    }
}

TEST(NetworkDetailContent, OtherCompaniesAreSummedOnceAndOrderedBySize) {
    auto applications = crowd();
    // "Shared" reaches three applications; "Zero" has no bytes and still makes a record.
    applications[0].destinations.push_back(detailDestination("Shared", 5, 1, 1));
    applications[3].destinations.push_back(detailDestination("Shared", 7, 2, 2));
    applications[5].destinations.push_back(detailDestination("Shared", 1, 0, 4));
    applications[1].destinations.push_back(detailDestination("Zero", 0));
    applications[2].destinations.push_back(detailDestination("Tie", 16));
    const NetworkFlowLayout layout(applications);
    ASSERT_TRUE(layout.right.back().isOther);

    const auto content = NetworkDetailContent::of(NetworkSelection::otherCompanies(), applications, layout);
    EXPECT_EQ(content.kind, DetailKind::gathered);
    EXPECT_EQ(content.title, L("network.other.companies"));
    std::vector<std::string> names;
    for (const auto& entry : content.entries) {
        names.push_back(entry.id);
        EXPECT_EQ(entry.opens, NetworkSelection::ofCompany(entry.id));
        for (const auto& node : layout.right) {
            EXPECT_TRUE(node.isOther || node.id != entry.id) << entry.id;
        }
    }
    // Co6 and Co7 (994, 993 bytes) are gathered, then the two of 16 bytes by name, then Zero.
    EXPECT_EQ(names, (std::vector<std::string>{"Co6", "Co7", "Shared", "Tie", "Zero"}));
    const auto& shared = content.entries[2].row;
    EXPECT_EQ(shared.bytesIn, 13);
    EXPECT_EQ(shared.bytesOut, 3);
    EXPECT_EQ(shared.note, NetworkDetailContent::connectionText(7));
}

} // namespace
} // namespace deruzev
