#include "Interface/Shell/AboutPanel.h"
#include "Interface/Shell/AppResources.h"
#include "Interface/Shell/AppVersion.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QMessageBox>

using namespace deruzev;

TEST(AppVersion, TrimsEachValueAndShowsAQuestionMarkForAnAbsentOne) {
    struct Case {
        const char* shortVersion;
        const char* buildNumber;
        const char* shortText;
        const char* buildText;
    };
    const Case cases[] = {
        {"1.2.3", "42", "1.2.3", "42"},
        {"  1.2.3 \n", "\t42\n", "1.2.3", "42"},
        {"", "   ", "?", "?"},
        {"0.1.0", "\n", "0.1.0", "?"},
    };
    for (const auto& c : cases) {
        const auto version = AppVersion::from(c.shortVersion, c.buildNumber);
        EXPECT_EQ(version.shortVersionText(), c.shortText);
        EXPECT_EQ(version.buildNumberText(), c.buildText);
    }
    EXPECT_TRUE(AppVersion::current().shortVersion.has_value()) << "the build writes the version";
    EXPECT_EQ(&AppVersion::current(), &AppVersion::current());
}

TEST(AppVersion, PackageVersionIsTheVersionAndTheBuildNumber) {
    EXPECT_EQ(AppVersion::from(" 0.1.0 ", "3").packageVersion(), "0.1.0-3");
    EXPECT_EQ(AppVersion::from("0.1.0", " ").packageVersion(), "0.1.0");
    EXPECT_EQ(AppVersion::from("", "3").packageVersion(), std::nullopt);
}

TEST(AboutPanel, ShowsTheNameVersionsPackageVersionAndTagline) {
    const auto text = AboutPanel::text(AppVersion::from("1.0", ""));
    EXPECT_TRUE(text.startsWith("Deruzev\n1.0 (?)\nderuzev 1.0\n\n")) << text.toStdString();
    EXPECT_FALSE(AboutPanel::text(AppVersion::from("", "")).contains("deruzev ")) << "no version, no package line";
    EXPECT_TRUE(text.endsWith(QString::fromStdString(duruzivoza::L("about.tagline"))));
    auto* box = AboutPanel::present(AppVersion::from("1.0", "7"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains("1.0 (7)"));
    EXPECT_TRUE(box->text().contains("deruzev 1.0-7"));
    box->close();
}

TEST(AppResources, FindsImagesInTheBundleAndLogsEachMissingOne) {
    duruzivoza::test::TemporaryFolder folder;
    folder.write("DuruzivOza_DeruzevApp.bundle/Mark.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    const auto bundle = duruzivoza::ResourceBundle::open(folder / "DuruzivOza_DeruzevApp.bundle");
    ASSERT_TRUE(bundle);

    duruzivoza::test::LogCapture log;
    EXPECT_EQ(AppResources::imagePath("Mark", bundle), folder / "DuruzivOza_DeruzevApp.bundle/Mark.svg");
    EXPECT_TRUE(log.entries("app").empty());

    EXPECT_EQ(AppResources::imagePath("MenuBarIcon", bundle), std::nullopt);
    EXPECT_EQ(AppResources::imagePath("MenuBarIcon", bundle), std::nullopt);
    EXPECT_EQ(AppResources::imagePath("Mark", std::nullopt), std::nullopt) << "no bundle at all";
    const auto lines = log.entries("app");
    ASSERT_EQ(lines.size(), 3u) << "one line per request";
    EXPECT_EQ(lines[0].message, "MenuBarIcon missing from the app's resource bundle");
    EXPECT_EQ(lines[2].message, "Mark missing from the app's resource bundle");
}
