#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <optional>

class QDBusPendingCallWatcher;

namespace deruzev {

// Light or dark look. `undecided` is what nothing has said yet; colours then
// take their light value.
enum class Scheme { undecided, light, dark };

// The system's light or dark look, followed while the application runs.
//
// Qt 6.4 has no colour-scheme hint of its own, so the desktop is asked through
// the freedesktop settings portal ("org.freedesktop.appearance"
// "color-scheme": 1 dark, 2 light, 0 no preference). The question is sent
// without waiting for the answer: starting never waits on D-Bus. Until the
// portal answers (or when there is no portal, no bus, or no preference) the
// application palette's lightness decides, and without an application the
// scheme is undecided. A change makes every widget repaint; colours resolve
// against the scheme at each paint.
class Appearance : public QObject {
    Q_OBJECT

public:
    // The one appearance of the process, made on first use.
    static Appearance& shared();

    explicit Appearance(QObject* parent = nullptr);

    // The scheme colours resolve against now: a forced one first, then the
    // portal's answer, then the palette.
    Scheme scheme() const;
    bool isDark() const { return scheme() == Scheme::dark; }

    // Asks the portal on `bus` for the colour scheme and follows its changes.
    // Returns at once; the answer arrives later on the event loop.
    void followPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    // The portal's last answer, if any (light or dark only).
    std::optional<Scheme> portalScheme() const { return load(portal_); }

    // Fixes the scheme regardless of the desktop (the screens program draws
    // both looks); none returns to following the desktop.
    void force(std::optional<Scheme> scheme);

    // Remembers the lightness of the desktop's palette as it is now, before
    // the application's own palette is set to match the look; from then on
    // the palette fallback reads what was remembered, so our palette never
    // decides the look it was made for.
    void rememberDesktopPalette();

    // The portal's "color-scheme" number as a scheme: absent for "no
    // preference" and anything unknown.
    static std::optional<Scheme> fromPortalValue(const QVariant& value);

signals:
    // The scheme may have changed; every widget has been asked to repaint.
    void changed();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void answered(QDBusPendingCallWatcher* watcher);
    void setPortal(std::optional<Scheme> scheme);
    void announce();

    // Read while painting, possibly off the main thread: kept as atomics, -1
    // for none.
    static std::optional<Scheme> load(const std::atomic<int>& slot);
    static bool store(std::atomic<int>& slot, std::optional<Scheme> scheme);

    std::atomic<int> forced_{-1};
    std::atomic<int> portal_{-1};
    std::atomic<int> desktop_{-1};
};

} // namespace deruzev
