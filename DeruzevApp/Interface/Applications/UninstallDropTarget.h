#pragma once

#include "Store/Timers.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace deruzev {

// Makes a widget (the uninstaller pane) a drop area for application bundles:
// while a drag is over it the area is outlined and tinted; a dropped local
// bundle is handed on, and a drop without one is refused with a banner at the
// top that goes by itself after 5 seconds, or at once when a new drag comes.
class UninstallDropTarget : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refusalShown{5000};

    UninstallDropTarget(QWidget& area, std::function<void(const std::filesystem::path&)> onDrop,
                        Timers& timers = Timers::live());
    ~UninstallDropTarget() override;

    bool isTargeted() const { return isTargeted_; }
    bool refusedDrop() const { return refusedDrop_; }
    QWidget* outline() const { return outline_; }
    QWidget* banner() const { return banner_; }

    // A local file (scheme "file", no host or "localhost") whose name ends
    // exactly in ".app"; its path, else nothing.
    static std::optional<std::filesystem::path> localBundle(const QUrl& url);
    // The first dropped URL that is a local bundle; the others are ignored.
    static std::optional<std::filesystem::path> acceptedBundle(const QList<QUrl>& urls);

    // What the drag events do: a drag came over the area or left it; URLs
    // were dropped (answers whether the drop was taken).
    void setTargeted(bool targeted);
    bool drop(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRefusedDrop(bool refused);
    void layOut();

    QWidget& area_;
    std::function<void(const std::filesystem::path&)> onDrop_;
    Timers& timers_;
    QWidget* outline_;
    QWidget* banner_;
    bool isTargeted_ = false;
    bool refusedDrop_ = false;
    Timers::Handle refusalTimer_ = 0;
};

} // namespace deruzev
