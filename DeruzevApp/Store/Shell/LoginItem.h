#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

// The login item's state as the desktop reports it.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// How the application opens at login. Changes answer the error's
// description, or nothing when they succeeded; the status is read afresh at
// every call.
class LoginItemRegistering {
public:
    virtual ~LoginItemRegistering() = default;
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
    virtual LoginItemStatus status() = 0;
};

// The model behind the "open at login" switch: the status as last read, and
// the text of the last failed change. Main thread only.
class LoginItemController : public QObject {
    Q_OBJECT
public:
    // Reads the status at once.
    explicit LoginItemController(std::unique_ptr<LoginItemRegistering> service, QObject* parent = nullptr);

    LoginItemStatus status() const { return status_; }
    // Its owner may store a fresh reading (readStatus()).
    void setStatus(LoginItemStatus status);
    LoginItemStatus readStatus() { return service_->status(); }

    const std::optional<std::string>& failure() const { return failure_; }

    // Registers (true) or unregisters; never fails for the caller: a failure
    // is logged and kept as `failure()`, and the status is read again either way.
    void setEnabled(bool enabled);

signals:
    void statusChanged();
    void failureChanged();

private:
    void setFailure(std::optional<std::string> failure);

    std::unique_ptr<LoginItemRegistering> service_;
    LoginItemStatus status_;
    std::optional<std::string> failure_;
};

} // namespace deruzev
