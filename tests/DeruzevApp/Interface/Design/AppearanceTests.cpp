/*
 * Checks how the light or dark look is settled from three sources, a forced scheme, the desktop
 * portal's answer and the application palette, and how the palette for standard controls follows
 * from it. The portal tests send real D-Bus messages between the code under test and a fake
 * settings service, so answers and signals arrive while the event loop runs, and the tests wait on
 * a condition before they compare. The application palette and the shared appearance outlive a
 * single test, and the test that replaces the palette puts the old one back.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Appearance.h"
#include "Interface/Design/ControlPalette.h"
#include "Interface/Design/DesignTokens.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QWidget>
#include <cstdlib>

using namespace deruzev;

TEST(Appearance, PortalValues) {
    struct Case {
        QVariant value;
        std::optional<Scheme> scheme;
    };
    // The type counts as well as the number: the text "dark" and an empty variant both give no
    // scheme, and so does a number outside the known ones, such as 7. The last case is wrapped
    // twice, as the fake portal below replies, and must be unwrapped down to 1 before it is
    // matched.
    const Case cases[] = {
        {QVariant(0U), std::nullopt}, // no preference: the palette decides
        {QVariant(1U), Scheme::dark},
        {QVariant(2U), Scheme::light},
        {QVariant(7U), std::nullopt},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1U)))), Scheme::dark},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Appearance::fromPortalValue(c.value), c.scheme) << c.value.typeName();
    }
}

TEST(Appearance, AForcedSchemeWinsUntilReleased) {
    Appearance appearance;
    int changes = 0;
    QObject::connect(&appearance, &Appearance::changed, [&] { ++changes; });
    // Read before anything is forced, this is the baseline that the released appearance must
    // return to.
    const auto palette = appearance.scheme();
    EXPECT_NE(palette, Scheme::undecided); // an application exists: its palette decides
    appearance.force(Scheme::dark);
    EXPECT_EQ(appearance.scheme(), Scheme::dark);
    // Forcing the scheme already in force must not emit again, so the count after both calls is
    // still 1.
    appearance.force(Scheme::dark);
    EXPECT_EQ(changes, 1);
    appearance.force(std::nullopt);
    EXPECT_EQ(appearance.scheme(), palette);
    EXPECT_EQ(changes, 2);
}

// The portal tests run on a session bus of their own (CTest starts them under
// dbus-run-session); the fake portal sits on a second connection to it.
namespace {

// Stands in for the portal's settings object. As a virtual object it receives the raw message and
// builds the reply itself, which lets it control exactly how the value is wrapped.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(uint scheme) : scheme_(scheme) {}

    // No interface description is offered; handleMessage matches interface, member and arguments
    // by hand.
    QString introspect(const QString&) const override { return {}; }

    // Returning false leaves the message to Qt as not handled. Returning true claims it, so both
    // paths that do so send a reply or an error first; otherwise the caller would be left waiting.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            message.member() != QLatin1String("Read")) {
            return false;
        }
        const auto arguments = message.arguments();
        // The count is compared first, so the two index accesses run only when both arguments
        // exist.
        if (arguments.size() != 2 || arguments[0].toString() != QLatin1String("org.freedesktop.appearance") ||
            arguments[1].toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("no such setting")));
            return true;
        }
        // Requests for another setting have already been turned away, so this counts colour scheme
        // reads alone, and the test can demand exactly one.
        ++reads;
        // The portal answers a variant holding the variant of the value.
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_))))));
        return true;
    }

    int reads = 0;

private:
    // Sending a signal does not change this value: a second Read would still answer 1 after a
    // signal has said 2. The light look in the test can therefore come only from the signal
    // itself.
    uint scheme_;
};

// Remembers the colour it was last painted with.
class Swatch final : public QWidget {
public:
    // A default QColor is invalid and equals neither look's canvas, so a wait on this colour
    // cannot succeed before the first paint.
    QColor painted;
    int paints = 0;

protected:
    // The colour is looked up at paint time and the swatch subscribes to nothing, so a new value
    // here shows that something outside it caused a repaint.
    void paintEvent(QPaintEvent*) override {
        painted = Brand::canvas().current();
        ++paints;
    }
};

// Only a bus of the test's own: a desktop's bus may hold a real portal.
bool hasOwnSessionBus() {
    // An ordinary desktop session sets the bus address too, so the address alone proves nothing;
    // the second variable marks the bus as private. Unless both are set, the portal tests skip.
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && std::getenv("DERUZEV_PRIVATE_SESSION_BUS") != nullptr;
}

} // namespace

TEST(AppearancePortal, AnsweringDarkThenSignallingLightRepaints) {
    if (!hasOwnSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    // The connection name makes this a connection separate from Qt's default session bus one, and
    // the same name closes it at the end.
    auto portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    ASSERT_TRUE(portalBus.isConnected());
    FakePortal portal(1);
    // The object is registered before the service name, so a caller that finds the name on the bus
    // also finds the object behind it.
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    Swatch swatch;
    swatch.resize(40, 40);
    swatch.show();
    // The shared instance is needed because the swatch paints from a colour token without passing
    // it any appearance.
    auto& appearance = Appearance::shared();
    appearance.followPortal();
    // Asked, not awaited.
    EXPECT_EQ(appearance.portalScheme(), std::nullopt);

    // The wait is on the painted colour, not on the scheme, because the repaint comes through the
    // event loop and may follow the scheme change.
    ASSERT_TRUE(deruzev::test::runUntil([&] { return swatch.painted == Brand::canvas().dark(); }));
    EXPECT_EQ(appearance.scheme(), Scheme::dark);
    EXPECT_EQ(portal.reads, 1);

    // The paint count and the change counter both start after the dark look has arrived, so they
    // cover only what the signals cause.
    const int paintsBefore = swatch.paints;
    int changes = 0;
    QObject::connect(&appearance, &Appearance::changed, [&] { ++changes; });
    // The signal wraps its value in one variant, whereas the Read reply above wraps it in two;
    // both shapes have to be understood.
    const auto settingChanged = [&](const char* key, uint value) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QString::fromLatin1(key)
               << QVariant::fromValue(QDBusVariant(value));
        return portalBus.send(signal);
    };
    // Another setting is not ours, and a repeat of the scheme changes nothing:
    // only the last signal changes the look (signals arrive in order).
    ASSERT_TRUE(settingChanged("accent-color", 2));
    ASSERT_TRUE(settingChanged("color-scheme", 1));
    ASSERT_TRUE(settingChanged("color-scheme", 2));
    ASSERT_TRUE(deruzev::test::runUntil([&] { return swatch.painted == Brand::canvas().light(); }));
    EXPECT_EQ(appearance.scheme(), Scheme::light);
    EXPECT_GT(swatch.paints, paintsBefore);
    EXPECT_EQ(changes, 1);

    // Releasing the name leaves the bus without a portal, which the next test depends on.
    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
}

TEST(AppearancePortal, WithoutAPortalThePaletteDecides) {
    if (!hasOwnSessionBus()) {
        GTEST_SKIP() << "needs a private session bus (CTest runs it under dbus-run-session)";
    }
    // The capture has to exist before the portal is asked, or the entry awaited below could be
    // missed.
    duruzivoza::test::LogCapture capture;
    // A fresh instance is used because the shared one may already hold an answer from the test
    // above.
    Appearance appearance;
    const auto before = appearance.scheme();
    appearance.followPortal();
    // The log entry shows that the failed request has come back. Without this wait the checks
    // below would pass simply because no answer had arrived yet.
    ASSERT_TRUE(deruzev::test::runUntil([&] { return !capture.entries("app").empty(); }));
    EXPECT_EQ(appearance.portalScheme(), std::nullopt);
    EXPECT_EQ(appearance.scheme(), before);
}

// The standard controls take the dark look's colours; the light look keeps
// a light desktop palette as it is.
TEST(ControlPalette, TheDarkLookDarkensTheControlsAndTheLightLookKeepsTheDesktops) {
    // This constructor takes the button colour first and the window colour second, and Qt derives
    // the other roles from them.
    QPalette light(QColor(0xEF, 0xEF, 0xEF), QColor(0xF6, 0xF6, 0xF6));
    const auto dark = ControlPalette::of(Scheme::dark, light);
    EXPECT_EQ(dark.color(QPalette::Window), Brand::canvas().dark());
    EXPECT_EQ(dark.color(QPalette::Text), Brand::label().dark());
    // A palette keeps separate colours for each group, so disabled controls could stay light even
    // when the active ones are dark; both groups are compared.
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::ToolTipBase}) {
        EXPECT_LT(dark.color(QPalette::Active, role).lightnessF(), 0.3) << role;
        EXPECT_LT(dark.color(QPalette::Disabled, role).lightnessF(), 0.3) << role;
    }
    // Disabled button text has to sit between two bounds: light enough to read on the dark button,
    // yet dimmer than the active text.
    EXPECT_GT(dark.color(QPalette::Disabled, QPalette::ButtonText).lightnessF(), 0.3);
    EXPECT_LT(dark.color(QPalette::Disabled, QPalette::ButtonText).lightnessF(),
              dark.color(QPalette::Active, QPalette::ButtonText).lightnessF());
    // The whole palette is compared, so not even one role of a light desktop palette may be
    // altered.
    EXPECT_EQ(ControlPalette::of(Scheme::light, light), light);
    EXPECT_GT(ControlPalette::of(Scheme::light, dark).color(QPalette::Window).lightnessF(), 0.5)
        << "a dark desktop palette is not kept for the light look";
    EXPECT_EQ(ControlPalette::of(Scheme::undecided, light), light);
}

// Once our own palette is set, the look still falls back on the desktop's
// lightness as it was, not on the palette made for the look.
TEST(ControlPalette, TheRememberedDesktopDecidesNotOurOwnPalette) {
    // The palette belongs to the whole application, so it is kept here and set back on the last
    // line for the tests that follow.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(QPalette(QColor(0xEF, 0xEF, 0xEF), QColor(0xF6, 0xF6, 0xF6)));
    Appearance appearance;
    // This must come before our own palette is set. Remembered afterwards, the dark palette would
    // pass for the desktop's, and releasing the forced scheme would give dark instead of light.
    appearance.rememberDesktopPalette();
    appearance.force(Scheme::dark);
    QApplication::setPalette(ControlPalette::of(appearance.scheme(), QApplication::palette()));
    appearance.force(std::nullopt);
    EXPECT_EQ(appearance.scheme(), Scheme::light);
    QApplication::setPalette(before);
}
