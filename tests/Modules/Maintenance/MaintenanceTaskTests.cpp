/*
 * Pins down the fixed facts of each maintenance task, the stored form of the user's selection and
 * the JSON form of an outcome. Raw values link the first two: a selection is saved as raw values
 * and read back through them, so changing one would lose what users have stored. Outcomes are
 * written as an object whose single case key holds the text under "_0". The decoding tests fix
 * what is tolerated and which kind of error the rest gives.
 */
#include "Modules/Maintenance/MaintenanceOutcome.h"
#include "Modules/Maintenance/MaintenanceSelection.h"
#include "Modules/Maintenance/MaintenanceTask.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace duruzivoza;
using nlohmann::json;

namespace {

using Task = MaintenanceTask;

} // namespace

// Rows are compared with allCases by position, so their order is part of the test. A new task
// needs a row at the matching place.
TEST(MaintenanceTask, CasesInOrderWithTheirFacts) {
    struct Row {
        Task task;
        const char* id;
        bool administrator;
        bool byDefault;
        const char* titleKey;
        const char* summaryKey;
        const char* symbol;
    };
    const Row rows[] = {
        {Task::dnsCache, "dns-cache", true, true, "maintenance.dns.title", "maintenance.dns.summary", "network"},
        {Task::launchServices, "launch-services", false, false, "maintenance.launch_services.title",
         "maintenance.launch_services.summary", "app.badge"},
        {Task::quickLook, "quick-look", false, true, "maintenance.quick_look.title", "maintenance.quick_look.summary",
         "eye"},
        {Task::brokenPreferences, "broken-preferences", false, true, "maintenance.preferences.title",
         "maintenance.preferences.summary", "doc.badge.gearshape"},
        {Task::networkStores, "network-stores", false, false, "maintenance.network_stores.title",
         "maintenance.network_stores.summary", "externaldrive.connected.to.line.below"},
        {Task::spotlightIndex, "spotlight-index", true, false, "maintenance.spotlight.title",
         "maintenance.spotlight.summary", "magnifyingglass"},
        {Task::fontCache, "font-cache", false, false, "maintenance.fonts.title", "maintenance.fonts.summary",
         "textformat"},
    };
    const auto cases = allCases<Task>();
    // An assertion rather than an expectation, because the loop indexes rows by the number of
    // cases and would read past the array if there were more cases than rows.
    ASSERT_EQ(cases.size(), std::size(rows));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(cases[i], rows[i].task);
        EXPECT_EQ(rawValue(cases[i]), rows[i].id);
        EXPECT_EQ(id(cases[i]), rows[i].id);
        EXPECT_EQ(needsAdministrator(cases[i]), rows[i].administrator);
        EXPECT_EQ(isSelectedByDefault(cases[i]), rows[i].byDefault);
        EXPECT_EQ(titleKey(cases[i]), rows[i].titleKey);
        EXPECT_EQ(summaryKey(cases[i]), rows[i].summaryKey);
        EXPECT_EQ(symbolName(cases[i]), rows[i].symbol);
        // The reverse lookup gives an optional, which equals the task only when the id was
        // recognised, so each row is a round trip.
        EXPECT_EQ(fromRawValue<Task>(std::string(rows[i].id)), rows[i].task);
        // The texts are looked up, not the keys.
        EXPECT_NE(title(cases[i]), rows[i].titleKey);
        EXPECT_NE(summary(cases[i]), rows[i].summaryKey);
    }
    // The loop shows just that a title differs from its key; one literal text proves that the
    // right entry is found.
    EXPECT_EQ(title(Task::dnsCache), "Flush the DNS cache");
}

// Lookup ignores neither case nor spaces and does not accept the enumerator's name "dnsCache".
// Such input gives nullopt, not an error.
TEST(MaintenanceTask, RawValuesMatchExactly) {
    for (const char* text : {"DNS-CACHE", "Dns-cache", "dns_cache", "dns-cache ", " dns-cache", "", "dnsCache"}) {
        EXPECT_EQ(fromRawValue<Task>(std::string(text)), std::nullopt) << '"' << text << '"';
    }
}

// Sorting goes by text, not by task order: dnsCache is the first task, yet "broken-preferences" is
// stored ahead of "dns-cache". The same set therefore gives the same list every time.
TEST(MaintenanceSelection, StoredFormIsSortedRawValues) {
    EXPECT_EQ(MaintenanceSelection::stored({Task::fontCache, Task::dnsCache, Task::brokenPreferences}),
              (std::vector<std::string>{"broken-preferences", "dns-cache", "font-cache"}));
    EXPECT_EQ(MaintenanceSelection::stored({}), std::vector<std::string>{});
    EXPECT_EQ(MaintenanceSelection::stored(MaintenanceSelection::defaults()),
              (std::vector<std::string>{"broken-preferences", "dns-cache", "quick-look"}));
}

