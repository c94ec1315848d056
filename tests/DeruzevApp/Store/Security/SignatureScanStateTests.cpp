/*
 * Takes the state of a signature scan through its phases: probe() leads from unread to ready or
 * absent, start() from ready to running, and the end of the run to finished with a report. The
 * scanner is mostly a small shell script that is really launched, with the real one in the last
 * test. Checks and scans run beside the test's thread and their answers land through the event
 * loop, so the tests wait for a phase with runUntil() and use settle() to show that nothing more
 * arrives.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "Live/Live.h"
#include "Store/Security/SignatureScanState.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::ClamAVOutcome;
using duruzivoza::test::TemporaryFolder;
using Phase = SignatureScanState::Phase;
using PhaseKind = Phase::Kind;

// The file must be made executable, or the launch would fail whatever the script says.
fs::path script(const TemporaryFolder& folder, const std::string& name, const std::string& body) {
    auto path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Counts the version checks and holds each until the test lets it go.
class HeldVersionCheck final : public duruzivoza::CommandRunning {
public:
    duruzivoza::CommandOutput run(const fs::path&, const std::vector<std::string>&,
                                  std::stop_token stop) const override {
        ++calls;
        // The flag is read again after each wake-up, so a check goes on only once it is released
        // or told to stop.
        while (!released && !stop.stop_requested()) {
            released.wait(false);
        }
        duruzivoza::CommandOutput output;
        output.standardOutput = "ClamAV 1.0.0\n";
        return output;
    }
    // The flag is set before the waiters are woken, so they find it true. It stays set, and later
    // checks pass without waiting.
    void release() {
        released = true;
        released.notify_all();
    }
    // Atomic because overlapping probes call run() from several threads; mutable because run() is
    // const.
    mutable std::atomic<int> calls = 0;
    mutable std::atomic<bool> released = false;
};

class SignatureScanStateTest : public ::testing::Test {
protected:
    // Without a runner given, commands are really launched. The scanner's path is the only place
    // that is searched.
    std::unique_ptr<SignatureScanState> state(std::shared_ptr<const duruzivoza::CommandRunning> runner = nullptr) {
        return std::make_unique<SignatureScanState>(SignatureScanState::Parts{
            runner ? std::move(runner) : duruzivoza::Live::commandRunner(), {scanner.string()}, {}});
    }
    // A state whose scanner was found.
    std::unique_ptr<SignatureScanState> readyState() {
        auto made = state();
        made->probe();
        // EXPECT and not ASSERT, since a function that returns a value cannot hold an ASSERT.
        EXPECT_TRUE(test::runUntil([&] { return made->phase().kind == PhaseKind::ready; }));
        return made;
    }

    // Must stay the first member: the paths below are initialized from it, and it is destroyed
    // after them.
    TemporaryFolder folder;
    // Answers its version; a scan prints its arguments and ends by the exit
    // status of the first folder's name, or waits for a stop in "long".
    fs::path scanner =
        script(folder, "clamscan", R"sh(if [ "$1" = --version ]; then echo " ClamAV 1.0.0/27000 "; exit 0; fi
shift 3
case "$(basename "$1")" in long) touch "$1/started"; exec sleep 600;; esac
echo "scanned $*"
exit "$(basename "$1" | tr -dc 0-9)")sh");
    // The folder's name sets the exit status: the script keeps only the digits of the first
    // folder's name, so "1" ends it with 1. Its shift 3 drops the three options that come before
    // the folders.
    fs::path matched = folder.folder("1");
    fs::path clean = folder.folder("0");
    fs::path broken = folder.folder("2");
    // A scan of this folder first leaves a file named "started" in it, so a test can tell that the
    // script is really running, and then sleeps until it is stopped.
    fs::path slow = folder.folder("long");
};

TEST_F(SignatureScanStateTest, ProbeFindsTheScannerOnceAndOnlyFromUnread) {
    auto found = readyState();
    // The script prints its version with a space on either side; the phase holds it trimmed.
    EXPECT_EQ(found->phase(), Phase::ready("ClamAV 1.0.0/27000", scanner));

    auto none = std::make_unique<SignatureScanState>(
        SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {(folder.path() / "missing").string()}, {}});
    none->probe();
    ASSERT_TRUE(test::runUntil([&] { return none->phase().kind == PhaseKind::absent; }));

    // Outside unread a probe runs no version check.
    auto held = std::make_shared<HeldVersionCheck>();
    // Released in advance, so a check run by mistake would be counted and return instead of
    // hanging the test.
    held->release();
    for (const auto& phase :
         {Phase::ready("v", scanner), Phase::running("x"), Phase::finished({"x", "", 0}), Phase::absent()}) {
        auto model = state(held);
        model->setPhase(phase);
        model->probe();
        test::settle();
        // Destroying the model waits for a check in progress, so the count read next is final.
        model.reset();
        EXPECT_EQ(held->calls, 0);
    }
}

TEST_F(SignatureScanStateTest, OverlappingProbesBothAskButThePhaseChangesOnce) {
    auto held = std::make_shared<HeldVersionCheck>();
    auto model = state(held);
    int changes = 0;
    QObject::connect(model.get(), &SignatureScanState::phaseChanged, [&] { ++changes; });
    model->probe();
    model->probe();
    // Both checks are held at the same moment, which shows that the second probe was not turned
    // away: the phase is still unread until an answer lands.
    ASSERT_TRUE(test::runUntil([&] { return held->calls == 2; }));
    held->release();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    // Leaves time for the second answer to arrive, which must not change the phase again.
    test::settle();
    model.reset(); // waits for both checks
    EXPECT_EQ(changes, 1);
}

TEST_F(SignatureScanStateTest, AbsentLooksAgainForANewSection) {
    auto model = std::make_unique<SignatureScanState>(
        SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {(folder.path() / "later").string()}, {}});
    model->probe();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::absent; }));
    // copy_file keeps the permission bits, so the copy can be run like the original.
    fs::copy_file(scanner, folder.path() / "later");
    model->probe();
    test::settle();
    EXPECT_EQ(model->phase().kind, PhaseKind::absent) << "a plain probe does not look again";
    model->probeAgainIfAbsent();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
}

TEST_F(SignatureScanStateTest, AnAnswerFromBeforeLookingAgainNeverLands) {
    const auto later = folder.path() / "installed-later";
    auto model = std::make_unique<SignatureScanState>(
        SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {later.string()}, {}});
    model->probe(); // finds nothing; its answer is still to land
    // Set by hand before the answer of the first probe has landed, so that this answer is out of
    // date by the time it arrives.
    model->setPhase(Phase::absent());
    fs::copy_file(scanner, later);
    model->probeAgainIfAbsent();
    // Looking again puts the phase back to unread, so the wait ends with the first answer that
    // lands. Had the old one been accepted, the phase would be absent.
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind != PhaseKind::unread; }));
    test::settle();
    EXPECT_EQ(model->phase().kind, PhaseKind::ready);
}

TEST_F(SignatureScanStateTest, StartOnlyFromReadyWithFolders) {
    auto model = state();
    for (const auto& phase : {Phase::unread(), Phase::absent(), Phase::running("x"), Phase::finished({"x", "", 0})}) {
        model->setPhase(phase);
        // A call in the wrong phase is passed over: the phase keeps its value and no scan is made.
        model->start({clean});
        EXPECT_EQ(model->phase(), phase);
        EXPECT_EQ(model->scan(), nullptr);
    }
    model->setPhase(Phase::ready("v", scanner));
    // Ready but without folders: there is nothing to scan, so the scanner is not started.
    model->start({});
    EXPECT_EQ(model->phase(), Phase::ready("v", scanner));
    EXPECT_EQ(model->scan(), nullptr);
}

TEST_F(SignatureScanStateTest, AScanRunsThenLandsItsReport) {
    struct Case {
        fs::path folder;
        ClamAVOutcome outcome;
    };
    for (const auto& c : std::vector<Case>{{clean, ClamAVOutcome::noSignaturesMatched},
                                           {matched, ClamAVOutcome::signaturesMatched},
                                           {broken, ClamAVOutcome::failed}}) {
        // A fresh state for each row, since start() works only from ready and the row before ended
        // in finished.
        auto model = readyState();
        model->start({c.folder, clean});
        // The text shown for the command: the scanner, the three options and the folders in the
        // order given, joined by spaces.
        const std::string command =
            scanner.string() + " --recursive --infected --stdout " + c.folder.string() + " " + clean.string();
        // Running before anything was launched.
        EXPECT_EQ(model->phase(), Phase::running(command));
        // The scan object exists only while it runs, so it is what a caller uses to stop it. It is
        // gone once the report has landed.
        ASSERT_NE(model->scan(), nullptr);
        ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
        EXPECT_EQ(model->scan(), nullptr);
        EXPECT_EQ(model->phase().report->command, command);
        EXPECT_EQ(model->phase().report->outcome, c.outcome) << c.folder;
        EXPECT_EQ(model->phase().report->output, "scanned " + c.folder.string() + " " + clean.string() + "\n");
    }
}

TEST_F(SignatureScanStateTest, AStoppedScanLandsAsFinishedAndFailed) {
    // Stopped before the scanner was launched.
    auto early = readyState();
    early->start({slow});
    early->scan()->cancel();
    // cancel() only asks for a stop. The phase changes when the run has ended and its report comes
    // in.
    EXPECT_EQ(early->phase().kind, PhaseKind::running) << "a stop lands only with its run";
    ASSERT_TRUE(test::runUntil([&] { return early->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(early->phase().report->outcome, ClamAVOutcome::failed);

    // Stopped while it runs.
    fs::remove(slow / "started");
    auto model = readyState();
    model->start({slow});
    // The script has written its file, so the stop now meets a running process. The file was
    // removed above because the early scan may have left one, and that would end this wait at
    // once.
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(slow / "started"); }));
    model->scan()->cancel();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(model->phase().report->outcome, ClamAVOutcome::failed);
    EXPECT_EQ(model->scan(), nullptr);
}

TEST_F(SignatureScanStateTest, OnlyTheCurrentScanLandsItsReport) {
    auto model = readyState();
    // Keeps the found version and path, so that the phase can be put back without another probe.
    const Phase ready = model->phase();
    model->start({slow});
    auto first = model->scan();
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(slow / "started"); }));
    // Put back to ready while the first still runs: a second scan replaces it.
    model->setPhase(ready);
    model->start({matched});
    ASSERT_NE(model->scan(), first);
    // The first scan is still asleep and ends only now. A stopped scan would report a failure, so
    // a matched outcome shows whose report was taken.
    first->cancel();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(model->phase().report->outcome, ClamAVOutcome::signaturesMatched);
    // Gives the first scan's late answer time to arrive, to show that it does not overwrite the
    // report.
    test::settle();
    EXPECT_EQ(model->phase().report->outcome, ClamAVOutcome::signaturesMatched);
}

TEST_F(SignatureScanStateTest, DestroyingTheStateEndsARunningScan) {
    auto model = readyState();
    model->start({slow});
    // Without this wait the state might be destroyed before there was any process to end.
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(slow / "started"); }));
    model.reset(); // returns once the scanner's process group has ended
    SUCCEED();
}

TEST_F(SignatureScanStateTest, SettingTheSamePhaseNotifiesNobody) {
    auto model = state();
    int changes = 0;
    QObject::connect(model.get(), &SignatureScanState::phaseChanged, [&] { ++changes; });
    // A new state is unread already, so this counts as no change.
    model->setPhase(Phase::unread());
    model->setPhase(Phase::absent());
    model->setPhase(Phase::absent());
    model->setPhase(Phase::ready("v", "/a"));
    // The same version at another path is another phase. The three changes are the first absent
    // and the two ready ones.
    model->setPhase(Phase::ready("v", "/b"));
    EXPECT_EQ(changes, 3);
}

// The real scanner with a one-line signature file made here: no network, no
// signature download.
TEST_F(SignatureScanStateTest, RealScannerNamesTheTestFile) {
    if (!fs::exists("/usr/bin/clamscan")) {
        GTEST_SKIP() << "the clamav package is not installed (scripts/bootstrap --tests installs it)";
    }
    const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    // One line of a hash signature file: the file's MD5, its size in bytes and the name to report.
    // The size must equal the length of the text above, 68, so even an added line break would stop
    // the match.
    auto database = folder.write("test.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Deruzev-Test-Signature\n");
    auto infected = folder.folder("infected");
    folder.write("infected/eicar.com", eicar);
    // After scanning, the wrapper says so and goes on until it is stopped.
    const auto wrapper = script(folder, "real-clamscan",
                                "/usr/bin/clamscan --database='" + database.string() + "' \"$@\"; status=$?\n" +
                                    "case \"$*\" in *--version*) exit $status;; esac\n" + "touch '" +
                                    (folder.path() / "scanned").string() + "'\nexec sleep 600");
    // The probe asks this wrapper for a version as well, so for that call it ends with the real
    // scanner's status and neither writes "scanned" nor sleeps.
    auto model = std::make_unique<SignatureScanState>(
        SignatureScanState::Parts{duruzivoza::Live::commandRunner(), {wrapper.string()}, {}});
    model->probe();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    EXPECT_TRUE(model->phase().version.starts_with("ClamAV")) << model->phase().version;

    model->start({infected});
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(folder.path() / "scanned"); }));
    // The real scan is over by now and its output complete; only the wrapper is still running, so
    // the stop meets a run that has already found the file.
    model->scan()->cancel();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
    const auto& report = *model->phase().report;
    // The stop decides the outcome even though a match was printed, and what was printed before it
    // stays in the report.
    EXPECT_EQ(report.outcome, ClamAVOutcome::failed) << "a stopped scan failed";
    EXPECT_NE(report.output.find((infected / "eicar.com").string() + ": Deruzev-Test-Signature"), std::string::npos)
        << report.output;

    // Without the stop, the same scan matches.
    auto plain = std::make_unique<SignatureScanState>(SignatureScanState::Parts{
        duruzivoza::Live::commandRunner(),
        {script(folder, "plain-clamscan", "exec /usr/bin/clamscan --database='" + database.string() + "' \"$@\"")
             .string()},
        {}});
    // This wrapper hands over to the scanner with exec, so the scanner's own exit status ends the
    // run and gives the outcome.
    plain->probe();
    ASSERT_TRUE(test::runUntil([&] { return plain->phase().kind == PhaseKind::ready; }));
    plain->start({infected});
    ASSERT_TRUE(test::runUntil([&] { return plain->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(plain->phase().report->outcome, ClamAVOutcome::signaturesMatched) << plain->phase().report->output;
    EXPECT_NE(plain->phase().report->output.find("eicar.com"), std::string::npos);
}

} // namespace
} // namespace deruzev
