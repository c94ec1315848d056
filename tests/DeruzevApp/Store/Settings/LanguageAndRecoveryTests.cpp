#include "Store/Modules/ModuleRecovery.h"
#include "Store/Settings/LanguagePreference.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace deruzev;

TEST(LanguagePreference, RawValuesAreCaseNamesAndIdentifiersAreTheLocales) {
    EXPECT_FALSE(LanguagePreferences::fromRawValue("de"));
    EXPECT_EQ(LanguagePreferences::fromRawValue("portuguese"), LanguagePreference::portuguese);
    EXPECT_EQ(LanguagePreferences::localeIdentifier(LanguagePreference::portuguese), "pt-PT");
    EXPECT_EQ(LanguagePreferences::localeIdentifier(LanguagePreference::chinese), "zh-Hans");
    EXPECT_FALSE(LanguagePreferences::localeIdentifier(LanguagePreference::system));
    const auto translations = LanguagePreferences::translations();
    EXPECT_EQ(translations.size(), 12u);
    EXPECT_EQ(translations.front(), LanguagePreference::german);
    EXPECT_EQ(translations.back(), LanguagePreference::korean);
    EXPECT_EQ(std::count(translations.begin(), translations.end(), LanguagePreference::system), 0);
    for (auto language : LanguagePreferences::allCases()) {
        EXPECT_NE(LanguagePreferences::label(language), LanguagePreferences::labelKey(language));
    }
}

TEST(ModuleRecovery, IsOfferedOnlyForTheContainerModuleWithItsApplication) {
    const std::filesystem::path entry = "/usr/share/applications/docker-desktop.desktop";
    EXPECT_FALSE(ModuleRecovery::offer("docker", std::nullopt));
    EXPECT_FALSE(ModuleRecovery::offer("cache", entry));
    EXPECT_FALSE(ModuleRecovery::offer("Docker", entry));
    const auto recovery = ModuleRecovery::offer("docker", entry);
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->title, "Start Docker Desktop");
}

TEST(ModuleRecovery, TheExecLineLosesItsFieldCodesAndKeepsItsQuoting) {
    duruzivoza::test::TemporaryFolder folder;
    struct Case {
        const char* exec;
        std::optional<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases{
        {"/opt/docker-desktop/bin/docker-desktop %U",
         std::vector<std::string>{"/opt/docker-desktop/bin/docker-desktop"}},
        {"\"/opt/with space/app\" --flag %f 100%%", std::vector<std::string>{"/opt/with space/app", "--flag", "100%"}},
        {"app \"say \\\"hi\\\"\"", std::vector<std::string>{"app", "say \"hi\""}},
        {"app; rm -rf /", std::vector<std::string>{"app;", "rm", "-rf", "/"}},
        // The string escapes come first: each "\\" of the file is one backslash
        // for the quoting, so a quote, a dollar and a backslash in a quoted path
        // stay as they are.
        {"\"/opt/a \\\\\"q\\\\\" \\\\$x \\\\\\\\ b/app\" --background",
         std::vector<std::string>{"/opt/a \"q\" $x \\ b/app", "--background"}},
        {"\"unclosed", std::nullopt},
        {"%U", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = folder.write("entry.desktop", std::string("[Desktop Entry]\nName=Docker Desktop\nExec=") +
                                                            c.exec + "\n[Desktop Action new]\nExec=other\n");
        EXPECT_EQ(ModuleRecovery::command(file), c.expected) << c.exec;
    }
    const auto noExec = folder.write("none.desktop", "[Desktop Action new]\nExec=other\n");
    EXPECT_FALSE(ModuleRecovery::command(noExec));
}

TEST(ModuleRecovery, FindsTheDesktopEntryInTheXdgApplicationFolders) {
    duruzivoza::test::TemporaryFolder folder;
    const char* saved = std::getenv("XDG_DATA_DIRS");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_DIRS", (folder.path().string() + "/one:" + folder.path().string() + "/two").c_str(), 1);
    EXPECT_FALSE(ModuleRecovery::installedApplication());
    const auto entry = folder.write("two/applications/docker-desktop.desktop", "[Desktop Entry]\nExec=x\n");
    EXPECT_EQ(ModuleRecovery::installedApplication(), entry);
    if (saved != nullptr) {
        ::setenv("XDG_DATA_DIRS", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_DIRS");
    }
}
