#include "Modules/AIPermissions/AIPermissionCleaner.h"
#include "Modules/AIPermissions/AIToolIdentity.h"
#include "Modules/AIPermissions/OtherPlatform/TCCDatabase.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <set>

using namespace duruzivoza;

namespace {

AIPermissionCleaner cleanerOf(std::vector<TCCGrant> grants, std::set<std::string> existing = {}) {
    return AIPermissionCleaner([grants] { return grants; },
                               [existing](const std::string& path) { return existing.contains(path); });
}

CleanupItem only(const ScanResult& result) {
    EXPECT_EQ(result.items.size(), 1u);
    return result.items.empty() ? CleanupItem{} : result.items.front();
}

} // namespace

TEST(AIToolIdentity, NeedleOrder) {
    struct Case {
        const char* client;
        std::optional<std::string> tool;
    };
    const Case cases[] = {
        {"com.anthropic.claude-code", "Claude Code"},
        {"com.anthropic.claudefordesktop", "Claude"},
        {"com.anthropic.claude.helper", "Claude"},
        {"/Users/u/.local/share/claude/versions/1.0/claude", "Claude Code"},
        {"/private/tmp/claude-501/tool", "Claude Code"},
        {"/Users/u/.cursor/extensions/x/bin", "Cursor"},
        {"/Users/u/.codeium/windsurf/bin", "Windsurf"},
        {"com.github.CopilotForXcode", "GitHub Copilot for Xcode"},
        {"com.github.copilotforxcode", std::nullopt},
        {"com.openai.chat", "ChatGPT"},
        {"com.example.other", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AIToolIdentity::name(c.client), c.tool) << c.client;
    }
    EXPECT_EQ(AIToolIdentity::serviceName("kTCCServiceCamera"), L("permission.service.camera"));
    EXPECT_EQ(AIToolIdentity::serviceName("kTCCServiceSomethingNew"), "kTCCServiceSomethingNew");
    EXPECT_TRUE(AIToolIdentity::isInsideAgentScratch("/tmp/claude-0/x"));
    EXPECT_TRUE(AIToolIdentity::isInsideAgentScratch("/private/tmp/claude-501/x"));
    EXPECT_FALSE(AIToolIdentity::isInsideAgentScratch("/var/tmp/claude-501/x"));
}

TEST(AIPermissionCleaner, RowsOfGrants) {
    struct Case {
        const char* name;
        TCCGrant grant;
        bool clientExists;
        const char* group;
        std::optional<std::string> warning;
        std::string answer;
    };
    const Case cases[] = {
        {"allowed bundle",
         {"kTCCServiceCamera", "com.anthropic.claude-code", false, 2},
         false,
         "permission.granted",
         std::nullopt,
         L("permission.answer.allowed")},
        {"stale scratch",
         {"kTCCServiceCamera", "/private/tmp/claude-501/bin/tool", true, 2},
         false,
         "permission.stale",
         L("permission.stale.scratch.warning"),
         L("permission.answer.allowed")},
        {"stale path",
         {"kTCCServiceCamera", "/Users/u/.cursor/bin/tool", true, 3},
         false,
         "permission.stale",
         L("permission.stale.warning"),
         L("permission.answer.allowed")},
        {"refused is never stale",
         {"kTCCServiceCamera", "/Users/u/.cursor/bin/tool", true, 0},
         false,
         "permission.denied",
         std::nullopt,
         L("permission.answer.refused")},
        {"existing path",
         {"kTCCServiceCamera", "/Users/u/.cursor/bin/tool", true, 2},
         true,
         "permission.granted",
         std::nullopt,
         L("permission.answer.allowed")},
        {"unknown answer",
         {"kTCCServiceCamera", "com.openai.chat", false, 1},
         false,
         "permission.granted",
         std::nullopt,
         L("permission.answer.unknown", 1)},
    };
    for (const auto& c : cases) {
        std::set<std::string> existing;
        if (c.clientExists) {
            existing.insert(c.grant.client);
        }
        int asked = 0;
        AIPermissionCleaner module([&] { return std::vector<TCCGrant>{c.grant}; },
                                   [&](const std::string& path) {
                                       ++asked;
                                       return existing.contains(path);
                                   });
        const auto& row = only(module.scan({}));
        EXPECT_EQ(row.groupID, c.group) << c.name;
        EXPECT_EQ(row.warning, c.warning) << c.name;
        EXPECT_EQ(row.id, "permission." + c.grant.client + "." + c.grant.service) << c.name;
        ASSERT_EQ(row.details.size(), 2u);
        EXPECT_EQ(row.details[0], (CleanupDetail{"client", L("permission.detail.client"), c.grant.client}));
        EXPECT_EQ(row.details[1], (CleanupDetail{"answer", L("permission.detail.answer"), c.answer})) << c.name;
        EXPECT_EQ(row.dimension, ResourceDimension::security);
        EXPECT_EQ(row.risk, RiskTier::info);
        EXPECT_EQ(row.reversibility, Reversibility::full);
        EXPECT_EQ(row.method, RemovalMethod::notRemovable(L("permission.not_removable")));
        EXPECT_EQ(row.path.has_value(), c.grant.clientIsPath) << c.name;
        if (!c.grant.clientIsPath) {
            EXPECT_EQ(asked, 0) << c.name;
        }
    }
    const auto& raw = only(cleanerOf({{"kTCCServiceBrandNew", "com.openai.chat", false, 2}}).scan({}));
    EXPECT_EQ(raw.title, L("permission.row.title", "ChatGPT", "kTCCServiceBrandNew"));
}

