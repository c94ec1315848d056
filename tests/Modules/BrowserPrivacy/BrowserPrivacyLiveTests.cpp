#include "BrowserPrivacyFixture.h"
#include "Services/RunningApplications/RunningApplications.h"
#include "TestSupport/CopiedProgram.h"

#include <gmock/gmock.h>

using namespace duruzivoza;
using duruzivoza::test::BrowserMachine;
using duruzivoza::test::CopiedProgram;
using duruzivoza::test::rowOf;
namespace fs = std::filesystem;

TEST(BrowserPrivacyCleanerLive, ARunningBetaEditionBlocksEveryChromeRow) {
    BrowserMachine machine;
    const auto release = machine.application("Google Chrome");
    const auto beta = machine.application("Google Chrome Beta", true);
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/Preferences", "{}");
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/History", "h");
    BrowserMachine::database(machine.chromeSupport() / "Default/Cookies", "cookies", 1);

    // The live running check over a process table that shows only this
    // test's child: the real entry of a real process, and nothing of the
    // machine's other processes.
    test::TemporaryFolder view;
    auto readers = machine.readers();
    readers.isRunning = [applications = RunningApplications(ProcessList(view.path(), ProcessProbe::live()))](
                            const std::string& path) { return applications.status(path); };
    const BrowserPrivacyCleaner cleaner(
        machine.home, std::vector<fs::path>{machine.root / "Applications", machine.home / "Applications"}, readers);
    auto closed = cleaner.scan({});
    EXPECT_NE(closed.items.front().id, "browser.chrome.running");
    EXPECT_TRUE(rowOf(closed, "browser.chrome.cookies").unmetPreconditions().empty());

    CopiedProgram program(beta / "Contents/MacOS/Google Chrome Beta");
    ASSERT_TRUE(program.isRunning());
    fs::create_symlink("/proc/" + std::to_string(program.pid()), view.path() / std::to_string(program.pid()));
    const auto running = cleaner.scan({});
    EXPECT_EQ(running.items.front().id, "browser.chrome.running");
    EXPECT_EQ(running.items.front().title, "Chrome is running");
    int dataRows = 0;
    for (const auto& item : running.items) {
        if (item.groupID != "browser.group.chrome" || item.risk == RiskTier::info) {
            continue;
        }
        ++dataRows;
        ASSERT_EQ(item.preconditions.size(), 2u) << item.id;
        EXPECT_EQ(item.preconditions[0].check, PreconditionCheck::applicationNotRunning(release.string()));
        EXPECT_TRUE(item.preconditions[0].isSatisfied) << item.id;
        EXPECT_FALSE(item.preconditions[1].isSatisfied) << item.id;
    }
    EXPECT_EQ(dataRows, 3);
}
