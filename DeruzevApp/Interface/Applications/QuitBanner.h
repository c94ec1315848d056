#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QAbstractButton;

namespace deruzev {

class SymbolGlyph;

// The banner of a running application or a failed quit: a symbol in the
// attention colour, a sentence free to wrap, and the buttons handed in, on
// the attention wash in a rounded rectangle (radius 12).
class QuitBanner : public QWidget {
    Q_OBJECT

public:
    QuitBanner(int padding, std::vector<QAbstractButton*> buttons, QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& sentence);

    SymbolGlyph* glyph() const { return glyph_; }
    QLabel* sentence() const { return sentence_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolGlyph* glyph_;
    QLabel* sentence_;
};

} // namespace deruzev
