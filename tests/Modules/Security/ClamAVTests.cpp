#include "Modules/Security/ClamAV.h"
#include "Modules/Startup/StartupFixtures.h"
#include "Services/Commands/CommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

std::filesystem::path script(const TemporaryFolder& folder, const std::string& name, const std::string& body) {
    auto path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Waits until `path` exists, for at most a generous deadline.
bool appears(const std::filesystem::path& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

} // namespace

TEST(ClamAV, CandidatesInPriorityOrder) {
    TemporaryFolder folder;
    std::vector<std::string> candidates{(folder / "homebrew").string(), (folder / "local").string(),
                                        (folder / "macports").string(), (folder / "usr").string()};
    EXPECT_EQ(ClamAV::locate(candidates), std::nullopt);
    RecordingRunner runner;
    EXPECT_EQ(ClamAV::availability(runner, candidates), ClamAVAvailability::absent());
    EXPECT_TRUE(runner.runs.empty());

    folder.write("homebrew", "not executable");
    script(folder, "usr", "exit 0");
    folder.folder("macports"); // a folder is not an executable file
    EXPECT_EQ(ClamAV::locate(candidates), folder / "usr");
    script(folder, "local", "exit 0");
    EXPECT_EQ(ClamAV::locate(candidates), folder / "local");
    ::chmod((folder / "homebrew").c_str(), 0755);
    EXPECT_EQ(ClamAV::locate(candidates), folder / "homebrew");
    EXPECT_EQ(ClamAV::executableCandidates(),
              (std::vector<std::string>{"/usr/local/bin/clamscan", "/usr/bin/clamscan"}));
}

TEST(ClamAV, RealDesktopCandidatesFollowTheSessionsPathThenTheUsualPlaces) {
    EXPECT_EQ(
        ClamAV::candidates({"/home/ada/.local/bin", "/usr/bin", "/usr/bin/"}),
        (std::vector<std::string>{"/home/ada/.local/bin/clamscan", "/usr/bin/clamscan", "/usr/local/bin/clamscan"}));
    // Under a generated root, the usual places are read below it.
    EXPECT_EQ(ClamAV::candidates({}, "/srv/machine"),
              (std::vector<std::string>{"/srv/machine/usr/local/bin/clamscan", "/srv/machine/usr/bin/clamscan"}));
}

TEST(ClamAV, VersionProbe) {
    TemporaryFolder folder;
    std::vector<std::string> candidates{script(folder, "clamscan", "exit 0").string()};
    RecordingRunner runner;
    runner.answer = exited(2, "ClamAV 1.4.6/27000/Mon Jan  1 00:00:00 2024\n", "warning");
    std::stop_source stop;
    auto availability = ClamAV::availability(runner, candidates, stop.get_token());
    EXPECT_EQ(availability,
              ClamAVAvailability::installed(candidates[0], "ClamAV 1.4.6/27000/Mon Jan  1 00:00:00 2024"));
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].arguments, std::vector<std::string>{"--version"});
    EXPECT_TRUE(runner.sawStopToken);

    runner.answer = CommandError::launchFailed(candidates[0], "Exec format error");
    EXPECT_EQ(ClamAV::availability(runner, candidates), ClamAVAvailability::absent());
}

TEST(ClamAV, CommandLineIsForDisplayOnly) {
    std::vector<std::filesystem::path> folders{"/Users/ada/Downloads", "/Users/ada/My Files"};
    EXPECT_EQ(ClamAV::arguments(folders), (std::vector<std::string>{"--recursive", "--infected", "--stdout",
                                                                    "/Users/ada/Downloads", "/Users/ada/My Files"}));
    EXPECT_EQ(ClamAV::commandLine("/opt/homebrew/bin/clamscan", folders),
              "/opt/homebrew/bin/clamscan --recursive --infected --stdout /Users/ada/Downloads /Users/ada/My Files");
    for (auto outcome : {ClamAVOutcome::noSignaturesMatched, ClamAVOutcome::signaturesMatched, ClamAVOutcome::failed}) {
        EXPECT_EQ(clamAVOutcome(rawValue(outcome)), outcome);
    }
    EXPECT_EQ(clamAVOutcome("Failed"), std::nullopt);
}

TEST(ClamAVScan, ExitStatusTable) {
    TemporaryFolder folder;
    struct Case {
        std::string body;
        std::int32_t exitCode;
        ClamAVOutcome outcome;
    };
    const Case cases[] = {
        {"echo clean; exit 0", 0, ClamAVOutcome::noSignaturesMatched},
        {"echo found; exit 1", 1, ClamAVOutcome::signaturesMatched},
        {"echo broken; exit 2", 2, ClamAVOutcome::failed},
        {"exit 40", 40, ClamAVOutcome::failed},
        {"kill -TERM $$", 128 + SIGTERM, ClamAVOutcome::failed},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        auto scanner = script(folder, "scanner" + std::to_string(index++), testCase.body);
        ClamAVScan scan(scanner, {folder.path()});
        auto report = scan.run();
        EXPECT_EQ(report.exitCode, testCase.exitCode) << testCase.body;
        EXPECT_EQ(report.outcome, testCase.outcome) << testCase.body;
        EXPECT_EQ(report.command, scan.command());
    }
    ClamAVScan missing(folder / "absent", {folder.path()});
    auto report = missing.run();
    EXPECT_EQ(report.exitCode, -1);
    EXPECT_EQ(report.outcome, ClamAVOutcome::failed);
    EXPECT_FALSE(report.output.empty());
}

