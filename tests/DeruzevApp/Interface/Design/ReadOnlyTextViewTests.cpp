#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/ReadOnlyTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

using namespace deruzev;
using namespace deruzev::test;

namespace {

void pressIn(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&target, &up);
}

} // namespace

TEST(ReadOnlyTextView, IsAFramelessFixedWidthLabelColouredAreaInsetEightByTen) {
    for (const QString& text : {QString(), QStringLiteral("report line\nsecond line")}) {
        ReadOnlyTextView view(text);
        view.resize(300, 200);
        view.show();
        settle();
        EXPECT_EQ(view.text(), text);
        EXPECT_TRUE(view.isReadOnly());
        EXPECT_TRUE(view.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        EXPECT_TRUE(view.textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        EXPECT_EQ(view.frameShape(), QFrame::NoFrame);
        EXPECT_EQ(view.viewport()->geometry().topLeft(), QPoint(8, 10));
        EXPECT_EQ(view.viewport()->geometry().right(),
                  view.width() - 1 - 8 -
                      (view.verticalScrollBar()->isVisible() ? view.verticalScrollBar()->width() : 0));
        EXPECT_EQ(view.cursorRect(QTextCursor(view.document())).left(), 0) << "the text begins at the inset";
        EXPECT_TRUE(QFontInfo(view.font()).fixedPitch());
        EXPECT_EQ(view.font(), Typography::monospaced(11));
        EXPECT_EQ(view.palette().color(QPalette::Text), Brand::label().current());
    }
}

TEST(ReadOnlyTextView, TheSameTextKeepsTheSelectionAndAnotherReplacesIt) {
    ReadOnlyTextView view(QStringLiteral("alpha beta gamma"));
    auto cursor = view.textCursor();
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    ASSERT_EQ(view.textCursor().selectedText(), "beta");
    view.setText(QStringLiteral("alpha beta gamma"));
    EXPECT_EQ(view.textCursor().selectedText(), "beta");
    view.setText(QStringLiteral("delta"));
    EXPECT_EQ(view.text(), "delta");
    EXPECT_FALSE(view.textCursor().hasSelection());
}

TEST(ReadOnlyTextView, TheParentShowsThrough) {
    QWidget parent;
    QPalette colours = parent.palette();
    colours.setColor(QPalette::Window, QColor(200, 10, 10));
    parent.setPalette(colours);
    parent.setAutoFillBackground(true);
    parent.resize(240, 160);
    auto* view = new ReadOnlyTextView(QStringLiteral("x"), &parent);
    view->setGeometry(parent.rect());
    parent.show();
    settle();
    const QImage grabbed = parent.grab().toImage();
    // Away from the one character: the inset corner and the empty area below.
    for (const QPoint at : {QPoint(2, 2), QPoint(120, 120), QPoint(230, 150)}) {
        EXPECT_EQ(grabbed.pixelColor(at * grabbed.devicePixelRatio()), QColor(200, 10, 10)) << at.x() << "," << at.y();
    }
}

TEST(ReadOnlyTextView, KeysAndPastingChangeNothingWhileSelectAllAndCopyWork) {
    const QString text = QStringLiteral("line one\nline two");
    ReadOnlyTextView view(text);
    view.show();
    view.setFocus();
    settle();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    pressIn(view, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    pressIn(view, Qt::Key_Backspace);
    pressIn(view, Qt::Key_Delete);
    pressIn(view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    pressIn(view, Qt::Key_V, Qt::ControlModifier);
    view.paste();
    view.cut();
    EXPECT_EQ(view.text(), text);

    pressIn(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.textCursor().selectedText(), QString(text).replace('\n', QChar::ParagraphSeparator));
    pressIn(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(view.text(), text);
}
