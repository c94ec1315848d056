#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Cleanup/ModulePane.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/ReadOnlyTextView.h"
#include "Interface/Rows/ClamAVSection.h"
#include "Live/Live.h"
#include "Store/Sessions/ScanSession.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <fstream>
#include <sstream>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::ClamAVOutcome;
using duruzivoza::L;
using duruzivoza::test::TemporaryFolder;
using Phase = SignatureScanState::Phase;
using PhaseKind = Phase::Kind;
namespace fs = std::filesystem;

namespace {

fs::path script(const TemporaryFolder& folder, const std::string& name, const std::string& body) {
    auto path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

int lineCount(const fs::path& file) {
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

// A fake scanner: it answers its version; a scan notes its launch in
// "launches", prints its arguments and ends by the digits of the first
// folder's name, or waits for a stop in a folder named "long".
class ClamAVSectionTest : public ::testing::Test {
protected:
    std::unique_ptr<SignatureScanState> state(std::vector<std::string> candidates = {}) {
        return std::make_unique<SignatureScanState>(SignatureScanState::Parts{
            duruzivoza::Live::commandRunner(), candidates.empty() ? std::vector{scanner.string()} : candidates, {}});
    }
    // Answers the given folders, counting how often it was asked.
    ClamAVSection::FolderChooser choosing(std::optional<std::vector<fs::path>> folders) {
        return [this, folders](QWidget*) {
            ++chooserCalls;
            return folders;
        };
    }

    TemporaryFolder folder;
    fs::path launches = folder.path() / "launches";
    fs::path scanner = script(folder, "clamscan",
                              R"sh(if [ "$1" = --version ]; then echo " ClamAV 1.0.0/27000 "; exit 0; fi
echo launched >> ")sh" + launches.string() +
                                  R"sh("
shift 3
case "$(basename "$1")" in long) touch "$1/started"; exec sleep 600;; esac
echo "scanned $*"
exit "$(basename "$1" | tr -dc 0-9)")sh");
    fs::path clean = folder.folder("0");
    fs::path matched = folder.folder("1");
    fs::path broken = folder.folder("2");
    fs::path slow = folder.folder("long");
    int chooserCalls = 0;
};

TEST_F(ClamAVSectionTest, EachPhaseShowsItsControlAndContent) {
    auto model = state();
    ClamAVSection section(model.get(), choosing(std::nullopt));
    // Built before any probe: the probing text and nothing under it.
    EXPECT_EQ(section.trailingText(), qtText(L("security.clamav.probing")));
    EXPECT_EQ(section.chooseButton(), nullptr);
    EXPECT_FALSE(section.versionText() || section.commandText() || section.outcomeText());

    model->setPhase(Phase::absent());
    EXPECT_EQ(section.trailingText(), qtText(L("security.clamav.absent.title")));
    EXPECT_EQ(section.hintCommands(), (std::vector<QString>{QString::fromUtf8(duruzivoza::ClamAV::installCommand),
                                                            QString::fromUtf8(duruzivoza::ClamAV::databaseCommand)}));

    model->setPhase(Phase::ready("ClamAV 1.0.0", scanner));
    ASSERT_NE(section.chooseButton(), nullptr);
    EXPECT_TRUE(section.chooseIsProminent());
    EXPECT_EQ(section.chooseButton()->text(), qtText(L("security.clamav.choose")));
    EXPECT_EQ(section.versionText(), QStringLiteral("ClamAV 1.0.0"));
    EXPECT_TRUE(section.hintCommands().empty());

    model->setPhase(Phase::running("/bin/clamscan --recursive /a b"));
    EXPECT_EQ(section.trailingText(), qtText(L("security.clamav.running")));
    ASSERT_NE(section.stopButton(), nullptr);
    EXPECT_EQ(section.stopButton()->text(), qtText(L("security.clamav.stop")));
    // Folders with spaces read joined, unquoted.
    EXPECT_EQ(section.commandText(), QStringLiteral("/bin/clamscan --recursive /a b"));
    EXPECT_EQ(section.chooseButton(), nullptr);

    struct Case {
        ClamAVOutcome outcome;
        std::string key;
        AppearanceColor bar;
    };
    for (const auto& c :
         {Case{ClamAVOutcome::noSignaturesMatched, "security.clamav.outcome.none", Brand::secondaryLabel()},
          Case{ClamAVOutcome::signaturesMatched, "security.clamav.outcome.matched", Brand::attention()},
          Case{ClamAVOutcome::failed, "security.clamav.outcome.failed", Brand::attention()}}) {
        duruzivoza::ClamAVReport report("cmd", "", 0);
        report.outcome = c.outcome;
        model->setPhase(Phase::finished(report));
        EXPECT_EQ(section.outcomeText(), qtText(L(c.key)));
        EXPECT_EQ(section.outcomeBarColour(), c.bar.current());
        EXPECT_EQ(section.commandText(), QStringLiteral("cmd"));
        EXPECT_FALSE(section.outputText()) << "no output box for an empty output";
        EXPECT_TRUE(section.hasNote());
        EXPECT_EQ(section.stopButton(), nullptr);
        // The ready scanner it showed is remembered: a new choice is offered.
        ASSERT_NE(section.chooseButton(), nullptr);
        EXPECT_FALSE(section.chooseIsProminent());
    }
    auto unseen = state();
    ClamAVSection fresh(unseen.get(), choosing(std::nullopt));
    unseen->setPhase(Phase::finished(duruzivoza::ClamAVReport("cmd", "", 0)));
    EXPECT_EQ(fresh.chooseButton(), nullptr) << "no scanner remembered, no choose button";
}

TEST_F(ClamAVSectionTest, ProbesOnShowingAndScansTheChosenFolders) {
    auto model = state();
    ClamAVSection section(model.get(), choosing(std::vector{matched, clean}));
    section.show();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    EXPECT_EQ(section.versionText(), QStringLiteral("ClamAV 1.0.0/27000"));
    ASSERT_TRUE(model->found());
    EXPECT_EQ(model->found()->executable, scanner);

    section.chooseButton()->click();
    EXPECT_EQ(chooserCalls, 1);
    ASSERT_EQ(model->phase().kind, PhaseKind::running);
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(section.outcomeText(), qtText(L("security.clamav.outcome.matched")));
    EXPECT_EQ(section.outputText(), qtText("scanned " + matched.string() + " " + clean.string() + "\n"));
    // Under a report, the choose button is the plain one.
    ASSERT_NE(section.chooseButton(), nullptr);
    EXPECT_FALSE(section.chooseIsProminent());
}

TEST_F(ClamAVSectionTest, ACancelledChoiceStartsNothingAndChooseAgainThenCancelIsReady) {
    auto model = state();
    ClamAVSection section(model.get(), choosing(std::vector{clean}));
    section.show();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    section.chooseAndScan();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));

