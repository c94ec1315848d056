#include "Access/CodeSignatureProbe.h"
#include "Access/FinderAutomation.h"
#include "Access/PermissionInventory.h"
#include "Access/QuitPromptButtons.h"
#include "Access/SystemSettingsPane.h"
#include "Support/Localization.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

struct RecordedRead {
    std::string path;
    bool isDirectory;
    bool operator==(const RecordedRead&) const = default;
};

// Answers reads from a table (missing: ENOENT) and records them.
AccessFileSystem recordingFileSystem(std::map<std::string, std::optional<std::int32_t>> answers,
                                     std::shared_ptr<std::vector<RecordedRead>> reads) {
    return AccessFileSystem{[](const fs::path&) -> AccessInspection { return AccessFailure{ENOENT}; },
                            [answers, reads](const fs::path& path, bool isDirectory) -> std::optional<std::int32_t> {
                                reads->push_back({path.string(), isDirectory});
                                auto found = answers.find(path.string());
                                return found == answers.end() ? std::optional<std::int32_t>(ENOENT) : found->second;
                            }};
}

} // namespace

// Music is not there (ENOENT): the row says the folder is missing, not that
// its state is unknown; Videos fails for another reason and stays unknown.
TEST(PermissionInventory, SevenEntriesAndOptedOutFoldersAreNeverOpened) {
    const fs::path home = "/home/ada";
    auto reads = std::make_shared<std::vector<RecordedRead>>();
    auto fileSystem = recordingFileSystem({{"/home/ada/Documents", std::nullopt},
                                           {"/home/ada/Desktop", EACCES},
                                           {"/home/ada/Downloads", EPERM},
                                           {"/home/ada/Pictures", std::nullopt},
                                           {"/home/ada/Videos", EIO}},
                                          reads);
    PermissionInventory inventory(home, fileSystem, [] { return FullDiskAccessStatus::notGranted; });

    auto optedOut = inventory.entries(false);
    EXPECT_TRUE(reads->empty()) << "no folder is touched without the user's consent";
    ASSERT_EQ(optedOut.size(), 7u);
    EXPECT_EQ(optedOut[0].id(), "full-disk-access");
    EXPECT_EQ(optedOut[0].url(), std::nullopt);
    EXPECT_EQ(optedOut[0].title, L("permission.full_disk_access"));
    EXPECT_EQ(optedOut[0].status, PermissionStatus::denied) << "not granted shows as denied";
    const char* names[] = {"Documents", "Desktop", "Downloads", "Music", "Pictures", "Videos"};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& entry = optedOut[i + 1];
        EXPECT_EQ(entry.id(), (home / names[i]).string());
        EXPECT_EQ(entry.url(), home / names[i]);
        EXPECT_EQ(entry.title, names[i]);
        EXPECT_EQ(entry.status, PermissionStatus::notAsked);
    }

    auto optedIn = inventory.entries(true);
    ASSERT_EQ(optedIn.size(), 7u);
    std::vector<PermissionStatus> statuses;
    for (const auto& entry : optedIn) {
        statuses.push_back(entry.status);
    }
    EXPECT_EQ(statuses, (std::vector<PermissionStatus>{PermissionStatus::denied, PermissionStatus::granted,
                                                       PermissionStatus::denied, PermissionStatus::denied,
                                                       PermissionStatus::absent, PermissionStatus::granted,
                                                       PermissionStatus::undetermined}));
    ASSERT_EQ(reads->size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ((*reads)[i], (RecordedRead{(home / names[i]).string(), true}));
    }
}

TEST(PermissionInventory, FolderTitlesComeFromTheDisplayName) {
    auto reads = std::make_shared<std::vector<RecordedRead>>();
    PermissionInventory inventory(
        "/home/ada/", recordingFileSystem({}, reads), [] { return FullDiskAccessStatus::granted; },
        [](const fs::path& folder) { return "Folder " + folder.filename().string(); });
    auto entries = inventory.entries(false);
    EXPECT_EQ(entries[0].status, PermissionStatus::granted);
    EXPECT_EQ(entries[1].title, "Folder Documents");
    EXPECT_EQ(PermissionInventory::localizedName("/home/ada/Music/"), "Music");
}

TEST(CodeSignatureProbe, StatusOfTheSignatureCheck) {
    auto answering = [](std::optional<std::int32_t> status) { return [status](const fs::path&) { return status; }; };
    EXPECT_EQ(CodeSignatureProbe::status("/Apps/A.app", answering(0)), CodeSignatureStatus::signed_);
    EXPECT_EQ(CodeSignatureProbe::status("/Apps/A.app", answering(CodeSignatureProbe::unsignedStatus)),
              CodeSignatureStatus::unsigned_);
    EXPECT_EQ(CodeSignatureProbe::status("/Apps/A.app", answering(-67061)), CodeSignatureStatus::undetermined);
    EXPECT_EQ(CodeSignatureProbe::status("/missing", answering(std::nullopt)), CodeSignatureStatus::undetermined);
    EXPECT_EQ(CodeSignatureProbe::status("/usr/bin"), CodeSignatureStatus::undetermined);
}

