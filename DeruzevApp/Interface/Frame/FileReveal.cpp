#include "Interface/Frame/FileReveal.h"

#include "Store/Text/QtText.h"
#include "Support/Localization.h"
#include "Support/Logger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>

namespace deruzev {
namespace {

const duruzivoza::Logger& log() {
    static const duruzivoza::Logger logger("app");
    return logger;
}

// The path's text without trailing separators (the root stays "/").
std::filesystem::path revealTrimmed(const std::filesystem::path& item) {
    std::string text = item.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QFile::decodeName(path.c_str())); }

} // namespace

std::shared_ptr<FileReveal> FileReveal::live() { return std::make_shared<DesktopFileReveal>(); }

DesktopFileReveal::DesktopFileReveal(QDBusConnection bus, Unshown unshown)
    : bus_(std::move(bus)), unshown_(std::move(unshown)) {
    if (!unshown_) {
        unshown_ = [](const std::filesystem::path& item) { tellPath(item); };
    }
}

QUrl DesktopFileReveal::itemURL(const std::filesystem::path& item) { return fileURL(revealTrimmed(item)); }

QUrl DesktopFileReveal::folderURL(const std::filesystem::path& item) {
    const auto path = revealTrimmed(item);
    return fileURL(path.has_parent_path() ? path.parent_path() : path);
}

void DesktopFileReveal::reveal(const std::filesystem::path& item) { ask(QStringLiteral("ShowItems"), item); }

void DesktopFileReveal::showFolder(const std::filesystem::path& folder) { ask(QStringLiteral("ShowFolders"), folder); }

void DesktopFileReveal::ask(const QString& method, const std::filesystem::path& item) {
    auto unshown = unshown_;
    auto answered = answered_;
    const auto path = revealTrimmed(item);
    if (!bus_.isConnected()) {
        log().info("no session bus to ask the file manager; the path is told instead");
        unshown(path);
        if (answered) {
            answered(false);
        }
        return;
    }
    auto message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    message << QStringList{itemURL(item).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, unshown, answered](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const bool shown = !call->isError();
                         if (!shown) {
                             // No file manager owning the name is an ordinary desktop.
                             log().info("the file manager did not show the item (%{public}s); the path is told instead",
                                        {call->error().name().toStdString()});
                             unshown(path);
                         }
                         if (answered) {
                             answered(shown);
                         }
                     });
}

QWidget* DesktopFileReveal::tellPath(const std::filesystem::path& item) {
    const QString path = QFile::decodeName(item.c_str());
    QWidget* over = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Deruzev"), localizedText("reveal.unshown"),
                                QMessageBox::Ok, over);
    box->setObjectName(QStringLiteral("reveal.unshown"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(path);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (over != nullptr) {
        box->setLayoutDirection(over->layoutDirection());
    }
    auto* copy = box->addButton(localizedText("ui.row.copy_location"), QMessageBox::ActionRole);
    // Copying leaves the message up; OK closes it.
    copy->disconnect();
    QObject::connect(copy, &QAbstractButton::clicked, box, [path] {
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(path);
        }
    });
    // The standard button's own text would stay in English.
    box->button(QMessageBox::Ok)->setText(localizedText("ui.detail.close"));
    box->setDefaultButton(QMessageBox::Ok);
    box->show();
    return box;
}

} // namespace deruzev
