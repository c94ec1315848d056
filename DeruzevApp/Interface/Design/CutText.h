#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextOption>

class QWidget;

namespace deruzev {

// `text` wrapped to `width` in at most `maxLines` lines, the last one holding
// the rest of the text cut at its end.
QStringList linesCutAtEnd(const QString& text, const QFont& font, double width, int maxLines,
                          QTextOption::WrapMode wrap = QTextOption::WordWrap);

// One line of text that fits its width: cut at its end with an ellipsis when
// it is wider. A widget that draws cut text keeps the whole of it as its
// tooltip (unless the widget has a tooltip of its own), and drops that tooltip
// again once everything fits. A widget drawing one text asks `line`; one
// drawing several wraps its paint in `begin` and `end` and asks `fitted` for
// each, so the tooltip holds what its last paint cut.
namespace CutText {

QString line(QWidget* widget, const QString& text, const QFont& font, double width);
void begin(QWidget* widget);
QString fitted(QWidget* widget, const QString& text, const QFont& font, double width);
// Notes a text the widget shortened or left out by a rule of its own.
void note(QWidget* widget, const QString& wholeText);
void end(QWidget* widget);
// Whether the widget's last paint cut any of its text, and the whole texts it cut.
bool isCut(const QWidget* widget);
QStringList wholeTexts(const QWidget* widget);

} // namespace CutText

} // namespace deruzev
