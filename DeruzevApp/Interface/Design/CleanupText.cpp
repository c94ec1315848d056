#include "Interface/Design/CleanupText.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"

#include <QSizePolicy>

namespace deruzev::CleanupText {

QFont title2() { return Typography::system(17, QFont::DemiBold); }
QFont callout() { return Typography::system(12); }
QFont caption() { return Typography::system(10); }
QFont caption2() { return Typography::system(10); }
QFont monospacedCaption() { return Typography::monospaced(10); }

QLabel* label(const QString& text, const QFont& font, const AppearanceColor& colour, bool wraps, QWidget* parent) {
    auto* shown = new TokenLabel(text, colour, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    shown->setWordWrap(wraps);
    shown->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // setWordWrap() has made the height follow the width; a size policy set
    // after it would undo that.
    return shown;
}

} // namespace deruzev::CleanupText
