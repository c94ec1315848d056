#include "Interface/Frame/FileReveal.h"

#include "Support/Logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QStringList>

namespace deruzev {
namespace {

const duruzivoza::Logger& log() {
    static const duruzivoza::Logger logger("app");
    return logger;
}

// The path's text without trailing separators (the root stays "/").
std::filesystem::path trimmed(const std::filesystem::path& item) {
    std::string text = item.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QFile::decodeName(path.c_str())); }

} // namespace

std::shared_ptr<FileReveal> FileReveal::live() { return std::make_shared<DesktopFileReveal>(); }

DesktopFileReveal::DesktopFileReveal(QDBusConnection bus, OpenFolder openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {
    if (!openFolder_) {
        openFolder_ = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    }
}

QUrl DesktopFileReveal::itemURL(const std::filesystem::path& item) { return fileURL(trimmed(item)); }

QUrl DesktopFileReveal::folderURL(const std::filesystem::path& item) {
    const auto path = trimmed(item);
    return fileURL(path.has_parent_path() ? path.parent_path() : path);
}

void DesktopFileReveal::reveal(const std::filesystem::path& item) {
    const QUrl folder = folderURL(item);
    auto openFolder = openFolder_;
    auto answered = answered_;
    if (!bus_.isConnected()) {
        log().info("no session bus to ask the file manager; opening the folder instead");
        openFolder(folder);
        if (answered) {
            answered(false);
        }
        return;
    }
    auto message = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("ShowItems"));
    message << QStringList{itemURL(item).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder, openFolder, answered](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const bool shown = !call->isError();
                         if (!shown) {
                             log().info(
                                 "the file manager did not show the item (%{public}s); opening the folder instead",
                                 {call->error().name().toStdString()});
                             openFolder(folder);
                         }
                         if (answered) {
                             answered(shown);
                         }
                     });
}

void DesktopFileReveal::showFolder(const std::filesystem::path& folder) {
    auto answered = answered_;
    if (!bus_.isConnected()) {
        log().info("no session bus to ask the file manager for a folder window");
        if (answered) {
            answered(false);
        }
        return;
    }
    auto message = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("ShowFolders"));
    message << QStringList{itemURL(folder).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answered](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const bool shown = !call->isError();
        if (!shown) {
            log().info("the file manager did not show the folder (%{public}s)", {call->error().name().toStdString()});
        }
        if (answered) {
            answered(shown);
        }
    });
}

} // namespace deruzev