    ClamAVSection cancelling(model.get(), choosing(std::nullopt));
    ASSERT_NE(cancelling.chooseButton(), nullptr) << "a rebuilt section still offers a new choice";
    cancelling.chooseButton()->click();
    test::settle();
    EXPECT_EQ(model->phase(), Phase::ready("ClamAV 1.0.0/27000", scanner));
    EXPECT_EQ(model->scan(), nullptr);
    EXPECT_TRUE(cancelling.chooseIsProminent());
    EXPECT_EQ(cancelling.versionText(), QStringLiteral("ClamAV 1.0.0/27000"));
    // An empty choice is no choice either.
    ClamAVSection empty(model.get(), choosing(std::vector<fs::path>{}));
    empty.chooseAndScan();
    EXPECT_EQ(model->phase().kind, PhaseKind::ready);
}

TEST_F(ClamAVSectionTest, AStopBeforeTheLaunchAndAStopDuringTheScanLandAsFailed) {
    auto model = state();
    ClamAVSection section(model.get(), choosing(std::vector{slow}));
    section.show();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    section.chooseAndScan();
    section.stopButton()->click();
    EXPECT_NE(section.stopButton(), nullptr) << "the running controls stay until the run returns";
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(section.outcomeText(), qtText(L("security.clamav.outcome.failed")));

    section.chooseAgain();
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(slow / "started"); }));
    section.stop();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(model->phase().report->outcome, ClamAVOutcome::failed);
    EXPECT_EQ(section.outcomeText(), qtText(L("security.clamav.outcome.failed")));
}

