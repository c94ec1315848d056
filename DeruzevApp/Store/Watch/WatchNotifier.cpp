#include "Store/Watch/WatchNotifier.h"

#include "Store/Shell/NoticeResponder.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

namespace deruzev {

namespace {} // namespace

WatchNotifier::WatchNotifier() : notifications_(DesktopNotifications::session()) {}

WatchNotifier::WatchNotifier(std::shared_ptr<DesktopNotifications> notifications)
    : notifications_(std::move(notifications)) {}

QVariantMap WatchNotifier::userInfo(const MachineNotice& notice) { return NoticeResponder::userInfo(notice); }

void WatchNotifier::say(std::int64_t reclaimableBytes, Completion done) {
    DesktopNotifications::Notice notice;
    notice.summary = qtText(duruzivoza::L("watch.notification.title"));
    notice.body = qtText(duruzivoza::L("watch.notification.body", duruzivoza::ByteCountText::file(reclaimableBytes)));
    notifications_->notify(std::move(notice), [done = std::move(done)](std::optional<quint32>) {
        if (done)
            done();
    });
}

void WatchNotifier::post(const MachineNotice& notice, Completion done) {
    DesktopNotifications::Notice sent;
    sent.summary = qtText(notice.title);
    sent.body = qtText(notice.body);
    sent.replaceKey = QStringLiteral("notice.") + QString::fromLatin1(rawValue(notice.kind));
    sent.offersRestart = notice.restartBundlePath.has_value();
    sent.userInfo = userInfo(notice);
    notifications_->notify(std::move(sent), [done = std::move(done)](std::optional<quint32>) {
        if (done)
            done();
    });
}

void WatchNotifier::requestPermission(std::function<void(bool)> done) {
    notifications_->checkServer([done = std::move(done)](bool answered) {
        if (!answered) {
            duruzivoza::CleanerLog::app().error("notification permission failed: %{public}s",
                                                {std::string("no notification server answered")});
        }
        done(answered);
    });
}

void WatchNotifier::isPermitted(std::function<void(std::optional<bool>)> done) {
    notifications_->checkServer([done = std::move(done)](bool answered) { done(answered); });
}

} // namespace deruzev
