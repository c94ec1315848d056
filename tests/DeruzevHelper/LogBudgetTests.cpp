#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelper/LogBudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace deruzev::helper;

namespace {

using Clock = LogBudget::TimePoint;
Clock at(int milliseconds) { return Clock{} + std::chrono::milliseconds(milliseconds); }

// The messages of the lines written, without their time and level.
class Written {
public:
    Written() {
        HelperLog::setSinkForTesting([this](std::string_view line) {
            auto text = std::string(line);
            auto start = text.find("[helper] ");
            lines_.push_back(text.substr(start + 9, text.size() - start - 10));
        });
    }
    ~Written() { HelperLog::setSinkForTesting({}); }
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace

TEST(HelperAnswers, LogBudgetWritesAFewLinesPerUserAndCountsTheRest) {
    // Two lines per user in a window of 1000 ms that starts with the first.
    struct Step {
        int time;
        long long uid; // -2: only the due counts are written
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
        std::optional<int> nextDue;
    };
    const std::vector<Case> cases = {
        {"within the budget", {{0, 1001}, {10, 1001}, {2000, -2}}, {"line 0", "line 1"}, std::nullopt},
        {"beyond it: counted and told when the window ends",
         {{0, 1001}, {10, 1001}, {20, 1001}, {30, 1001}, {999, -2}, {1000, -2}},
         {"line 0", "line 1", "lines left out about uid 1001 in 1000 ms: 2"},
         std::nullopt},
        {"told once, when the window ends", {{0, 1001}, {10, 1001}, {20, 1001}}, {"line 0", "line 1"}, 1000},
        {"each user has a budget of its own",
         {{0, 1001}, {1, 1001}, {2, 1001}, {3, 65534}, {4, 65534}, {5, -1}, {1100, -2}},
         {"line 0", "line 1", "line 3", "line 4", "line 5", "lines left out about uid 1001 in 1000 ms: 1"},
         std::nullopt},
        {"a new window after the old one, the count of the old first",
         {{0, 1001}, {1, 1001}, {2, 1001}, {1500, 1001}, {1501, 1001}, {1502, 1001}, {1503, 1001}},
         {"line 0", "line 1", "lines left out about uid 1001 in 1000 ms: 1", "line 3", "line 4"},
         2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Written written;
        LogBudget budget(2, std::chrono::milliseconds(1000));
        int index = 0;
        for (const auto& step : c.steps) {
            if (step.uid == -2) {
                budget.writeDue(at(step.time));
            } else {
                budget.notice(step.uid, "line " + std::to_string(index), at(step.time));
            }
            ++index;
        }
        EXPECT_EQ(written.lines(), c.expected);
        auto due = budget.nextDue();
        EXPECT_EQ(due.has_value(), c.nextDue.has_value());
        if (due && c.nextDue) {
            EXPECT_EQ(*due, at(*c.nextDue));
        }
    }
}
