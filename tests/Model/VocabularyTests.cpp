#include "Model/DockerCall.h"
#include "Model/EvidenceLevel.h"
#include "Model/Finding.h"
#include "Model/RemovalPreference.h"
#include "Model/ResourceDimension.h"
#include "Model/Reversibility.h"
#include "Model/RiskTier.h"
#include "Model/StartupScope.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace duruzivoza;

namespace {

// Every case reads back from its own raw value, and nothing else builds one:
// not a different letter case, not surrounding space, not the empty text.
template <typename E>
void expectExactRawValues(const std::vector<std::string>& expectedRawValues, const std::vector<std::string>& refused) {
    auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), expectedRawValues.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(rawValue(cases[index]), expectedRawValues[index]);
        EXPECT_EQ(fromRawValue<E>(expectedRawValues[index]), cases[index]) << expectedRawValues[index];
    }
    for (const auto& text : refused) {
        EXPECT_EQ(fromRawValue<E>(text), std::nullopt) << '"' << text << '"';
    }
}

} // namespace

TEST(RawValues, BuildOnlyFromTheExactText) {
    expectExactRawValues<RiskTier>({"on", "off", "locked", "info"}, {"On", "OFF", "Locked", " info", ""});
    expectExactRawValues<Reversibility>({"full", "trash", "none", "propagatesToCloud"},
                                        {"Full", "propagatestocloud", "cloud", "trash "});
    expectExactRawValues<ResourceDimension>({"disk", "memory", "startup", "security"}, {"Disk", "MEMORY", "net"});
    expectExactRawValues<FindingSubject>({"macosSetting", "macosReading", "application", "startupItem", "note"},
                                         {"macOSSetting", "Application", "startup_item"});
    // The label key spells "not_checked"; only the raw value builds the case.
    expectExactRawValues<FindingStanding>({"signed", "unvouched", "suspicious", "withdrawn", "notChecked", "stated"},
                                          {"not_checked", "notchecked", "Signed"});
    expectExactRawValues<RemovalPreference>({"trash", "permanent"}, {"Trash", "PERMANENT"});
    expectExactRawValues<StartupScope>({"gui", "system"}, {"GUI", "System", "user"});

    EXPECT_EQ(DockerCall::verbFromRawValue("DELETE"), DockerCall::Verb::delete_);
    EXPECT_EQ(DockerCall::verbFromRawValue("POST"), DockerCall::Verb::post);
    EXPECT_EQ(DockerCall::verbFromRawValue("delete"), std::nullopt);
    EXPECT_EQ(DockerCall::verbFromRawValue("Post"), std::nullopt);
}

TEST(EvidenceLevel, IntegerRawValuesAndOrder) {
    for (int raw = 0; raw <= 3; ++raw) {
        auto level = fromRawValue<EvidenceLevel>(raw);
        ASSERT_TRUE(level.has_value());
        EXPECT_EQ(rawValue(*level), raw);
    }
    EXPECT_EQ(fromRawValue<EvidenceLevel>(4), std::nullopt);
    EXPECT_EQ(fromRawValue<EvidenceLevel>(-1), std::nullopt);
    EXPECT_LT(EvidenceLevel::weak, EvidenceLevel::strong);
    EXPECT_LT(EvidenceLevel::nameOnly, EvidenceLevel::weak);
    EXPECT_GE(EvidenceLevel::certain, EvidenceLevel::certain);
    EXPECT_GT(EvidenceLevel::certain, EvidenceLevel::strong);
}

TEST(EvidenceLevel, JSONIsTheBareInteger) {
    EXPECT_EQ(nlohmann::json(EvidenceLevel::strong).dump(), "2");
    EXPECT_EQ(nlohmann::json::parse("3").get<EvidenceLevel>(), EvidenceLevel::certain);
    for (const char* text : {"4", "-1", "1.5", "\"weak\"", "true", "null", "18446744073709551615"}) {
        EXPECT_THROW((void)nlohmann::json::parse(text).get<EvidenceLevel>(), nlohmann::json::exception) << text;
    }
}

TEST(Vocabulary, DerivedFlags) {
    EXPECT_FALSE(isSelectable(RiskTier::info));
    EXPECT_FALSE(requiresWarning(RiskTier::info));
    EXPECT_FALSE(requiresWarning(RiskTier::on));
    EXPECT_TRUE(requiresWarning(RiskTier::off));
    EXPECT_TRUE(requiresWarning(RiskTier::locked));
    EXPECT_TRUE(isSelectable(RiskTier::locked));

    EXPECT_TRUE(measuresBytes(ResourceDimension::disk));
    EXPECT_TRUE(measuresBytes(ResourceDimension::memory));
    EXPECT_FALSE(measuresBytes(ResourceDimension::startup));
    EXPECT_FALSE(measuresBytes(ResourceDimension::security));
}

TEST(Vocabulary, LabelsComeFromTheirKeys) {
    EXPECT_EQ(labelKey(Reversibility::propagatesToCloud), "reversibility.cloud");
    EXPECT_EQ(label(Reversibility::propagatesToCloud), L("reversibility.cloud"));
    EXPECT_EQ(labelKey(EvidenceLevel::nameOnly), "evidence.name_only");
    EXPECT_EQ(label(RiskTier::locked), L("risk.locked"));
    EXPECT_EQ(label(ResourceDimension::startup), L("dimension.startup"));
    EXPECT_EQ(labelKey(FindingStanding::notChecked), "security.standing.not_checked");
    EXPECT_EQ(label(FindingStanding::stated), std::nullopt);
    EXPECT_EQ(label(FindingStanding::withdrawn), L("security.standing.withdrawn"));
    EXPECT_EQ(label(RemovalPreference::permanent), L("removal.permanent"));
}
