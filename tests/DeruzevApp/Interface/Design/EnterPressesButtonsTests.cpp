/*
 * Sends key presses to several kinds of button and to a text field in one active window, and
 * counts the clicked signals that follow. Keys that must press are sent one by one, each waited
 * for before the next. Keys that must not press are sent together afterwards and given time to
 * take effect, and then the counts are compared with the expected ones.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/EnterPressesButtons.h"
#include "Interface/Frame/TabScaffold.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace deruzev;

namespace {

// A button that gives Enter a meaning of its own.
class OwnEnterButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    int ownEnters = 0;

protected:
    // Takes Return whatever the modifiers are and does not call the base class, so the button
    // itself emits no clicked for it. A click counted for this button would therefore mean that
    // Enter had been turned into a press before reaching it. The keypad's Key_Enter is a different
    // key and goes to the base class.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return) {
            ++ownEnters;
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

// Enter presses the focused button as Space does: the design's capsule, a
// painted button, a plain toolkit button; the keypad's Enter too. A field
// keeps its Enter, a control that handles Enter itself keeps its meaning,
// and a disabled button stays unpressed.
TEST(EnterPressesButtons, NewUserEnterPressesTheFocusedButtonAsSpaceDoes) {
    EnterPressesButtons::install();
    // Uninstalls even when an ASSERT returns early, so later tests do not run with Enter handling
    // left in place. Being declared before the window, it is destroyed after the window and its
    // buttons.
    struct Uninstall {
        ~Uninstall() { EnterPressesButtons::uninstall(); }
    } uninstall;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* capsule = new CapsuleButton(QStringLiteral("Quit"), CapsuleStyle::secondary);
    capsule->setFocusPolicy(Qt::StrongFocus);
    auto* rescan = new RescanButton;
    rescan->setFocusPolicy(Qt::StrongFocus);
    auto* plain = new QPushButton(QStringLiteral("Open Caches"));
    auto* own = new OwnEnterButton(QStringLiteral("Own"));
    auto* disabled = new QPushButton(QStringLiteral("Off"));
    disabled->setEnabled(false);
    auto* field = new QLineEdit;
    for (QWidget* control : std::initializer_list<QWidget*>{capsule, rescan, plain, own, disabled, field}) {
        layout->addWidget(control);
    }
    std::map<QAbstractButton*, int> clicks;
    for (auto* button : std::initializer_list<QAbstractButton*>{capsule, rescan, plain, own, disabled}) {
        QObject::connect(button, &QAbstractButton::clicked, [&clicks, button] { ++clicks[button]; });
    }
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Keyboard focus follows the active window, so the key presses below mean nothing until
    // activation has arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));

    const struct {
        QAbstractButton* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } pressed[] = {
        {capsule, Qt::Key_Return, Qt::NoModifier},
        {rescan, Qt::Key_Return, Qt::NoModifier},
        {plain, Qt::Key_Enter, Qt::KeypadModifier},
        {capsule, Qt::Key_Space, Qt::NoModifier},
    };
    // Holds entries only for the buttons in the table above. Comparing maps compares their keys
    // too, so a click on any other button adds an entry to clicks and fails the test.
    std::map<QAbstractButton*, int> expected;
    for (const auto& press : pressed) {
        press.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(press.button, press.key, press.modifiers);
        // The click may come after keyClick returns, so the loop runs until the count is exactly
        // one higher. The capsule appears twice in the table: its count goes to 1 with Return and
        // to 2 with Space.
        ASSERT_TRUE(test::runUntil([&] { return clicks[press.button] == expected[press.button] + 1; }))
            << press.button->text().toStdString();
        ++expected[press.button];
    }

    // Ctrl+Enter is not a press.
    plain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plain, Qt::Key_Return, Qt::ControlModifier);
    own->setFocus(Qt::TabFocusReason);
    QTest::keyClick(own, Qt::Key_Return);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    // The absence of a click cannot be waited for as an event, so a late one gets this long to
    // show up in the counts.
    QTest::qWait(200);
    EXPECT_EQ(clicks, expected);
    EXPECT_EQ(own->ownEnters, 1);
    // Has to come after the comparison of the maps: reading a missing key with [] inserts a zero
    // entry, which would make clicks differ from expected.
    EXPECT_EQ(clicks[disabled], 0);
}
