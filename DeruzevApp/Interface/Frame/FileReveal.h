#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

namespace deruzev {

// Shows one file or folder, selected, in the desktop's file manager. The
// screens that offer "show in the file manager" take one of these; tests
// hand them a fake that notes what it was asked.
class FileReveal {
public:
    virtual ~FileReveal() = default;

    // Asks for the item to be shown and returns at once; never waits for
    // the file manager and never fails (a file manager that cannot be
    // reached is the implementation's to work around).
    virtual void reveal(const std::filesystem::path& item) = 0;

    // Asks for a folder window on `folder` itself, nothing selected in it,
    // and returns at once. The folder is handed over as it is: one that no
    // longer exists is the file manager's to tell. Screens that never show
    // a folder may leave this as it is (nothing happens).
    virtual void showFolder(const std::filesystem::path& folder) { (void)folder; }

    // The live one on the session bus.
    static std::shared_ptr<FileReveal> live();
};

// The desktop's way: org.freedesktop.FileManager1.ShowItems over D-Bus,
// sent asynchronously; when the bus is not there or the call comes back
// with an error, the item's folder is opened instead (QDesktopServices).
// A folder window is asked for with ShowFolders, the folder's file URL as
// the one argument; when that fails nothing else is tried (the log says so).
class DesktopFileReveal final : public FileReveal {
public:
    using OpenFolder = std::function<void(const QUrl& folder)>;

    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");

    // `openFolder` defaults to QDesktopServices::openUrl.
    explicit DesktopFileReveal(QDBusConnection bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {});

    void reveal(const std::filesystem::path& item) override;
    void showFolder(const std::filesystem::path& folder) override;

    // The item as a file URL (without a trailing slash: a folder is shown
    // itself, not opened), and the folder it lies in.
    static QUrl itemURL(const std::filesystem::path& item);
    static QUrl folderURL(const std::filesystem::path& item);

    // Called when the file manager's answer has been handled: true when it
    // showed the item, false when the folder was opened instead.
    void setAnsweredForTesting(std::function<void(bool shown)> answered) { answered_ = std::move(answered); }

private:
    QDBusConnection bus_;
    OpenFolder openFolder_;
    std::function<void(bool shown)> answered_;
};

} // namespace deruzev
