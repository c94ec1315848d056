// The security audit as the program makes it (the composition's audit over
// the module's home, environment and root), over generated desktops: the
// sentences of its empty groups, an application's origin and the malware
// scanner say what this system records and can check.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "DeruzevApp/Support/ScanRows.h"
#include "Live/Live.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace deruzev;
using deruzev::test::rowWithID;

namespace {

namespace fs = std::filesystem;

struct Desktop {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    std::map<std::string, std::string> environment{{"HOME", home.native()}};
    std::shared_ptr<duruzivoza::test::FakeCommandRunner> runner =
        std::make_shared<duruzivoza::test::FakeCommandRunner>(duruzivoza::CommandOutput{"ClamAV 1.4.3\n", "", 0, {}});

    fs::path program(const std::string& relative) const {
        const auto path = folder.write(relative, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    duruzivoza::ScanResult scan() const {
        ModuleSettings settings;
        settings.home = [home = home] { return home; };
        settings.systemRoot = root;
        settings.environment = [environment = environment] { return environment; };
        settings.runner = runner;
        test::giveNoSessionBus(settings);
        test::giveMachineStandIns(settings);
        settings.securityAudit = &duruzivoza::Live::securityAudit;
        UserDefaults defaults(folder.folder("settings"));
        Preferences preferences(defaults);
        return ModuleDescriptions::security().make(settings, preferences)->scan(std::stop_token{});
    }
};

std::optional<std::string> detail(const duruzivoza::CleanupItem& item, const std::string& id) {
    for (const auto& entry : item.details) {
        if (entry.id == id) {
            return entry.value;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(SecurityModule, RealDesktopEmptyGroupsSayThisSystemChecksNoSignature) {
    // Nothing older to list, whether there is nothing at all or only what
    // came in lately: the empty rows never vouch for signatures this system
    // cannot check.
    struct Case {
        const char* name;
        std::function<void(Desktop&)> arrange;
    };
    const std::vector<Case> cases{
        {"no startup job and no application", [](Desktop&) {}},
        {"only a startup job and an application of today",
         [](Desktop& desktop) {
             const auto tool = desktop.program("root/usr/bin/notes");
             desktop.folder.write("home/.config/autostart/notes.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Notes\nExec=" + tool.native() + "\n");
             desktop.folder.write("home/.local/share/applications/notes.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Notes\nExec=" + tool.native() + "\n");
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Desktop desktop;
        testCase.arrange(desktop);
        const auto result = desktop.scan();
        const auto* jobs = rowWithID(result, "security.empty.persistence");
        ASSERT_NE(jobs, nullptr);
        EXPECT_EQ(jobs->warning, duruzivoza::L("security.empty.persistence.warning.unchecked"));
        const auto* applications = rowWithID(result, "security.empty.applications");
        ASSERT_NE(applications, nullptr);
        EXPECT_EQ(applications->warning, duruzivoza::L("security.empty.applications.warning.unchecked"));
    }
}

TEST(SecurityModule, RealDesktopOriginOfAnApplicationSaysWhatItsAddressAttributeRecords) {
    Desktop desktop;
    const auto downloaded = desktop.program("home/Applications/Tool-1.2-x86_64.AppImage");
    const auto built = desktop.program("home/Applications/Built-0.1-x86_64.AppImage");
    const std::string origin = "https://example.org/downloads/Tool-1.2-x86_64.AppImage";
    if (::setxattr(downloaded.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0) {
        GTEST_SKIP() << "user extended attributes refused here (" << errno << ")";
    }
    for (const auto& [id, image] : {std::pair<std::string, fs::path>{"tool", downloaded}, {"built", built}}) {
        desktop.folder.write("home/.local/share/applications/appimagekit-" + id + ".desktop",
                             "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=\"" + image.native() +
                                 "\" %U\n");
    }
    const auto result = desktop.scan();

    struct Case {
        fs::path image;
        std::string origin;
        std::optional<std::string> whereFrom;
    };
    for (const auto& expected : {Case{downloaded, duruzivoza::L("security.origin.address"), origin},
                                 Case{built, duruzivoza::L("security.origin.none"), std::nullopt}}) {
        SCOPED_TRACE(expected.image.native());
        const duruzivoza::CleanupItem* application = nullptr;
        for (const auto& item : result.items) {
            if (item.path == expected.image) {
                application = &item;
            }
        }
        ASSERT_NE(application, nullptr);
        EXPECT_EQ(detail(*application, "origin"), expected.origin);
        EXPECT_EQ(detail(*application, "where-from"), expected.whereFrom);
    }
}

TEST(SecurityModule, RealDesktopMalwareScannerIsLookedForWhereTheSessionFindsPrograms) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
        // Below the generated folder; none: no scanner.
        const char* installed;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases{
        {"the distribution's package, PATH unset", std::nullopt, "root/usr/bin/clamscan", "root/usr/bin/clamscan"},
        {"the distribution's package, on PATH", "/usr/local/bin:/usr/bin:/bin", "root/usr/bin/clamscan",
         "root/usr/bin/clamscan"},
        {"the user's own build on PATH", "@home/.local/opt/clamav/bin:/usr/bin", "home/.local/opt/clamav/bin/clamscan",
         "home/.local/opt/clamav/bin/clamscan"},
        {"a folder PATH names", "/opt/clamav/bin:/usr/bin", "root/opt/clamav/bin/clamscan",
         "root/opt/clamav/bin/clamscan"},
        {"only in the other platform's package folders", "/usr/local/bin:/usr/bin:/bin",
         "root/opt/homebrew/bin/clamscan", std::nullopt},
        {"nowhere", "/usr/local/bin:/usr/bin:/bin", nullptr, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Desktop desktop;
        if (testCase.path) {
            auto path = *testCase.path;
            if (path.starts_with("@")) {
                path = (desktop.folder / path.substr(1)).native();
            }
            desktop.environment["PATH"] = path;
        }
        if (testCase.installed != nullptr) {
            desktop.program(testCase.installed);
        }
        const auto result = desktop.scan();
        const auto* scanner = rowWithID(result, "security.protection.signature-scanner");
        ASSERT_NE(scanner, nullptr);
        // Only the scanner found is asked for its version.
        std::vector<fs::path> asked;
        for (const auto& run : desktop.runner->runs()) {
            if (run.arguments == std::vector<std::string>{"--version"}) {
                asked.push_back(run.executable);
            }
        }
        if (testCase.found) {
            const auto expected = desktop.folder / *testCase.found;
            EXPECT_EQ(detail(*scanner, "program"), expected.native());
            EXPECT_EQ(detail(*scanner, "version"), "ClamAV 1.4.3");
            EXPECT_EQ(asked, std::vector<fs::path>{expected});
        } else {
            EXPECT_EQ(detail(*scanner, "program"), std::nullopt);
            EXPECT_TRUE(asked.empty());
        }
    }
}