TEST(AIPermissionCleaner, NotesAndProgress) {
    const auto& none = only(cleanerOf({{"kTCCServiceCamera", "com.example.other", false, 2}}).scan({}));
    EXPECT_EQ(none.id, "permission.none");
    EXPECT_EQ(none.groupID, "permission.notes");
    EXPECT_EQ(none.title, L("permission.none.title"));
    EXPECT_EQ(only(cleanerOf({}).scan({})).id, "permission.none");

    std::vector<ScanProgress> reports;
    auto result = cleanerOf({{"a", "com.openai.chat", false, 2},
                             {"b", "com.example.other", false, 2},
                             {"c", "com.electron.ollama", false, 0},
                             {"d", "ai.elementlabs.lmstudio", false, 2}})
                      .scan({}, [&](const ScanProgress& progress) { reports.push_back(progress); });
    EXPECT_EQ(result.items.size(), 3u);
    EXPECT_EQ(reports, (std::vector<ScanProgress>{{"ChatGPT", 0}, {"Ollama", 1}, {"LM Studio", 2}}));
}

TEST(AIPermissionCleaner, AnUnreadableDatabaseIsANote) {
    AIPermissionCleaner::forgetLoggedFailures();
    test::LogCapture capture;
    AIPermissionCleaner module([]() -> std::vector<TCCGrant> { throw TCCDatabase::Failure::cannotOpen(); },
                               [](const std::string&) { return true; });
    auto result = module.scan({});
    const auto& note = only(result);
    EXPECT_EQ(note.id, "permission.unreadable");
    EXPECT_EQ(note.title, L("permission.unreadable.title"));
    EXPECT_EQ(note.groupID, "permission.notes");
    EXPECT_TRUE(result.failures.empty());
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    // In English whatever the interface language, and once per run: a system
    // without the database fails the same way at every scan.
    EXPECT_EQ(entries[0].message, "privacy grants unreadable: privacy-grant database cannot be opened");
    EXPECT_EQ(only(module.scan({})).id, "permission.unreadable");
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(AIPermissionCleaner, AFileThatIsNotADatabaseGivesTheUnreadableNote) {
    test::TemporaryFolder folder;
    auto file = folder.write("TCC.db", "plain text, not a database file at all");
    AIPermissionCleaner module([file] { return TCCDatabase::grants(file); }, [](const std::string&) { return true; });
    EXPECT_EQ(only(module.scan({})).id, "permission.unreadable");
}

TEST(AIPermissionCleaner, FixedValues) {
    auto module = cleanerOf({});
    EXPECT_EQ(module.id(), "ai-permissions");
    EXPECT_EQ(module.dimension(), ResourceDimension::security);
    EXPECT_EQ(module.plannedGroupIDs(),
              (std::vector<std::string>{"permission.stale", "permission.granted", "permission.denied"}));
    EXPECT_TRUE(module.probe({}).isAvailable());
}