TEST(FinderAutomation, StatusCodesAndTheAskFlag) {
    std::vector<bool> asked;
    std::int32_t answer = FinderAutomation::wouldRequireUserConsent;
    FinderAutomation automation{[&](bool ask) {
        asked.push_back(ask);
        return answer;
    }};
    EXPECT_EQ(automation.status(), PermissionStatus::notAsked);
    answer = FinderAutomation::eventNotPermitted;
    EXPECT_EQ(automation.request(), PermissionStatus::denied);
    answer = 0;
    EXPECT_EQ(automation.status(), PermissionStatus::granted);
    answer = -1708;
    EXPECT_EQ(automation.status(), PermissionStatus::undetermined);
    EXPECT_EQ(asked, (std::vector<bool>{false, true, false, false}));

    EXPECT_EQ(FinderAutomation::live().status(), PermissionStatus::undetermined);
    EXPECT_EQ(FinderAutomation::live().request(), PermissionStatus::undetermined);
}

TEST(SystemSettings, MenuPathsAndOpening) {
    EXPECT_EQ(SystemSettings::displayedPath(SystemSettingsPane::automation), L("access.settings.path.automation"));
    EXPECT_EQ(SystemSettings::displayedPath(SystemSettingsPane::notifications),
              L("access.settings.path.notifications"));

    test::LogCapture log;
    EXPECT_FALSE(SystemSettings::open(SystemSettingsPane::fullDiskAccess));
    auto lines = log.entries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "app");
    EXPECT_NE(lines[0].message.find("full-disk-access"), std::string::npos);
}

namespace {

constexpr const char* quitTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>LocProvenance</key>
  <dict><key>QUIT_APP</key><string>provenance</string><key>QUIT_LATER</key><string>provenance</string></dict>
  <key>de</key>
  <dict><key>QUIT_APP</key><string>Beenden &amp; erneut öffnen</string><key>QUIT_LATER</key><string>Später</string></dict>
  <key>en</key>
  <dict><key>QUIT_APP</key><string>Quit &amp; Reopen</string><key>QUIT_LATER</key><string>Later</string></dict>
  <key>en_GB</key>
  <dict><key>QUIT_APP</key><string>Quit &amp; Reopen (GB)</string><key>QUIT_LATER</key><string>Later</string></dict>
  <key>tr</key>
  <dict><key>QUIT_APP</key><string>Çık ve Yeniden Aç</string></dict>
  <key>fr</key>
  <dict><key>QUIT_APP</key><string>Quitter</string><key>QUIT_LATER</key><integer>3</integer></dict>
  <key>version</key>
  <string>1</string>
</dict>
</plist>
)";

} // namespace

TEST(QuitPromptButtons, TheBestMatchingLocalizationMustNameBothButtons) {
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"de-DE"}),
              (QuitPromptButtons{"Beenden & erneut öffnen", "Später"}));
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"en_GB", "de"}),
              (QuitPromptButtons{"Quit & Reopen (GB)", "Later"}));
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"en-US"}), (QuitPromptButtons{"Quit & Reopen", "Later"}));
    // Turkish is the best match and lacks the second title: no answer, although others have it.
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"tr", "en"}), std::nullopt);
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"fr"}), std::nullopt) << "a title that is no text";
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"ja"}), std::nullopt);
    EXPECT_EQ(QuitPromptButtons::resolve(quitTable, {"LocProvenance"}), std::nullopt);
}

TEST(QuitPromptButtons, UnreadableTablesAnswerNothing) {
    test::LogCapture log;
    EXPECT_EQ(QuitPromptButtons::resolve("this is not a property list <", {"en"}), std::nullopt);
    EXPECT_EQ(QuitPromptButtons::resolve("", {"en"}), std::nullopt);
    std::vector<std::string> messages;
    for (const auto& entry : log.entries()) {
        messages.push_back(entry.message);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("quit prompt table unreadable: ", 0), 0u);

    const char* array = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><string>en</string></array></plist>)";
    EXPECT_EQ(QuitPromptButtons::resolve(array, {"en"}), std::nullopt);
    EXPECT_EQ(QuitPromptButtons::system(), std::nullopt) << "no prompt of this system asks to quit and reopen";
    test::TemporaryFolder folder;
    EXPECT_EQ(QuitPromptButtons::fromTable(folder.write("table", quitTable)),
              (QuitPromptButtons{"Quit & Reopen", "Later"}));
    EXPECT_EQ(QuitPromptButtons::fromTable(folder / "missing"), std::nullopt);
    auto languages = QuitPromptButtons::systemLanguages();
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages.front(), "en") << "the test run pins LANGUAGE=en";
}