TEST_F(ClamAVSectionTest, LeavingThePaneMidScanAndReturningFollowsTheSameScan) {
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting({dimensionRow("security", duruzivoza::ResourceDimension::security)});
    auto model = state();
    auto first = std::make_unique<ModulePane>(
        fixture.store, fixture.windowState, "security", [] {}, std::make_shared<test::QuietReveal>(), Timers::live(),
        GroupCardFactory{}, nullptr, model.get());
    first->show();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    model->start({slow});
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(slow / "started"); }));
    first.reset(); // another tab

    ModulePane second(
        fixture.store, fixture.windowState, "security", [] {}, std::make_shared<test::QuietReveal>(), Timers::live(),
        GroupCardFactory{}, nullptr, model.get());
    second.show();
    test::settle();
    auto* section = second.signatureScan();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->trailingText(), qtText(L("security.clamav.running")));
    ASSERT_NE(section->stopButton(), nullptr);
    EXPECT_EQ(section->commandText(), qtText(model->phase().command));
    section->stopButton()->click();
    ASSERT_TRUE(test::runUntil([&] { return section->outcomeText().has_value(); }));
    EXPECT_EQ(lineCount(launches), 1) << "one scanner process";
}

TEST_F(ClamAVSectionTest, OutsideTextShowsItsControlsAsVisibleEscapes) {
    EXPECT_EQ(ClamAVSection::visibleLines("a\xE2\x80\xAE"
                                          "b\tc\nd\n"),
              QStringLiteral("a\\u{202E}b\\u{0009}c\nd\n"));
    auto model = state();
    ClamAVSection section(model.get(), choosing(std::nullopt));
    model->setPhase(Phase::finished(duruzivoza::ClamAVReport("scan <b>x</b>", "/f/\xE2\x80\xAEgpj.exe: Found\n", 1)));
    EXPECT_EQ(section.commandText(), QStringLiteral("scan <b>x</b>"));
    EXPECT_EQ(section.outputText(), QStringLiteral("/f/\\u{202E}gpj.exe: Found\n"));
    // A long output is whole, in a box at most 180 points high.
    std::string longOutput;
    for (int i = 0; i < 400; ++i) {
        longOutput += "/f/file" + std::to_string(i) + ": OK\n";
    }
    model->setPhase(Phase::finished(duruzivoza::ClamAVReport("scan", longOutput, 0)));
    const ReadOnlyTextView* box = section.outputBox();
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box ? box->height() : 0, 180);
    EXPECT_EQ(section.outputText(), qtText(longOutput));
}

TEST_F(ClamAVSectionTest, ASectionBuiltAfterNoScannerWasFoundLooksAgain) {
    const auto later = folder.path() / "later";
    auto model = state({later.string()});
    {
        ClamAVSection section(model.get(), choosing(std::nullopt));
        section.show();
        ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::absent; }));
    }
    fs::copy_file(scanner, later);
    ClamAVSection section(model.get(), choosing(std::nullopt));
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    ASSERT_NE(section.chooseButton(), nullptr);
}

TEST_F(ClamAVSectionTest, RealScannerNamesTheTestFile) {
    if (!fs::exists("/usr/bin/clamscan")) {
        GTEST_SKIP() << "the clamav package is not installed (scripts/bootstrap --tests installs it)";
    }
    // A one-line signature file made here: no network, no signature download.
    const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    const auto database = folder.write("test.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Deruzev-Test-Signature\n");
    const auto infected = folder.folder("infected");
    folder.write("infected/eicar.com", eicar);
    const auto wrapper =
        script(folder, "real-clamscan", "exec /usr/bin/clamscan --database='" + database.string() + "' \"$@\"");
    auto model = state({wrapper.string()});
    ClamAVSection section(model.get(), choosing(std::vector{infected}));
    section.show();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::ready; }));
    section.chooseAndScan();
    ASSERT_TRUE(test::runUntil([&] { return model->phase().kind == PhaseKind::finished; }, std::chrono::seconds(120)));
    EXPECT_EQ(section.outcomeText(), qtText(L("security.clamav.outcome.matched")))
        << section.outputText()->toStdString();
    ASSERT_TRUE(section.outputText());
    EXPECT_TRUE(section.outputText()->contains(qtText((infected / "eicar.com").string())));

    // A stop during a long scan: the wrapper scans, then waits to be stopped.
    const auto holding = script(folder, "holding-clamscan",
                                "/usr/bin/clamscan --database='" + database.string() + "' \"$@\"\ntouch '" +
                                    (folder.path() / "scanned").string() + "'\nexec sleep 600");
    auto held = state({holding.string()});
    held->setPhase(Phase::ready("ClamAV", holding));
    ClamAVSection stopping(held.get(), choosing(std::vector{infected}));
    stopping.chooseAndScan();
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(folder.path() / "scanned"); }, std::chrono::seconds(120)));
    stopping.stop();
    ASSERT_TRUE(test::runUntil([&] { return held->phase().kind == PhaseKind::finished; }));
    EXPECT_EQ(stopping.outcomeText(), qtText(L("security.clamav.outcome.failed")));
}

} // namespace
