#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

// The updater the application drives: its four flags, its feed, its start and
// a check the user asked for. Every call and every change notification happens
// on the main thread.
class UpdaterControls {
public:
    // Held for as long as change notifications are wanted.
    using Observation = std::shared_ptr<void>;

    virtual ~UpdaterControls() = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual bool allowsAutomaticUpdates() const = 0;
    // The feed's address as written in the configuration; none without a feed.
    virtual std::optional<std::string> feedURL() const = 0;
    // Throws when the updater cannot start; the error's text is shown as is.
    virtual void start() = 0;
    virtual void checkForUpdates() = 0;
    // `changed` runs after any of the four flags changed, while the returned
    // observation is held.
    virtual Observation observeChanges(std::function<void()> changed) = 0;
    // Why this updater cannot update the application (already localized);
    // none when it can.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
};

// The updater of a build that is updated by the system's package manager: it
// has no feed, its flags stay off, writes are ignored, its start succeeds
// doing nothing and a check does nothing. It never touches the network.
class UnavailableUpdaterControls final : public UpdaterControls {
public:
    bool canCheckForUpdates() const override { return false; }
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    bool allowsAutomaticUpdates() const override { return false; }
    std::optional<std::string> feedURL() const override { return std::nullopt; }
    void start() override {}
    void checkForUpdates() override {}
    Observation observeChanges(std::function<void()>) override { return {}; }
    // "settings.updates.unavailable".
    std::optional<std::string> unavailableReason() const override;
};

} // namespace deruzev