TEST(MaintenanceSelection, ReadingBack) {
    using Set = std::set<Task>;
    // No stored value means the user has not chosen yet and gives the defaults. An empty list is a
    // real choice of nothing and must stay empty.
    EXPECT_EQ(MaintenanceSelection::ticked(std::nullopt),
              (Set{Task::dnsCache, Task::quickLook, Task::brokenPreferences}));
    EXPECT_EQ(MaintenanceSelection::ticked(std::vector<std::string>{}), Set{});
    // Unknown names are dropped and the known ones kept, so one stale entry does not discard the
    // whole selection. "Quick-Look" below is dropped for its capitals, and the repeated
    // "quick-look" collapses in the set.
    EXPECT_EQ(MaintenanceSelection::ticked(std::vector<std::string>{"font-cache", "defragment"}), Set{Task::fontCache});
    EXPECT_EQ(MaintenanceSelection::ticked(std::vector<std::string>{"quick-look", "Quick-Look", "quick-look"}),
              Set{Task::quickLook});
    // Writing and reading give back the same set.
    const Set some{Task::spotlightIndex, Task::networkStores};
    EXPECT_EQ(MaintenanceSelection::ticked(MaintenanceSelection::stored(some)), some);
}

// Both the kind and the text count. A done without text differs from one with text, and the same
// text under another kind is not equal.
TEST(MaintenanceOutcome, Equality) {
    EXPECT_EQ(MaintenanceOutcome::done(), MaintenanceOutcome::done());
    EXPECT_NE(MaintenanceOutcome::done(), MaintenanceOutcome::done("x"));
    EXPECT_NE(MaintenanceOutcome::skipped("x"), MaintenanceOutcome::failed("x"));
    EXPECT_EQ(MaintenanceOutcome::failed("x"), MaintenanceOutcome::failed("x"));
}

// Each case is checked in both directions. A done without text leaves "_0" out, while a failed
// with an empty text still writes it, so an empty string is not confused with no text.
TEST(MaintenanceOutcome, CodedForm) {
    struct Case {
        MaintenanceOutcome outcome;
        const char* coded;
    };
    const Case cases[] = {
        {MaintenanceOutcome::done(), R"({"done":{}})"},
        {MaintenanceOutcome::done("Moved: a"), R"({"done":{"_0":"Moved: a"}})"},
        {MaintenanceOutcome::skipped("cancelled"), R"({"skipped":{"_0":"cancelled"}})"},
        {MaintenanceOutcome::failed(""), R"({"failed":{"_0":""}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coded);
        EXPECT_EQ(json(c.outcome).dump(), c.coded);
        EXPECT_EQ(json::parse(c.coded).get<MaintenanceOutcome>(), c.outcome);
    }
    // Other keys are ignored; "_0" may be missing (or null) under "done" only.
    EXPECT_EQ(MaintenanceOutcome::decoded(json::parse(R"({"done":{},"extra":1})")), MaintenanceOutcome::done());
    EXPECT_EQ(MaintenanceOutcome::decoded(json::parse(R"({"done":{"_0":null}})")), MaintenanceOutcome::done());
    EXPECT_EQ(MaintenanceOutcome::decoded(json::parse(R"({"skipped":{"_0":"r","_1":2}})")),
              MaintenanceOutcome::skipped("r"));
}

// Keys are counted after unknown ones are ignored. {"Done":{}} therefore has no usable key and
// fails, just as two known keys do. A missing "_0" is keyNotFound, while a null or a number in its
// place is typeMismatch.
TEST(MaintenanceOutcome, CodedFormsThatDoNotRead) {
    using Kind = MaintenanceOutcomeDecodingError::Kind;
    struct Case {
        const char* coded;
        Kind kind;
        const char* description; // checked when given
    };
    const Case cases[] = {
        {R"({"done":{},"failed":{"_0":"x"}})", Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({})", Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"Done":{}})", Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"skipped":{}})", Kind::keyNotFound, nullptr},
        {R"({"failed":{"text":"x"}})", Kind::keyNotFound, nullptr},
        {R"({"failed":{"_0":3}})", Kind::typeMismatch, nullptr},
        {R"({"skipped":{"_0":null}})", Kind::typeMismatch, nullptr},
        {R"({"done":"x"})", Kind::typeMismatch, nullptr},
        {R"(["done"])", Kind::typeMismatch, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coded);
        // Only the decoding error is caught, so any other exception escapes and googletest reports
        // it as a failure.
        try {
            (void)MaintenanceOutcome::decoded(json::parse(c.coded));
            ADD_FAILURE() << "read without error";
        } catch (const MaintenanceOutcomeDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            if (c.description) {
                EXPECT_STREQ(error.what(), c.description);
            }
        }
    }
}
