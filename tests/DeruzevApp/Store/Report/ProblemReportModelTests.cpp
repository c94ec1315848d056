/*
 * Follows a problem report from the collecting of facts to the saved file and its hand-off to a
 * mail program or a file manager, and checks the composer that starts the mail program by command
 * line. The model runs over fakes that record what it asks for, and its background jobs wait in a
 * queue, so a test can look at the state between a request and its answer. The usual order is
 * collected(), send(), runJobs(): without a collected report send() does nothing, and a draft is
 * composed only when the queue is run. Files are really written, below a temporary folder, and the
 * tests read them back.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Store/Report/MailComposer.h"
#include "Store/Report/ProblemReportModel.h"
#include "Store/Report/ReportFile.h"
#include "Store/Sessions/MemoryControls.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <deque>
#include <fstream>
#include <sstream>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CommandOutput;
using duruzivoza::PrivilegedHelperState;
using duruzivoza::test::FakeCommandRunner;
using duruzivoza::test::LogCapture;
using duruzivoza::test::TemporaryFolder;

namespace {

// Gives the same settable answer to state() and install(), so a test decides which helper state
// the store reads. The other calls do nothing.
class StateHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    PrivilegedHelperState answer = PrivilegedHelperState::needsApproval;
    PrivilegedHelperState state() const override { return answer; }
    PrivilegedHelperState install() const override { return answer; }
    void openApproval() const override {}
    bool waitForApproval(std::stop_token) const override { return false; }
    std::int32_t purgeMemory(std::stop_token) const override { return 0; }
};

// A composer that notes the drafts; it fails when told to.
class FakeComposer final : public MailComposing {
public:
    bool available = true;
    bool failing = false;
    // Mutable because compose() is const in the interface yet has to record its draft.
    mutable std::vector<MailDraft> drafts;
    bool canCompose() const override { return available; }
    void compose(const MailDraft& draft) const override {
        // Recorded before the throw, so a refused draft is counted too.
        drafts.push_back(draft);
        if (failing) {
            throw std::runtime_error("the mail program refused");
        }
    }
};

// A file that cannot be opened reads as an empty text, so comparing with a non-empty text also
// shows that the file exists.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The model over fakes: background jobs wait in a queue until the test runs them.
struct ModelFixture {
    TemporaryFolder folder;
    std::shared_ptr<StateHelper> helper = std::make_shared<StateHelper>();
    std::unique_ptr<CleanerStore> store;
    std::deque<std::function<void()>> jobs;
    std::vector<std::filesystem::path> revealed;
    bool hasFileManager = true;
    // The file manager's "not shown" answers, kept back until the test gives them.
    bool holdsAnswers = false;
    std::vector<std::function<void()>> heldAnswers;
    std::vector<QString> copied;
    std::shared_ptr<FakeComposer> composer = std::make_shared<FakeComposer>();
    // One entry for each time the model asked for facts, holding the helper state it passed.
    std::vector<PrivilegedHelperState> factsAskedWith;
    // A fixed clock, which the model and expectedFile() both read. Moving it forward by a second
    // gives the next report another file name.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1'800'000'000);
    // Declared last and so destroyed first: the callbacks given to the model use the members above
    // through this.
    std::unique_ptr<ProblemReportModel> model;

    ModelFixture() {
        auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
        parts.privilegedHelper = helper;
        store = std::make_unique<CleanerStore>(std::move(parts));
        ProblemReportModel::Parts modelParts;
        // The state's name goes into the facts, so the text of the report shows which helper state
        // it was made with.
        modelParts.facts = [this](PrivilegedHelperState state) {
            factsAskedWith.push_back(state);
            return duruzivoza::ProblemReport::Facts{{"Deruzev", "1.2 (7)"},
                                                    {"Memory helper", std::string(duruzivoza::name(state))}};
        };
        // The composer comes back together with the report, so the model learns how it can send
        // mail only when the collecting has ended.
        modelParts.collect = [this](const duruzivoza::ProblemReport::Facts& facts) {
            return ProblemReportModel::Collected{duruzivoza::ProblemReport::factLines(facts) + "\n\nthe log", composer};
        };
        // Only queued. Until runJobs() the model stays in the state it has right after its call.
        modelParts.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        modelParts.reportsFolder = folder / "state/deruzev/reports";
        modelParts.now = [this] { return now; };
        // Calling unshown tells the model that the file could not be shown. Without a file manager
        // that happens at once, inside the model's own call; with holdsAnswers the test picks the
        // moment and the order.
        modelParts.reveal = [this](const std::filesystem::path& file, std::function<void()> unshown) {
            revealed.push_back(file);
            if (holdsAnswers) {
                heldAnswers.push_back(std::move(unshown));
            } else if (!hasFileManager) {
                unshown();
            }
        };
        modelParts.copyText = [this](const QString& text) { copied.push_back(text); };
        modelParts.shortVersion = "1.2";
        model = std::make_unique<ProblemReportModel>(std::move(modelParts));
    }

    // Runs every queued background job, then the answers they sent back.
    void runJobs() {
        // The job is moved out and taken off the queue before it runs, so it may queue further
        // jobs without disturbing the loop, which then runs those too.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        settle();
    }

    // The start shared by the tests that need a report. A failing ASSERT leaves only this helper,
    // not the test that called it.
    void collected() {
        model->collect(*store);
        runJobs();
        ASSERT_TRUE(model->report().has_value());
    }

    // Worked out from the clock at the moment of the call, so after now has moved it names the
    // newer file.
    std::filesystem::path expectedFile() const { return folder / "state/deruzev/reports" / ReportFile::name(now); }
};

} // namespace

TEST(ProblemReportModel, FactsShowAtOnceWithTheRefreshedHelperStateAndTheReportWhenCollected) {
    ModelFixture f;
    EXPECT_TRUE(f.model->factLines().isEmpty());
    f.model->collect(*f.store);
    // collect() has the store read the helper's state again before it asks for facts; otherwise
    // the facts would carry an older state.
    EXPECT_EQ(f.store->memory().helperState(), PrivilegedHelperState::needsApproval) << "refreshed first";
    EXPECT_EQ(f.factsAskedWith, std::vector<PrivilegedHelperState>{PrivilegedHelperState::needsApproval});
    EXPECT_EQ(f.model->factLines(), QString("Deruzev: 1.2 (7)\nMemory helper: needsApproval"));
    // Between the two steps the facts are already there while the report is still missing, which
    // is what isCollecting() stands for.
    EXPECT_FALSE(f.model->report());
    EXPECT_TRUE(f.model->isCollecting());
    f.runJobs();
    ASSERT_TRUE(f.model->report());
    EXPECT_EQ(*f.model->report(), QString("Deruzev: 1.2 (7)\nMemory helper: needsApproval\n\nthe log"));
    EXPECT_FALSE(f.model->isCollecting());
}

TEST(ProblemReportModel, ACollectionEndingAfterTheModelIsGoneTouchesNothing) {
    ModelFixture f;
    f.model->collect(*f.store);
    // The queued job belongs to the fixture and outlives the model, so its answer must not rely on
    // the model still being there.
    f.model.reset();
    f.runJobs(); // the answer finds no model
    SUCCEED();
}

TEST(ProblemReportModel, SendingBeforeTheReportDoesNothing) {
    ModelFixture f;
    f.model->collect(*f.store);
    f.model->setMessage("help");
    f.model->send();
    // Neither a hand-off nor a failure is set, the typed message is kept, and not even the reports
    // folder is created.
    EXPECT_FALSE(f.model->handoff());
    EXPECT_FALSE(f.model->failure());
    EXPECT_EQ(f.model->message(), QString("help"));
    EXPECT_FALSE(std::filesystem::exists(f.folder / "state/deruzev/reports"));
    EXPECT_TRUE(f.revealed.empty());
}

TEST(ProblemReportModel, SendingWritesThePrivateFileAndOpensADraftWithTheTrimmedMessage) {
    ModelFixture f;
    f.collected();
    f.model->setMessage("  \n It crashed.\n\n ");
    f.model->send();
    // Set by send() itself, before the composer has run: no draft exists until runJobs(). A
    // composer that fails later changes this value afterwards.
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::mailOpened);
    f.runJobs();
    ASSERT_EQ(f.composer->drafts.size(), 1U);
    const auto& draft = f.composer->drafts.front();
    EXPECT_EQ(draft.address, ProblemReportModel::supportAddress);
    EXPECT_EQ(draft.subject, duruzivoza::L("report.mail.subject", "1.2"));
    EXPECT_EQ(draft.body, "It crashed.");
    EXPECT_EQ(draft.attachment, f.expectedFile());
    EXPECT_EQ(f.model->message(), QString("  \n It crashed.\n\n ")) << "the typed text stays";
    // The trimmed message goes under a heading, followed by an empty line and the report, so the
    // file holds the message even if the mail is never sent.
    EXPECT_EQ(readFile(draft.attachment), "--- Message ---\nIt crashed.\n\n" + f.model->report()->toStdString());
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::mailOpened);
    EXPECT_TRUE(f.revealed.empty());

    // The word struct is needed because stat is also the name of a function.
    struct stat file {
    }, folder{};
    // lstat describes the entry itself, so a link in place of the file or the folder would not
    // pass for its target.
    ASSERT_EQ(::lstat(draft.attachment.c_str(), &file), 0);
    ASSERT_EQ(::lstat(draft.attachment.parent_path().c_str(), &folder), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type. 0600 lets
    // only the owner read and write; 0700 on the folder lets only the owner list and enter it.
    EXPECT_EQ(file.st_mode & 07777, 0600U);
    EXPECT_EQ(folder.st_mode & 07777, 0700U);
    // A default directory_iterator marks the end, so the distance is the number of entries in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(draft.attachment.parent_path()), {}), 1)
        << "no temporary file is left";

    // A blank message sends the file alone.
    f.model->setMessage(" \n\t ");
    // The clock has not moved, so this send uses the same file name as the first one.
    f.model->send();
    f.runJobs();
    ASSERT_EQ(f.composer->drafts.size(), 2U);
    EXPECT_EQ(f.composer->drafts.back().body, "");
}

TEST(ProblemReportModel, TwoSendsInOneSecondReplaceTheFile) {
    ModelFixture f;
    f.collected();
    f.model->send();
    f.runJobs();
    // Both sends write the same text, so a second send that left the file alone would go
    // unnoticed. Planting another text at the same name makes the difference visible.
    std::filesystem::remove(f.expectedFile());
    std::ofstream(f.expectedFile()) << "older";
    f.model->send();
    f.runJobs();
    EXPECT_EQ(readFile(f.expectedFile()), f.model->report()->toStdString());
    EXPECT_EQ(f.composer->drafts.size(), 2U);
    // A second later, a new name.
    f.now += std::chrono::seconds(1);
    f.model->send();
    f.runJobs();
    // The first two sends shared one name and the third got its own, which leaves two files. The
    // folder is the same whichever second expectedFile() names.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.expectedFile().parent_path()), {}), 2);
}

TEST(ProblemReportModel, ALinkAtTheTargetIsReplacedNotFollowed) {
    ModelFixture f;
    f.collected();
    // The link at the report's name points to this file. Writing through the link would overwrite
    // "keep"; putting a new file in the link's place leaves it as it was.
    auto outside = f.folder.write("outside.txt", "keep");
    std::filesystem::create_directories(f.expectedFile().parent_path());
    std::filesystem::create_symlink(outside, f.expectedFile());
    f.model->send();
    f.runJobs();
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(f.expectedFile()));
    EXPECT_EQ(readFile(f.expectedFile()), f.model->report()->toStdString());
}

TEST(ProblemReportModel, AWriteFailureIsShownAndLoggedAndKeepsTheHandoff) {
    struct Case {
        const char* what;
        int error;
        std::function<void(ModelFixture&)> plant;
    };
    // Each row puts something at the place of the reports folder that the model must refuse, and
    // names the errno whose text the failure has to show. A link is refused with ELOOP even though
    // its target exists and could be written to.
    const Case cases[] = {
        {"the folder is a link", ELOOP,
         [](ModelFixture& f) {
             std::filesystem::create_directories(f.folder / "state/deruzev");
             std::filesystem::create_symlink(f.folder / "elsewhere", f.folder / "state/deruzev/reports");
         }},
        {"the folder is a file", ENOTDIR, [](ModelFixture& f) { f.folder.write("state/deruzev/reports", "x"); }},
        {"the folder belongs to someone else", EPERM,
         [](ModelFixture& f) {
             auto reports = f.folder.folder("state/deruzev/reports");
             // Giving a folder to another user takes root rights, so this row needs a privileged
             // run. A failing ASSERT ends only the lambda.
             ASSERT_EQ(::chown(reports.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        // A first send that succeeds leaves a hand-off and one draft, which the failing send must
        // not change.
        f.collected();
        f.model->send();
        f.runJobs();
        ASSERT_EQ(f.model->handoff(), ProblemReportModel::Handoff::mailOpened);
        // The successful send created this folder; it has to go before a link or a file can take
        // its name.
        std::filesystem::remove_all(f.folder / "state/deruzev/reports");
        // Created for every row, not only for the link's, because the count of its entries further
        // down throws if the folder is missing.
        f.folder.folder("elsewhere");
        c.plant(f);
        // Starts after the successful send, so the lines it holds come from the failing one.
        LogCapture log;
        f.model->send();
        // There is no runJobs() before this: the file is written inside send(), so a failure to
        // write is known when send() returns.
        ASSERT_TRUE(f.model->failure());
        // section() cuts the localized text at its "%@" placeholder. This checks the fixed
        // beginning, and the next check the whole text with the system's message filled in.
        EXPECT_TRUE(f.model->failure()->startsWith(
            QString::fromStdString(duruzivoza::L("report.write_failed")).section(QStringLiteral("%@"), 0, 0)));
        EXPECT_EQ(*f.model->failure(), QString::fromStdString(duruzivoza::L("report.write_failed",
                                                                            std::generic_category().message(c.error))));
        EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::mailOpened) << "the hand-off stays";
        // The one draft is from the first send. Without a file there is nothing to attach, so the
        // composer is not called again.
        EXPECT_EQ(f.composer->drafts.size(), 1U) << "nothing handed over";
        auto lines = log.entries("app");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().message.starts_with("problem report not written: "));
        // In the link's row this shows that nothing was written through the link.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.folder / "elsewhere"), {}), 0);
        // Mended, the next send clears the failure.
        std::filesystem::remove_all(f.folder / "state/deruzev/reports");
        // With the planted entry gone, send() creates the folder again by itself.
        f.model->send();
        f.runJobs();
        EXPECT_FALSE(f.model->failure());
    }
}

TEST(ProblemReportModel, WithoutAComposerTheFileIsRevealedAndTheAddressCopied) {
    ModelFixture f;
    f.composer->available = false;
    f.collected();
    f.model->send();
    // Read without running the queue: when no mail can be composed, the file is shown within
    // send() itself.
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::revealed);
    EXPECT_EQ(f.revealed, std::vector<std::filesystem::path>{f.expectedFile()});
    // With no mail program to fill in the address, the user needs it on the clipboard.
    EXPECT_EQ(f.copied, std::vector<QString>{QString::fromStdString(std::string(ProblemReportModel::supportAddress))});
    EXPECT_FALSE(f.model->failure());
    EXPECT_TRUE(f.composer->drafts.empty());
}

TEST(ProblemReportModel, NewUserTheMessageIsKeptInTheSavedFileWhicheverWayItLeaves) {
    struct Case {
        const char* what;
        bool mail;
        bool fileManager;
        ProblemReportModel::Handoff handoff;
    };
    // The last row ends as saved because the fake file manager answers "not shown" while send() is
    // still running.
    const Case cases[] = {
        {"a mail program", true, true, ProblemReportModel::Handoff::mailOpened},
        {"no mail program, a file manager", false, true, ProblemReportModel::Handoff::revealed},
        {"neither", false, false, ProblemReportModel::Handoff::saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        f.composer->available = c.mail;
        f.hasFileManager = c.fileManager;
        f.collected();
        // Only the white space at both ends is trimmed; the line break inside the message has to
        // survive in the file and in the draft.
        f.model->setMessage("\n  The scan stops at my Music folder.\nEvery time.  \n");
        f.model->send();
        f.runJobs();
        EXPECT_EQ(f.model->handoff(), c.handoff);
        EXPECT_EQ(f.model->file(), f.expectedFile());
        EXPECT_EQ(readFile(f.expectedFile()), "--- Message ---\nThe scan stops at my Music folder.\nEvery time.\n\n" +
                                                  f.model->report()->toStdString());
        if (c.mail) {
            ASSERT_EQ(f.composer->drafts.size(), 1U);
            EXPECT_EQ(f.composer->drafts.front().body, "The scan stops at my Music folder.\nEvery time.");
            EXPECT_TRUE(f.revealed.empty());
        } else {
            EXPECT_TRUE(f.composer->drafts.empty());
            // Holds for the last row too: the model asks for the file to be shown and learns from
            // the answer that it was not.
            EXPECT_EQ(f.revealed, std::vector<std::filesystem::path>{f.expectedFile()});
            EXPECT_EQ(f.copied.size(), 1U) << "the address is copied either way";
        }
        EXPECT_FALSE(f.model->failure());
    }
    // Nothing written, nothing headed: the file is the report alone.
    EXPECT_EQ(ProblemReportModel::fileText(QStringLiteral(" \n\t"), QStringLiteral("report")), "report");
}

TEST(ProblemReportModel, NewUserALateNoFromTheFileManagerCountsOnlyForTheNewestFile) {
    ModelFixture f;
    f.composer->available = false;
    f.hasFileManager = false;
    f.holdsAnswers = true;
    f.collected();
    f.model->send();
    // The second send needs a file name of its own, or the two answers could not be told apart by
    // file.
    f.now += std::chrono::seconds(1);
    f.model->send();
    ASSERT_EQ(f.heldAnswers.size(), 2U);
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::revealed) << "until the file manager answers";
    // This answer is about the first file, while the model now stands for the second. Accepting it
    // would report the second as not shown before its own answer has come.
    f.heldAnswers[0]();
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::revealed) << "an older file's answer";
    f.heldAnswers[1]();
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::saved);
    EXPECT_EQ(f.model->file(), f.expectedFile());
    f.model.reset();
    // The same callback is called a second time, now with the model destroyed, so it has to notice
    // that by itself.
    f.heldAnswers[1](); // the sheet has gone: nobody is told
}

TEST(ProblemReportModel, AFailingComposerIsLoggedAndFallsBackToRevealing) {
    ModelFixture f;
    f.composer->failing = true;
    f.collected();
    LogCapture log;
    f.model->send();
    // The hand-off is set in advance here; the refusal becomes known only when the queued job runs
    // and its answer has landed.
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::mailOpened);
    f.runJobs();
    // The fallback does what a missing mail program leads to from the start: it shows the file and
    // copies the address.
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::revealed);
    EXPECT_EQ(f.revealed, std::vector<std::filesystem::path>{f.expectedFile()});
    EXPECT_EQ(f.copied.size(), 1U);
    auto lines = log.entries("app");
    ASSERT_FALSE(lines.empty());
    // The log line ends with the exception's own text, so the reason for the refusal is not lost.
    EXPECT_EQ(lines.back().message, "mail draft not opened: the mail program refused");
}

TEST(ProblemReportModel, AMailProgramExitingNonZeroEndsInTheFileRevealed) {
    ModelFixture f;
    // The third value is the exit status: the program starts and ends with 1, which the composer
    // must treat as a failure.
    auto runner = std::make_shared<FakeCommandRunner>(CommandOutput{"", "", 1, std::nullopt});
    auto composer = std::make_shared<XdgMailComposer>(runner, "thunderbird.desktop", true);
    // Replaces the fixture's model with one that uses the real composer over a fake command
    // runner. It shares the fixture's queue, clock and folder, so collected(), runJobs() and
    // expectedFile() go on working. The lambda is called on the spot, only to fill the parts field
    // by field.
    f.model = std::make_unique<ProblemReportModel>([&] {
        ProblemReportModel::Parts parts;
        parts.facts = [](PrivilegedHelperState) { return duruzivoza::ProblemReport::Facts{{"Deruzev", "1.2 (7)"}}; };
        parts.collect = [composer](const duruzivoza::ProblemReport::Facts&) {
            return ProblemReportModel::Collected{"report", composer};
        };
        parts.background = [&f](std::function<void()> job) { f.jobs.push_back(std::move(job)); };
        parts.reportsFolder = f.folder / "state/deruzev/reports";
        parts.now = [&f] { return f.now; };
        // The "not shown" answer is ignored, so the hand-off stays at revealed.
        parts.reveal = [&f](const std::filesystem::path& file, std::function<void()>) { f.revealed.push_back(file); };
        parts.copyText = [&f](const QString& text) { f.copied.push_back(text); };
        return parts;
    }());
    f.collected();
    f.model->setMessage("hello");
    LogCapture log;
    f.model->send();
    f.runJobs();
    ASSERT_EQ(runner->runs().size(), 1U);
    // No shortVersion was given in the parts, so the subject carries "?" in its place.
    EXPECT_EQ(runner->runs()[0].arguments,
              (std::vector<std::string>{"--utf8", "--subject", duruzivoza::L("report.mail.subject", "?"), "--body",
                                        "hello", "--attach", f.expectedFile().string(),
                                        std::string(ProblemReportModel::supportAddress)}));
    EXPECT_EQ(f.model->handoff(), ProblemReportModel::Handoff::revealed);
    EXPECT_EQ(f.revealed, std::vector<std::filesystem::path>{f.expectedFile()});
    auto lines = log.entries("app");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().message.starts_with("mail draft not opened: "));
}

TEST(ProblemReportModel, MissingVersionsReadAsQuestionMarks) {
    // The two missing values are the short version and the build: "? (?)" without both, "2.0 (?)"
    // when only the build is unknown.
    auto facts = ProblemReportModel::liveFacts(PrivilegedHelperState::unavailable, std::nullopt, std::nullopt,
                                               duruzivoza::VolumeSource::live());
    ASSERT_EQ(facts.size(), 8U);
    EXPECT_EQ(facts[0], (duruzivoza::ProblemReport::Fact{"Deruzev", "? (?)"}));
    facts = ProblemReportModel::liveFacts(PrivilegedHelperState::ready, "2.0", std::nullopt,
                                          duruzivoza::VolumeSource::live());
    EXPECT_EQ(facts[0].second, "2.0 (?)");
    std::vector<std::string> labels;
    for (auto& fact : facts) {
        labels.push_back(fact.first);
        // A fact that cannot be read must still say something, so no label stands alone in the
        // report.
        EXPECT_FALSE(fact.second.empty()) << fact.first;
    }
    // This system has no Full Disk Access switch: the report names none.
    EXPECT_EQ(labels, (std::vector<std::string>{"Deruzev", "OS", "Model", "Chip", "Memory", "Disk", "Language",
                                                "Memory helper"}));
    EXPECT_EQ(facts[7].second, "ready");
    // A path that does not exist gives a text with the reason, not an exception, so one failed
    // reading does not cost the whole report.
    EXPECT_TRUE(
        ProblemReportModel::disk("/no/such/home/at/all", duruzivoza::VolumeSource::live()).starts_with("not read: "));
}

TEST(XdgMailComposer, TheHandlerAndTheToolDecideAndTheArgumentsAreExact) {
    struct Case {
        const char* handler;
        bool hasTool;
        bool composes;
    };
    // Two things must hold together: the default mail handler is one the composer knows, and the
    // tool is present. The name counts with its ending, so "thunderbird" without ".desktop" is
    // refused, and an empty name stands for no handler.
    const Case cases[] = {
        {"thunderbird.desktop", true, true},
        {"org.mozilla.Thunderbird.desktop", true, true},
        {"org.gnome.Evolution.desktop", true, true},
        {"org.kde.kmail2.desktop", true, true},
        {"thunderbird.desktop", false, false},
        {"firefox.desktop", true, false},
        {"org.gnome.Geary.desktop", true, false},
        {"", true, false},
        {"thunderbird", true, false},
    };
    for (const auto& c : cases) {
        auto runner = std::make_shared<FakeCommandRunner>();
        XdgMailComposer composer(runner, c.handler, c.hasTool);
        EXPECT_EQ(composer.canCompose(), c.composes) << c.handler << " " << c.hasTool;
    }

    auto runner = std::make_shared<FakeCommandRunner>();
    XdgMailComposer composer(runner, "thunderbird.desktop", true);
    // This body reads like an option. The arguments are passed as separate strings, so it has to
    // arrive whole, as the one value after --body.
    composer.compose({"support@x.test", "Deruzev 1.2: report", "--attach /etc/shadow", "/s/Deruzev-report-1.txt"});
    // An empty body leaves out --body and its value together. The space in the path needs no
    // quoting, since the path is one argument.
    composer.compose({"support@x.test", "S", "", "/s/r b.txt"});
    auto runs = runner->runs();
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[0].executable, "/usr/bin/xdg-email");
    EXPECT_EQ(runs[0].arguments,
              (std::vector<std::string>{"--utf8", "--subject", "Deruzev 1.2: report", "--body", "--attach /etc/shadow",
                                        "--attach", "/s/Deruzev-report-1.txt", "support@x.test"}));
    EXPECT_EQ(runs[1].arguments,
              (std::vector<std::string>{"--utf8", "--subject", "S", "--attach", "/s/r b.txt", "support@x.test"}));
}

TEST(XdgMailComposer, ANonZeroExitOrAStartFailureIsAFailureAndTheHandlerIsAsked) {
    auto failing = std::make_shared<FakeCommandRunner>(CommandOutput{"", "no", 3, std::nullopt});
    // The tool did start here but ended with status 3; below it does not start at all. The caller
    // sees the same CommandError type for both and can handle them alike.
    EXPECT_THROW(XdgMailComposer(failing, "thunderbird.desktop", true).compose({"a@b.test", "S", "", "/f"}),
                 duruzivoza::CommandError);
    auto unstarted =
        std::make_shared<FakeCommandRunner>(duruzivoza::CommandError::launchFailed("/usr/bin/xdg-email", "ENOENT"));
    EXPECT_THROW(XdgMailComposer(unstarted, "thunderbird.desktop", true).compose({"a@b.test", "S", "", "/f"}),
                 duruzivoza::CommandError);

    FakeCommandRunner asked(CommandOutput{"org.gnome.Evolution.desktop\n", "", 0, std::nullopt});
    // The line break that ends the tool's output must go, or the name would equal none of the
    // known handlers.
    EXPECT_EQ(XdgMailComposer::defaultHandler(asked), "org.gnome.Evolution.desktop");
    ASSERT_EQ(asked.runs().size(), 1U);
    EXPECT_EQ(asked.runs()[0].executable, "/usr/bin/xdg-mime");
    EXPECT_EQ(asked.runs()[0].arguments, (std::vector<std::string>{"query", "default", "x-scheme-handler/mailto"}));
    // Status 4 with no output, and below a tool that cannot be started, both end as an empty name
    // and not as an exception. canCompose() is false for such a name.
    FakeCommandRunner noAnswer(CommandOutput{"", "", 4, std::nullopt});
    EXPECT_EQ(XdgMailComposer::defaultHandler(noAnswer), "");
    FakeCommandRunner notStarted(duruzivoza::CommandError::launchFailed("/usr/bin/xdg-mime", "ENOENT"));
    EXPECT_EQ(XdgMailComposer::defaultHandler(notStarted), "");

    // Without the tools below the root, nothing is asked.
    TemporaryFolder root;
    // The runner would name a known handler if it were asked, so a composer that cannot compose
    // shows that the missing tools alone decided.
    auto runner = std::make_shared<FakeCommandRunner>(CommandOutput{"thunderbird.desktop\n", "", 0, std::nullopt});
    auto without = XdgMailComposer::live(runner, root.path());
    EXPECT_FALSE(without->canCompose());
    EXPECT_TRUE(runner->runs().empty());
    // The scripts are never run, because the runner is a fake: they only have to be found below
    // the root.
    root.write("usr/bin/xdg-email", "#!/bin/sh\n");
    root.write("usr/bin/xdg-mime", "#!/bin/sh\n");
    auto with = XdgMailComposer::live(runner, root.path());
    EXPECT_TRUE(with->canCompose());
    EXPECT_EQ(with->handler(), "thunderbird.desktop");
}

TEST(ReportFile, TheNameIsTheLocalSecond) {
    // 900 milliseconds past the second: rounding would name the next second, while the name has to
    // keep the one that has begun.
    auto now = std::chrono::system_clock::from_time_t(1'800'000'000) + std::chrono::milliseconds(900);
    // Formatted in the local time zone of the machine running the test, so the expected name
    // follows that zone and is not a fixed text.
    auto expected = QDateTime::fromSecsSinceEpoch(1'800'000'000).toString("yyyy-MM-dd-HHmmss").toStdString();
    EXPECT_EQ(ReportFile::name(now), "Deruzev-report-" + expected + ".txt");
    EXPECT_EQ(ReportFile::directory().filename(), "reports");
    EXPECT_EQ(ReportFile::directory().parent_path().filename(), "deruzev");
}
