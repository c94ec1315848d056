#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QLabel>

namespace deruzev {

// A label whose text colour is a design token, resolved each time it is
// painted (so it follows a change of look without being told). A one-line
// label given less than its text's width cuts the text at its end with an
// ellipsis and shows the whole text as its tooltip; layouts may shrink it to a
// few letters rather than push its neighbours out. Its paragraph runs in the
// label's layout direction, not in that of the text's first letter.
class TokenLabel : public QLabel {
    Q_OBJECT

public:
    TokenLabel(QString text, AppearanceColor colour, QWidget* parent = nullptr);

    const AppearanceColor& colour() const { return colour_; }
    void setColour(AppearanceColor colour);

    // The text as the label shows it in its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool cutsToOneLine() const;

    AppearanceColor colour_;
};

} // namespace deruzev
