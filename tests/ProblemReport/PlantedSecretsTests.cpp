#include "ProblemReport/CrashHandler.h"
#include "ProblemReport/ProblemReport.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <fmt/chrono.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace duruzivoza {
namespace {

using namespace std::chrono;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string plantedStamp(system_clock::time_point time) {
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.250Z", time_point_cast<seconds>(time));
}

// Log and crash files full of what must not leave the machine: the report
// holds none of it, in any letter case, while what helps to read it stays.
TEST(ProblemReportPlantedSecrets, NothingPlantedLeavesAndTheUsefulPartsRemain) {
    test::TemporaryFolder root;
    auto realHome = root.folder("real/alicew");
    auto home = root / "home-link";
    std::filesystem::create_symlink(realHome, home);
    auto logs = root.folder("state/deruzev");
    auto crashes = root.folder("state/deruzev/crashes");
    auto now = system_clock::now();

    const std::string machineId = "4f3c2b1a09e8d7c6b5a4f3e2d1c0b9a8";
    const std::string bootId = "1b2c3d4e-5f60-4718-9a0b-1c2d3e4f5a6b";
    std::string homeText = home.string();
    std::string realText = realHome.string();
    std::string jsonHome;
    for (char c : realText) {
        jsonHome += c == '/' ? std::string("\\/") : std::string(1, c);
    }

    std::vector<std::string> lines = {
        "error [removal] could not trash " + homeText + "/Documents/Tax Returns/2025.pdf: errno 13",
        "info [app] cache at " + realText + "/.cache/deruzev/index.db",
        "info [app] moved ~alicew/Clients/Acme Corp/plan.txt",
        "info [app] opened file://" + realText + "/Music/x%20y.mp3",
        "info [app] json {\"path\":\"" + jsonHome + "\\/Pictures\\/a.png\"}",
        "info [app] others /home/bob/x /Users/carol/y /var/home/dave/z",
        "info [app] volumes /media/alicew/Holiday Photos/p.jpg /Volumes/Backup Disk/y /mnt/Old Drive/z",
        "info [app] user ALICEW Alice WONDER on Alice-Laptop (Alice's Laptop) with 明华",
        "info [app] ids " + machineId + " " + lower(bootId) + " mac A4:83:E7:12:34:56",
        "info [app] mail alice.w@example.org",
        "info [app] url https://alice:hunter2pw@git.example.com/repo?access_token=tok123secret#frag9",
        "info [app] password=Sup3rS3cret! api_key: k3yValue77 Authorization: Bearer bearerValue42",
        "info [app] jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl",
        "info [app] peers 203.0.113.77:443 and 192.168.4.23 and 127.0.0.1",
        "info [app] cookie: sid=cookieVal88; session=sessVal99",
    };
    std::string logText;
    for (auto& line : lines) {
        logText += plantedStamp(now - 1h) + " " + line + "\n";
    }
    root.write("state/deruzev/deruzev.log", logText);
    root.write("state/deruzev/crashes/Deruzev-2026-12-13-100000.crash",
               "Process: Deruzev\nVersion: 1.4.2\nSignal: 11 (SIGSEGV)\n\"crashReporterKey\": \"" + machineId +
                   "\"\nBacktrace:\n" + realText + "/.local/bin/deruzev(+0x1234)[0x55d4c3a1b5c3]\n");

    std::vector<std::string> names = {"alicew",       "Alice Wonder",   "Alice", "Wonder",
                                      "Alice-Laptop", "Alice's Laptop", "明华"};
    ReportRedaction redaction(homeText, names, "alicew", {machineId, bootId});
    test::FakeCommandRunner runner;
    ProblemReport::Sources sources{{logs, {}, false, ::geteuid()}, crashes};
    auto report =
        ProblemReport::collect({{"Version", "1.4.2"}, {"Model", "Alice-Laptop"}}, runner, sources, now, redaction);

    std::vector<std::string> planted = {homeText,
                                        realText,
                                        "alicew",
                                        "alice wonder",
                                        "wonder",
                                        "alice-laptop",
                                        "alice's laptop",
                                        "明华",
                                        "bob",
                                        "carol",
                                        "dave",
                                        "holiday",
                                        "photos",
                                        "backup disk",
                                        "old drive",
                                        "tax returns",
                                        "clients",
                                        "acme",
                                        machineId,
                                        bootId,
                                        "a4:83:e7:12:34:56",
                                        "alice.w@example.org",
                                        "hunter2pw",
                                        "tok123secret",
                                        "frag9",
                                        "sup3rs3cret",
                                        "k3yvalue77",
                                        "bearervalue42",
                                        "eyjhbgcioijiuzi1nij9",
                                        "203.0.113.77",
                                        "192.168.4.23",
                                        "cookieval88",
                                        "sessval99",
                                        "x%20y"};
    auto lowered = lower(report);
    std::cerr << report << "\n";
    for (auto& value : planted) {
        EXPECT_EQ(lowered.find(lower(value)), std::string::npos) << value << "\n" << report;
    }
    for (std::string kept :
         {plantedStamp(now - 1h), std::string("error [removal]"), std::string("info [app]"), std::string("errno 13"),
          std::string("Version: 1.4.2"), std::string("~/.cache/…"), std::string("127.0.0.1"), std::string(":443"),
          std::string("Signal: 11 (SIGSEGV)"), std::string("~/…(+0x1234)[0x55d4c3a1b5c3]")}) {
        EXPECT_NE(report.find(kept), std::string::npos) << kept << "\n" << report;
    }
}

TEST(CrashHandler, ACrashingChildLeavesOnePrivateReportWithoutItsEnvironment) {
    test::TemporaryFolder root;
    auto crashes = root / "state/deruzev/crashes";
    auto child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DERUZEV_PLANTED_VALUE", "plantedEnvironmentValue93", 1);
        if (!CrashHandler::install(crashes, "Deruzev", "1.4.2")) {
            ::_exit(3);
        }
        ::raise(SIGSEGV);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(crashes)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("Deruzev-"));
    EXPECT_EQ(files[0].extension(), ".crash");
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(crashes.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    test::FakeCommandRunner runner;
    ProblemReport::Sources sources{{root / "state/deruzev", {}, false, ::geteuid()}, crashes};
    auto report = ProblemReport::collect({}, runner, sources, system_clock::now(), ReportRedaction("", {}));
    EXPECT_NE(report.find("--- Crash report 1 of 1 ---\nProcess: Deruzev\nVersion: 1.4.2\nSignal: 11 (SIGSEGV)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
    EXPECT_EQ(report.find("plantedEnvironmentValue93"), std::string::npos);
}

} // namespace
} // namespace duruzivoza
