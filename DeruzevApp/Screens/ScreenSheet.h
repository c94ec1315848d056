#pragma once

#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// What every family of screens draws with: a page of a sheet, the ways of
// putting widgets on it, and writing it out.
namespace deruzev::screens {

QString text(const std::string& value);

// A page of the sheet: the window background behind its content.
class Sheet : public QWidget {
public:
    explicit Sheet(int width) { setFixedWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override;
};

QWidget* row(const std::vector<QWidget*>& widgets, int spacing = 12);
QWidget* grid(const std::vector<QWidget*>& widgets, int columns);
Sheet* sheet(int width, const std::vector<QWidget*>& parts);
QWidget* caption(const QString& words);

// Shows `page` at its own size, saves it as a PNG at `path` and deletes it.
bool write(QWidget* page, const QString& path);

// One turn of the event loop while waiting for something: sleeps until an
// event comes (at most `most` milliseconds), then handles what is pending for
// at most as long. Asking the loop again at once instead kept a processor
// busy doing nothing while the store's workers or the motions' timers ran.
void turnEventLoop(int most = 20);

// Runs the event loop until `condition` holds, for at most five seconds
// (waitFor, which says whether it came to hold) or ten (waitUntil).
bool waitFor(const std::function<bool()>& condition);
void waitUntil(const std::function<bool()>& condition);

// A sample row as a scan leaves it: each place it would remove carries the
// identity the module recorded when it found it, so the pictures show rows
// that can be planned (their places exist nowhere on disk).
duruzivoza::CleanupItem scanned(duruzivoza::CleanupItem item);

// The store and window state the frame sheets show: a finished scan with a
// few measured modules, nothing read from the machine.
struct FrameModel {
    QTemporaryDir settings;
    UserDefaults defaults{std::filesystem::path(settings.path().toStdString())};
    CleanerStore store{[] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        return parts;
    }()};
    WindowState windowState{defaults};

    FrameModel();
};

} // namespace deruzev::screens
