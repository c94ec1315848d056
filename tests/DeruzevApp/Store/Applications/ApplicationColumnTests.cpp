#include "Store/Applications/ApplicationColumn.h"
#include "Store/Sessions/ModuleRow.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;

CleanupItem item(std::string id, RiskTier risk) {
    CleanupItem made;
    made.id = std::move(id);
    made.risk = risk;
    return made;
}

CleanerStore::Group group(std::string id, std::vector<CleanupItem> items) {
    CleanerStore::Group made;
    made.id = std::move(id);
    made.moduleID = "uninstaller";
    made.items = std::move(items);
    return made;
}

std::vector<std::string> columnIds(const std::vector<CleanupItem>& items) {
    std::vector<std::string> result;
    for (const auto& each : items) {
        result.push_back(each.id);
    }
    return result;
}

// The column written as one line: "measuring", "rows g1,g2 | n1,n2" or
// "none leftovers | n1".
std::string describe(const ApplicationColumn& column) {
    const auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const auto& part : parts) {
            text += (text.empty() ? "" : ",") + part;
        }
        return text;
    };
    if (column.isMeasuring()) {
        return "measuring";
    }
    if (const auto* rows = column.rows()) {
        std::vector<std::string> groups;
        for (const auto& each : rows->groups) {
            groups.push_back(each.id);
        }
        return "rows " + join(groups) + " | " + join(columnIds(rows->notes));
    }
    const auto* none = column.nothingRemovable();
    return std::string("none ") + (none->hasLeftovers ? "leftovers" : "clean") + " | " + join(columnIds(none->notes));
}

TEST(ApplicationColumn, SortsTheModulesFindingsIntoTheColumn) {
    const auto notes = group("uninstall.group.notes", {item("uninstall.note.other", RiskTier::info),
                                                       item("uninstall.note.caches", RiskTier::info)});
    const auto leftovers = group("uninstall.group.leftovers", {item("old", RiskTier::on)});
    const auto emptyLeftovers = group("uninstall.group.leftovers", {});
    const auto app = group("uninstall.group.application", {item("bundle", RiskTier::on)});
    const auto offOnly = group("uninstall.group.shared", {item("shared", RiskTier::off)});
    const auto lockedOnly = group("uninstall.group.system", {item("system", RiskTier::locked)});
    const auto infoOnly =
        group("uninstall.group.system", {item("info1", RiskTier::info), item("info2", RiskTier::info)});
    const auto unknown = group("uninstall.group.future", {item("future", RiskTier::on)});
    const auto empty = group("uninstall.group.shared", {});

    const struct {
        const char* name;
        std::optional<ModuleState> state;
        std::vector<CleanerStore::Group> groups;
        std::string expected;
    } cases[] = {
        {"no module", std::nullopt, {app}, "measuring"},
        {"scanning", ModuleState::scanning(), {app}, "measuring"},
        {"stopped", ModuleState::stopped(), {app}, "measuring"},
        {"unavailable", ModuleState::unavailable("x"), {app}, "measuring"},
        {"needs permission", ModuleState::needsPermission("x"), {app}, "measuring"},
        {"ready, no groups", ModuleState::ready(), {}, "none clean | "},
        {"removable with notes",
         ModuleState::ready(),
         {infoOnly, app, notes},
         "rows uninstall.group.application | info1,info2,uninstall.note.caches"},
        {"off and locked only are removable",
         ModuleState::ready(),
         {offOnly, lockedOnly},
         "rows uninstall.group.shared,uninstall.group.system | "},
        {"unknown group ids are own groups", ModuleState::ready(), {unknown}, "rows uninstall.group.future | "},
        {"empty group adds nothing", ModuleState::ready(), {empty, notes}, "none clean | uninstall.note.caches"},
        {"leftovers only", ModuleState::ready(), {leftovers, infoOnly}, "none leftovers | info1,info2"},
        {"empty leftovers", ModuleState::ready(), {emptyLeftovers}, "none clean | "},
        {"leftovers not reported beside rows",
         ModuleState::ready(),
         {leftovers, app},
         "rows uninstall.group.application | "},
    };
    for (const auto& c : cases) {
        std::optional<CleanerStore::Module> module;
        if (c.state) {
            module.emplace();
            module->id = "uninstaller";
            module->state = *c.state;
        }
        EXPECT_EQ(describe(ApplicationColumn::make(module ? &*module : nullptr, c.groups)), c.expected) << c.name;
    }
    EXPECT_EQ(ApplicationColumn::ownGroups({notes, app, leftovers, unknown}).size(), 2u);
}

} // namespace
} // namespace deruzev
