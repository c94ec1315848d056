#include "Store/Network/NetworkSelection.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using Application = NetworkModel::Application;
using Node = NetworkFlowLayout::Node;

Application selectionApplication(std::string id, std::vector<std::string> companies) {
    Application made;
    made.id = std::move(id);
    made.name = made.id;
    for (auto& company : companies) {
        NetworkModel::Destination destination;
        destination.id = std::move(company);
        destination.bytesIn = 10;
        made.destinations.push_back(std::move(destination));
    }
    return made;
}

Node node(std::string id, bool isOther) {
    Node made;
    made.id = std::move(id);
    made.isOther = isOther;
    return made;
}

TEST(NetworkSelection, ABandPicksTheNamedEnd) {
    const std::string other = duruzivoza::L("network.other");
    struct Case {
        bool leftOther;
        bool rightOther;
        NetworkSelection expected;
    };
    for (const auto& [leftOther, rightOther, expected] :
         std::vector<Case>{{true, true, NetworkSelection::otherApplications()},
                           {true, false, NetworkSelection::ofCompany("Right")},
                           {false, true, NetworkSelection::ofApplication("Left")},
                           {false, false, NetworkSelection::ofFlow("Left", "Right")}}) {
        EXPECT_EQ(NetworkSelection::forBand(node(leftOther ? other : "Left", leftOther),
                                            node(rightOther ? other : "Right", rightOther)),
                  expected)
            << leftOther << rightOther;
    }
    EXPECT_NE(NetworkSelection::ofApplication("x"), NetworkSelection::ofCompany("x"));
    EXPECT_NE(NetworkSelection::ofFlow("a", "b"), NetworkSelection::ofFlow("a", "c"));
}

TEST(NetworkSelection, Resolves) {
    // Eight applications (one gathered) talking to eight companies (two gathered).
    std::vector<Application> applications;
    for (int index = 0; index < 8; ++index) {
        applications.push_back(selectionApplication("app" + std::to_string(index), {"C" + std::to_string(index)}));
    }
    applications.push_back(selectionApplication("silent", {}));
    const NetworkFlowLayout layout(applications);
    ASSERT_TRUE(layout.left.back().isOther);
    ASSERT_TRUE(layout.right.back().isOther);

    struct Case {
        NetworkSelection selection;
        bool resolves;
    };
    for (const auto& [selection, resolves] : std::vector<Case>{
             {NetworkSelection::ofApplication("app7"), true},
             {NetworkSelection::ofApplication("silent"), true},
             {NetworkSelection::ofApplication("gone"), false},
             {NetworkSelection::ofCompany("C7"), true},
             {NetworkSelection::ofCompany("c7"), false},
             {NetworkSelection::ofFlow("app3", "C3"), true},
             {NetworkSelection::ofFlow("app3", "C4"), false},
             {NetworkSelection::ofFlow("gone", "C3"), false},
             {NetworkSelection::otherApplications(), true},
             {NetworkSelection::otherCompanies(), true},
         }) {
        EXPECT_EQ(selection.resolves(applications, layout), resolves)
            << static_cast<int>(selection.kind) << selection.application << selection.company;
    }

    // Fewer than eight companies: no gathered company node any more.
    applications.pop_back();
    applications.pop_back();
    const NetworkFlowLayout smaller(applications);
    EXPECT_FALSE(NetworkSelection::otherCompanies().resolves(applications, smaller));
    EXPECT_FALSE(NetworkSelection::otherApplications().resolves(applications, smaller));
    EXPECT_FALSE(NetworkSelection::ofCompany("C7").resolves(applications, smaller));

    for (const auto& selection : {NetworkSelection::ofApplication("app1"), NetworkSelection::ofCompany("C1"),
                                  NetworkSelection::ofFlow("app1", "C1"), NetworkSelection::otherApplications(),
                                  NetworkSelection::otherCompanies()}) {
        EXPECT_FALSE(selection.resolves({}, NetworkFlowLayout(std::vector<Application>{})));
    }
}

} // namespace
} // namespace deruzev
