#include "Services/AITools/AIDirectoryKind.h"
#include "Services/AITools/AIToolHome.h"
#include "Services/AITools/ToolPresenceRule.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(AIDirectoryKind, RawValuesGroupsAndRisks) {
    struct Case {
        AIDirectoryKind kind;
        const char* raw;
        const char* group;
        RiskTier present;
        RiskTier gone;
    };
    const Case cases[] = {
        {AIDirectoryKind::modelWeights, "modelWeights", "ai.group.models", RiskTier::off, RiskTier::off},
        {AIDirectoryKind::cache, "cache", "ai.group.tooling", RiskTier::off, RiskTier::on},
        {AIDirectoryKind::payload, "payload", "ai.group.tooling", RiskTier::off, RiskTier::on},
        {AIDirectoryKind::record, "record", "ai.group.records", RiskTier::locked, RiskTier::locked},
        {AIDirectoryKind::workspace, "workspace", "ai.group.tooling", RiskTier::off, RiskTier::on},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.kind), c.raw);
        EXPECT_EQ(fromRawValue<AIDirectoryKind>(std::string_view(c.raw)), c.kind);
        EXPECT_EQ(groupID(c.kind), c.group);
        EXPECT_EQ(risk(c.kind, false), c.present) << c.raw;
        EXPECT_EQ(risk(c.kind, true), c.gone) << c.raw;
    }
    EXPECT_FALSE(fromRawValue<AIDirectoryKind>(std::string_view("models")));
}

TEST(AIDirectoryKind, TheWarningNamesTheToolOnlyWhenItIsGone) {
    EXPECT_EQ(warning(AIDirectoryKind::cache, "Cursor", false), L("ai.warning.cache"));
    EXPECT_EQ(warning(AIDirectoryKind::cache, "Other", false), warning(AIDirectoryKind::cache, "Cursor", false));
    EXPECT_EQ(warning(AIDirectoryKind::cache, "Cursor", true), L("ai.gone.warning.cache", "Cursor"));
    EXPECT_NE(warning(AIDirectoryKind::cache, "Cursor", true).find("Cursor"), std::string::npos);
    EXPECT_EQ(title(AIDirectoryKind::modelWeights, "Ollama"), L("ai.row.models", "Ollama"));
}

TEST(ToolPresenceRule, Decidability) {
    EXPECT_FALSE(ToolPresenceRule::undecidable().isDecidable());
    EXPECT_TRUE(ToolPresenceRule::executable({"claude"}).isDecidable());
    EXPECT_TRUE(ToolPresenceRule::application({}, {"com.example"}).isDecidable());
}

TEST(AIToolHome, AnAbsolutePlaceIgnoresTheBase) {
    AIToolHome relative{".cache/whisper", HomeOwnership::pathIsIdentity(), {}, false};
    AIToolHome absolute{"/data/models", HomeOwnership::pathIsIdentity(), {}, true};
    EXPECT_EQ(relative.url("/home/u"), std::filesystem::path("/home/u/.cache/whisper"));
    EXPECT_EQ(absolute.url("/home/u"), std::filesystem::path("/data/models"));
}