TEST(ClamAVScan, BothOutputsInTheOrderWritten) {
    TemporaryFolder folder;
    auto scanner = script(folder, "scanner",
                          "echo \"args: $*\"; echo one; echo two >&2; echo three; printf 'bad \\377\\n' >&2; exit 1");
    auto report = ClamAVScan(scanner, {folder / "a b"}).run();
    EXPECT_EQ(report.output, "args: --recursive --infected --stdout " + (folder / "a b").string() +
                                 "\none\ntwo\nthree\nbad \xEF\xBF\xBD\n");
    EXPECT_EQ(report.outcome, ClamAVOutcome::signaturesMatched);
}

TEST(ClamAVScan, CancelBeforeRunStartsNothing) {
    TemporaryFolder folder;
    auto marker = folder / "ran";
    auto scanner = script(folder, "scanner", "touch '" + marker.string() + "'; exit 0");
    ClamAVScan scan(scanner, {folder.path()});
    scan.cancel();
    auto report = scan.run();
    EXPECT_EQ(report.outcome, ClamAVOutcome::failed);
    EXPECT_FALSE(std::filesystem::exists(marker));
    scan.cancel(); // after the run: nothing happens
}

TEST(ClamAVScan, CancelDuringARunIsFailedEvenIfTheScannerExitsZero) {
    TemporaryFolder folder;
    auto marker = folder / "started";
    auto scanner =
        script(folder, "scanner",
               "trap 'exit 0' TERM INT\necho partial\ntouch '" + marker.string() + "'\nwhile :; do sleep 1; done");
    ClamAVScan scan(scanner, {folder.path()});
    std::optional<ClamAVReport> report;
    std::jthread running([&] { report = scan.run(); });
    ASSERT_TRUE(appears(marker));
    scan.cancel();
    running.join();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcome, ClamAVOutcome::failed);
    EXPECT_EQ(report->output, "partial\n");
}

TEST(ClamAVScan, TenMegabytesOfOutputDoNotStall) {
    TemporaryFolder folder;
    auto scanner = script(folder, "scanner", "head -c 10485760 /dev/zero | tr '\\000' 'a'; echo done >&2; exit 0");
    auto report = ClamAVScan(scanner, {folder.path()}).run();
    EXPECT_EQ(report.outcome, ClamAVOutcome::noSignaturesMatched);
    EXPECT_EQ(report.output.size(), 10485760u + 5u);
    EXPECT_TRUE(report.output.ends_with("aadone\n"));
}

// The real scanner of the "clamav" package, with a one-line signature file
// made here: no network, no signature download.
TEST(ClamAVRealScanner, FindsTheTestFileWithALocalSignature) {
    auto availability = ClamAV::availability(*CommandRunner::live(), ClamAV::executableCandidates());
    if (availability.kind() != ClamAVAvailability::Kind::installed || !std::filesystem::exists("/usr/bin/clamscan")) {
        GTEST_SKIP() << "the clamav package is not installed (scripts/bootstrap --tests installs it)";
    }
    EXPECT_EQ(availability.executable(), "/usr/bin/clamscan");
    EXPECT_TRUE(availability.version().starts_with("ClamAV")) << availability.version();

    TemporaryFolder folder;
    const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    ASSERT_EQ(eicar.size(), 68u);
    auto database = folder.write("test.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Deruzev-Test-Signature\n");
    auto wrapper = script(folder, "clamscan", "exec /usr/bin/clamscan --database='" + database.string() + "' \"$@\"");
    auto infected = folder.folder("infected");
    folder.write("infected/eicar.com", eicar);
    folder.write("infected/clean.txt", "nothing to see");
    folder.write("infected/with space.txt", "nothing either");
    auto clean = folder.folder("clean");
    folder.write("clean/readme.txt", "plain text");

    auto found = ClamAVScan(wrapper, {infected}).run();
    EXPECT_EQ(found.exitCode, 1) << found.output;
    EXPECT_EQ(found.outcome, ClamAVOutcome::signaturesMatched);
    EXPECT_NE(found.output.find((infected / "eicar.com").string() + ": Deruzev-Test-Signature"), std::string::npos)
        << found.output;
    EXPECT_EQ(found.output.find("clean.txt"), std::string::npos) << found.output;

    auto nothing = ClamAVScan(wrapper, {clean}).run();
    EXPECT_EQ(nothing.exitCode, 0) << nothing.output;
    EXPECT_EQ(nothing.outcome, ClamAVOutcome::noSignaturesMatched);

    auto missing = ClamAVScan(wrapper, {folder / "absent"}).run();
    EXPECT_EQ(missing.outcome, ClamAVOutcome::failed) << missing.output;
}
