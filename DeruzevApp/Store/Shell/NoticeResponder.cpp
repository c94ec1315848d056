#include "Store/Shell/NoticeResponder.h"

#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/WindowState.h"
#include "Support/CleanerLog.h"

#include <QPointer>

namespace deruzev {

namespace {

std::optional<MachineNotice::Kind> kindOf(const QVariantMap& info) {
    const auto value = info.value(QStringLiteral("kind"));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    for (auto kind : allNoticeKinds) {
        if (value.toString().toStdString() == rawValue(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<std::string> restartPathOf(const QVariantMap& info) {
    const auto value = info.value(QStringLiteral("restartBundlePath"));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void finish(const std::function<void()>& done) {
    if (done)
        done();
}

} // namespace

NoticeResponder::NoticeResponder(CleanerStore& store, WindowState& windowState,
                                 std::shared_ptr<DesktopNotifications> notifications, std::function<void()> show)
    : store_(&store), windowState_(&windowState), notifications_(std::move(notifications)), show_(std::move(show)) {
    if (!show_) {
        show_ = [] { MainWindowPresenter::shared().show(); };
    }
}

void NoticeResponder::install() {
    if (installed_) {
        return;
    }
    installed_ = true;
    // No category to register: the restart action travels with each notice.
    notifications_->install();
    connect(notifications_.get(), &DesktopNotifications::actionInvoked, this,
            [this](quint32 id, const QString& action) { receive(action, notifications_->userInfo(id)); });
    connect(notifications_.get(), &DesktopNotifications::closed, this, [this](quint32 id, quint32 reason) {
        if (reason == dismissedByUser) {
            receive(QString::fromLatin1(dismissAction), notifications_->userInfo(id));
        }
    });
}

QVariantMap NoticeResponder::userInfo(const MachineNotice& notice) {
    QVariantMap info;
    const auto kind = rawValue(notice.kind);
    info.insert(QStringLiteral("kind"), QString::fromLatin1(kind.data(), static_cast<qsizetype>(kind.size())));
    if (notice.restartBundlePath) {
        info.insert(QStringLiteral("restartBundlePath"), QString::fromStdString(*notice.restartBundlePath));
    }
    return info;
}

void NoticeResponder::receive(const QString& action, const QVariantMap& info, std::function<void()> done) {
    respond(action, kindOf(info), restartPathOf(info), std::move(done));
}

void NoticeResponder::respond(const QString& action, std::optional<MachineNotice::Kind> kind,
                              std::optional<std::string> restartBundlePath, std::function<void()> done) {
    if (action == QLatin1String(restartAction)) {
        if (restartBundlePath) {
            restart(*restartBundlePath, std::move(done));
            return;
        }
    } else if (action == QLatin1String(clickAction)) {
        navigate(kind);
        show_();
    }
    // A dismissal, a restart without a path and any action we never offered
    // change nothing.
    finish(done);
}

void NoticeResponder::navigate(std::optional<MachineNotice::Kind> kind) {
    if (kind == MachineNotice::Kind::memory) {
        windowState_->open("memory");
        return;
    }
    windowState_->setSidebarSelection(
        SidebarSelection::ofTab(kind == MachineNotice::Kind::disk ? AppTab::cleanup : AppTab::overview));
    // A focus without ids: the tab's content scrolls to its top.
    windowState_->setFocus(ScreenFocus{});
}

void NoticeResponder::restart(const std::string& bundlePath, std::function<void()> done) {
    // The process table is read on a worker; the answer lands here on the
    // main thread (an unreadable table sets the store's process error and
    // gives no holders).
    CleanerStore* store = store_;
    WindowState* windowState = windowState_;
    auto show = show_;
    store->processes().heaviestHolders(
        restartHolderLimit, [alive = QPointer<NoticeResponder>(this), store, windowState, show, bundlePath,
                             done = std::move(done)](std::vector<duruzivoza::MemoryHolder> holders) {
            if (alive.isNull()) {
                finish(done);
                return;
            }
            const auto holder = std::find_if(holders.begin(), holders.end(), [&](const duruzivoza::MemoryHolder& each) {
                return each.bundlePath && *each.bundlePath == bundlePath;
            });
            if (holder == holders.end()) {
                duruzivoza::CleanerLog::memory().notice("restart from a notice: the application is no longer running");
                finish(done);
                return;
            }
            // The desktop session stands on it now: ending it is asked on the
            // memory tab, never done from a notice.
            if (holder->sessionRole) {
                duruzivoza::CleanerLog::memory().notice("restart from a notice: the desktop session stands on it");
                windowState->open("memory");
                show();
                finish(done);
                return;
            }
            store->processes().end(*holder, true, [alive, store, windowState, show, done] {
                if (!alive.isNull() && store->processes().processError()) {
                    windowState->open("memory");
                    show();
                }
                finish(done);
            });
        });
}

} // namespace deruzev

#include "moc_NoticeResponder.cpp"
