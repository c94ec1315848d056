#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QString>
#include <QWidget>

namespace deruzev {

// One symbol of the symbol table in a token colour, at a fixed size; it can
// be turned about its centre (a disclosure chevron). A "forward" symbol
// points to the trailing side: mirrored in a right-to-left layout.
class SymbolGlyph : public QWidget {
    Q_OBJECT

public:
    SymbolGlyph(QString name, double size, AppearanceColor colour, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double size_;
    AppearanceColor colour_;
};

// Outside text (a title, a reason, a failure detail) as a tooltip: escaped, so
// that it always shows as the text it is.
QString plainToolTip(const QString& text);

} // namespace deruzev
