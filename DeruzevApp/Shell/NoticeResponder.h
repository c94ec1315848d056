#pragma once

namespace deruzev {

class CleanerStore;
class WindowState;

// Answers clicks on the machine's notices. So far it only holds what it will
// steer; install() registers nothing yet.
class NoticeResponder {
public:
    NoticeResponder(CleanerStore& store, WindowState& windowState) : store_(&store), windowState_(&windowState) {}

    void install() { installed_ = true; }
    bool isInstalled() const { return installed_; }

private:
    CleanerStore* store_;
    WindowState* windowState_;
    bool installed_ = false;
};

} // namespace deruzev
