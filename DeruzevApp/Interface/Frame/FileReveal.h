#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

class QWidget;

namespace deruzev {

// Shows one file or folder, selected, in the desktop's file manager. The
// screens that offer "show in the file manager" take one of these; tests
// hand them a fake that notes what it was asked.
class FileReveal {
public:
    virtual ~FileReveal() = default;

    // Asks for the item to be shown and returns at once; never waits for
    // the file manager and never fails (when no file manager shows it, the
    // implementation tells the user where the item is).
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
// sent asynchronously; a folder window is asked for with ShowFolders, the
// folder's file URL as the one argument. When the bus is not there or the
// call comes back with an error (no file manager owns the name), nothing
// else is opened: a folder handed to the desktop's URL handler may well end
// up in a web browser. `unshown` is told the path instead, on the main
// thread; by default the user reads it in a small message with a button
// that copies it.
class DesktopFileReveal final : public FileReveal {
public:
    using Unshown = std::function<void(const std::filesystem::path& item)>;

    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");

    // `unshown` defaults to tellPath().
    explicit DesktopFileReveal(QDBusConnection bus = QDBusConnection::sessionBus(), Unshown unshown = {});

    void reveal(const std::filesystem::path& item) override;
    void showFolder(const std::filesystem::path& folder) override;

    // The item as a file URL (without a trailing slash: a folder is shown
    // itself, not opened), and the folder it lies in.
    static QUrl itemURL(const std::filesystem::path& item);
    static QUrl folderURL(const std::filesystem::path& item);

    // Tells the user where the item is: a message beside the active window
    // naming the path, with a button that puts it on the clipboard. Returns
    // the message (it deletes itself when closed).
    static QWidget* tellPath(const std::filesystem::path& item);

    // Called when the file manager's answer has been handled: true when it
    // showed the item, false when the user was told the path instead.
    void setAnsweredForTesting(std::function<void(bool shown)> answered) { answered_ = std::move(answered); }

private:
    void ask(const QString& method, const std::filesystem::path& item);

    QDBusConnection bus_;
    Unshown unshown_;
    std::function<void(bool shown)> answered_;
};

} // namespace deruzev
