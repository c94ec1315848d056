#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <optional>

class QDBusPendingCallWatcher;

namespace deruzev {

// Whether the user wants the interface to move less. When they do, every
// animated change lands at once.
//
// Linux desktops have no one standard switch for it: the settings portal's
// "org.freedesktop.appearance" group has none, so the GNOME setting is read
// through the same portal ("org.gnome.desktop.interface" "enable-animations";
// false means reduced motion). GNOME's portal and the GTK portal answer it;
// elsewhere the question fails and motion stays on. The question is sent
// without waiting, and its changes are followed. A forced answer (tests and
// the screens program) comes before the desktop's.
class MotionPreference : public QObject {
    Q_OBJECT

public:
    // The one preference of the process, made on first use.
    static MotionPreference& shared();

    explicit MotionPreference(QObject* parent = nullptr);

    bool isReduced() const;

    // Fixes the answer regardless of the desktop; none returns to following it.
    void force(std::optional<bool> reduced);
    const std::optional<bool>& forced() const { return forced_; }

    // Asks the portal on `bus` and follows its changes. Returns at once.
    void followPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    // The portal's "enable-animations" value as a reduced-motion wish: absent
    // when it is not a yes or no.
    static std::optional<bool> reducedFromPortalValue(const QVariant& value);

signals:
    void changed();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void setDesktop(std::optional<bool> reduced);

    std::optional<bool> forced_;
    std::optional<bool> desktop_;
};

// Forces the motion preference for a scope and restores it after.
class MotionPreferenceScope {
public:
    explicit MotionPreferenceScope(bool reduced);
    ~MotionPreferenceScope();
    MotionPreferenceScope(const MotionPreferenceScope&) = delete;
    MotionPreferenceScope& operator=(const MotionPreferenceScope&) = delete;

private:
    std::optional<bool> before_;
};

} // namespace deruzev
