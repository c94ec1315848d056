#include "Interface/Design/Typography.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace deruzev {

namespace {

double logicalDpi() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && QGuiApplication::primaryScreen()) {
        return QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    }
    return 96.0;
}

QFont sized(QFont font, double points, QFont::Weight weight) {
    // A design point is a logical pixel.
    font.setPointSizeF(points * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

} // namespace

namespace Typography {

QFont system(double points, QFont::Weight weight) {
    return sized(QFont(QStringLiteral("DejaVu Sans")), points, weight);
}

QFont monospaced(double points, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    return sized(font, points, weight);
}

QString upperCased(const QString& text, const QLocale& locale) { return locale.toUpper(text); }

bool joinsLetters(const QString& text) {
    for (const QChar character : text) {
        switch (character.joiningType()) {
        case QChar::Joining_Dual:
        case QChar::Joining_Right:
        case QChar::Joining_Left:
        case QChar::Joining_Causing:
            return true;
        default:
            break;
        }
    }
    return false;
}

QFont tracked(QFont font, double tracking, const QString& text) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, joinsLetters(text) ? 0.0 : tracking);
    return font;
}

} // namespace Typography

} // namespace deruzev
