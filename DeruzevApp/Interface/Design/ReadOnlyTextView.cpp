#include "Interface/Design/ReadOnlyTextView.h"

#include "Interface/Design/Appearance.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"

#include <QEvent>

namespace deruzev {

ReadOnlyTextView::ReadOnlyTextView(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    // Nothing of its own is painted: the parent shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    // The design's fixed-width font at 11 design points.
    setFont(Typography::monospaced(11));
    document()->setDocumentMargin(0);
    // The inset: 8 at each side, 10 above and below, left unpainted.
    setViewportMargins(insetX, insetY, insetX, insetY);
    applyColours();
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { applyColours(); });
    setText(text);
}

void ReadOnlyTextView::setText(const QString& text) {
    if (toPlainText() == text) {
        return;
    }
    setPlainText(text);
}

void ReadOnlyTextView::applyColours() {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, Brand::label().current());
    setPalette(colours);
}

void ReadOnlyTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Keep the transparent base whatever the style hands down.
        if (palette().color(QPalette::Base) != QColor(Qt::transparent)) {
            applyColours();
        }
    }
    QPlainTextEdit::changeEvent(event);
}

} // namespace deruzev

#include "moc_ReadOnlyTextView.cpp"
