#pragma once

#include <QFont>
#include <QLocale>
#include <QString>

namespace deruzev {

// Fonts of the design. Sizes are points, and a point is a logical pixel.
namespace Typography {

QFont system(double points, QFont::Weight weight = QFont::Normal);
QFont monospaced(double points, QFont::Weight weight = QFont::Normal);
// Upper case by the rules of the text's language (Turkish i becomes İ).
QString upperCased(const QString& text, const QLocale& locale);
// Whether the text holds letters of a script that joins them (Arabic,
// Syriac, N'Ko, Mongolian…): spacing letters apart would break their joins.
bool joinsLetters(const QString& text);
// `font` with `tracking` points between letters for `text`; none in a text
// whose letters join.
QFont tracked(QFont font, double tracking, const QString& text);

} // namespace Typography

} // namespace deruzev
