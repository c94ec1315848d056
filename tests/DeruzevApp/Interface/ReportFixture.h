#pragma once

#include "Store/Report/ProblemReportModel.h"
#include "TestSupport/TemporaryFolder.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace deruzev::test {

// A composer that notes the drafts it was given.
class NotingComposer final : public MailComposing {
public:
    bool available = true;
    mutable std::vector<MailDraft> drafts;
    bool canCompose() const override { return available; }
    void compose(const MailDraft& draft) const override { drafts.push_back(draft); }
};

// Problem-report parts that read nothing of the machine: two facts, a fixed
// report, a noting composer and reports written below a temporary folder.
// Background jobs wait until runJobs(), unless `inline` runs them at once.
struct ReportFixture {
    duruzivoza::test::TemporaryFolder folder;
    std::shared_ptr<NotingComposer> composer = std::make_shared<NotingComposer>();
    std::shared_ptr<std::deque<std::function<void()>>> jobs = std::make_shared<std::deque<std::function<void()>>>();
    std::shared_ptr<std::vector<std::filesystem::path>> revealed =
        std::make_shared<std::vector<std::filesystem::path>>();
    std::shared_ptr<std::vector<QString>> copied = std::make_shared<std::vector<QString>>();
    // Whether a file manager shows what is revealed.
    std::shared_ptr<bool> fileManager = std::make_shared<bool>(true);
    bool runsInline = false;

    std::filesystem::path reportsFolder() const { return folder / "state/deruzev/reports"; }

    ProblemReportModel::Parts parts() const {
        ProblemReportModel::Parts made;
        made.facts = [](duruzivoza::PrivilegedHelperState state) {
            return duruzivoza::ProblemReport::Facts{{"Deruzev", "1.2 (7)"},
                                                    {"Memory helper", std::string(duruzivoza::name(state))}};
        };
        made.collect = [composer = composer](const duruzivoza::ProblemReport::Facts& facts) {
            return ProblemReportModel::Collected{
                duruzivoza::ProblemReport::factLines(facts) + "\n\n--- Log, last 24 hours ---\n(empty)", composer};
        };
        if (runsInline) {
            made.background = [](std::function<void()> job) { job(); };
        } else {
            made.background = [jobs = jobs](std::function<void()> job) { jobs->push_back(std::move(job)); };
        }
        made.reportsFolder = reportsFolder();
        made.now = [] { return std::chrono::system_clock::from_time_t(1'800'000'000); };
        made.reveal = [revealed = revealed, fileManager = fileManager](const std::filesystem::path& file,
                                                                       std::function<void()> unshown) {
            revealed->push_back(file);
            if (!*fileManager) {
                unshown();
            }
        };
        made.copyText = [copied = copied](const QString& text) { copied->push_back(text); };
        made.shortVersion = "1.2";
        return made;
    }

    std::function<ProblemReportModel::Parts()> maker() const {
        return [this] { return parts(); };
    }

    void runJobs() {
        while (!jobs->empty()) {
            auto job = std::move(jobs->front());
            jobs->pop_front();
            job();
        }
    }
};

} // namespace deruzev::test
