#include "Store/Shell/LoginItem.h"

#include "Support/CleanerLog.h"
#include "Support/Localization.h"

namespace deruzev {

LoginItemController::LoginItemController(std::unique_ptr<LoginItemRegistering> service, QObject* parent)
    : QObject(parent), service_(std::move(service)), status_(service_->status()) {}

void LoginItemController::setStatus(LoginItemStatus status) {
    if (status_ != status) {
        status_ = status;
        emit statusChanged();
    }
}

void LoginItemController::setFailure(std::optional<std::string> failure) {
    if (failure_ != failure) {
        failure_ = std::move(failure);
        emit failureChanged();
    }
}

void LoginItemController::setEnabled(bool enabled) {
    setFailure(std::nullopt);
    const auto error = enabled ? service_->registerItem() : service_->unregisterItem();
    if (error) {
        duruzivoza::CleanerLog::app().error("autostart entry change failed: %{private}s", {*error});
        setFailure(duruzivoza::L("settings.login.failed", *error));
    }
    setStatus(service_->status());
}

} // namespace deruzev

#include "moc_LoginItem.cpp"
