#include "Interface/Design/CutText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>

namespace deruzev {

QStringList linesCutAtEnd(const QString& text, const QFont& font, double width, int maxLines,
                          QTextOption::WrapMode wrap) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

namespace {
constexpr const char* cutTextsProperty = "deruzevCutTexts";
constexpr const char* cutPaintProperty = "deruzevCutPaint";
constexpr const char* cutTipProperty = "deruzevCutTip";
} // namespace

QString CutText::line(QWidget* widget, const QString& text, const QFont& font, double width) {
    begin(widget);
    QString shown = fitted(widget, text, font, width);
    end(widget);
    return shown;
}

void CutText::begin(QWidget* widget) {
    if (widget != nullptr) {
        widget->setProperty(cutPaintProperty, QStringList());
    }
}

QString CutText::fitted(QWidget* widget, const QString& text, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    // Half a point of slack: a text measured as wide as its room fits.
    if (metrics.horizontalAdvance(text) <= width + 0.5) {
        return text;
    }
    note(widget, text);
    return metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width) + 0.5);
}

void CutText::note(QWidget* widget, const QString& wholeText) {
    if (widget != nullptr) {
        QStringList texts = widget->property(cutPaintProperty).toStringList();
        if (!texts.contains(wholeText)) {
            widget->setProperty(cutPaintProperty, texts << wholeText);
        }
    }
}

void CutText::end(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    const QStringList texts = widget->property(cutPaintProperty).toStringList();
    widget->setProperty(cutTextsProperty, texts);
    const QString ownTip = widget->property(cutTipProperty).toString();
    if (!widget->toolTip().isEmpty() && widget->toolTip() != ownTip) {
        return; // the widget's own tooltip stays
    }
    const QString tip = texts.join(QLatin1Char('\n'));
    widget->setProperty(cutTipProperty, tip);
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
}

bool CutText::isCut(const QWidget* widget) { return !wholeTexts(widget).isEmpty(); }

QStringList CutText::wholeTexts(const QWidget* widget) {
    return widget != nullptr ? widget->property(cutTextsProperty).toStringList() : QStringList();
}

} // namespace deruzev
