#pragma once

#include "Store/Shell/UpdaterControls.h"

#include <stdexcept>

namespace deruzev::test {

// An updater whose flags the test sets; it counts starts and checks, can fail
// its start, and tells its observer of flag changes like a real one.
class FakeUpdaterControls final : public UpdaterControls {
public:
    struct State {
        bool canCheck = false;
        bool checks = false;
        bool downloads = false;
        bool allows = true;
        std::optional<std::string> feed;
        std::optional<std::string> startFailure;
        std::optional<std::string> unavailable;
        int starts = 0;
        int checksAsked = 0;
        bool checkedBeforeStart = false;
        std::function<void()> changed;
    };

    explicit FakeUpdaterControls(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool canCheckForUpdates() const override { return state_->canCheck; }
    bool automaticallyChecksForUpdates() const override { return state_->checks; }
    void setAutomaticallyChecksForUpdates(bool on) override { set(state_->checks, on); }
    bool automaticallyDownloadsUpdates() const override { return state_->downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { set(state_->downloads, on); }
    bool allowsAutomaticUpdates() const override { return state_->allows; }
    std::optional<std::string> feedURL() const override { return state_->feed; }
    void start() override {
        ++state_->starts;
        if (state_->startFailure) {
            throw std::runtime_error(*state_->startFailure);
        }
        set(state_->canCheck, true);
    }
    void checkForUpdates() override {
        state_->checkedBeforeStart = state_->checkedBeforeStart || state_->starts == 0;
        ++state_->checksAsked;
    }
    Observation observeChanges(std::function<void()> changed) override {
        state_->changed = std::move(changed);
        return std::make_shared<int>(0);
    }
    std::optional<std::string> unavailableReason() const override { return state_->unavailable; }

private:
    void set(bool& flag, bool value) {
        flag = value;
        if (state_->changed) {
            state_->changed();
        }
    }
    std::shared_ptr<State> state_;
};

} // namespace deruzev::test
