#pragma once

#include "Store/Applications/ChosenApplication.h"
#include "Store/Threads/Timers.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace deruzev {

// Makes a widget (the uninstaller pane) a drop area for applications: while
// a drag is over it the area is outlined and tinted; the first dropped local
// file that is an application (a desktop entry, an AppImage or an
// application's folder, as `resolve` finds it among the installed
// applications) is handed on as its target, and a drop without one is
// refused with a banner at the top that says why, and goes by itself after 5
// seconds, or at once when a new drag comes.
class UninstallDropTarget : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refusalShown{5000};
    // What a dropped local file stands for.
    using Resolve = std::function<ChosenApplication(const std::filesystem::path&)>;

    // `resolve` empty takes AppImages only (ChosenApplication::resolve with
    // no installed application).
    UninstallDropTarget(QWidget& area, std::function<void(const std::filesystem::path&)> onDrop, Timers& timers,
                        Resolve resolve = {});
    ~UninstallDropTarget() override;

    bool isTargeted() const { return isTargeted_; }
    bool refusedDrop() const { return refusedDrop_; }
    QWidget* outline() const { return outline_; }
    QWidget* banner() const { return banner_; }

    // Marks a part of the area the refusal banner must not cover (it goes
    // below it, as below a text field).
    static void keepClear(QWidget& part);
    static constexpr const char* keepClearProperty = "uninstall.drop.keepClear";

    // A local file (scheme "file", no host or "localhost"): its path, else nothing.
    static std::optional<std::filesystem::path> localFile(const QUrl& url);

    // What the drag events do: a drag came over the area or left it; URLs
    // were dropped (answers whether the drop was taken).
    void setTargeted(bool targeted);
    bool drop(const QList<QUrl>& urls);
    // Shows the refusal banner with a sentence (the dialog's refusals too),
    // or takes it away.
    void refuse(const QString& sentence);
    void clearRefusal() { setRefusedDrop(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRefusedDrop(bool refused);
    void layOut();

    QWidget& area_;
    std::function<void(const std::filesystem::path&)> onDrop_;
    Timers& timers_;
    Resolve resolve_;
    QWidget* outline_;
    QWidget* banner_;
    bool isTargeted_ = false;
    bool refusedDrop_ = false;
    Timers::Handle refusalTimer_ = 0;
};

} // namespace deruzev
