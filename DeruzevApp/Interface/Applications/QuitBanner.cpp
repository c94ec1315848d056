#include "Interface/Applications/QuitBanner.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace deruzev {

QuitBanner::QuitBanner(int padding, std::vector<QAbstractButton*> buttons, QWidget* parent)
    : QWidget(parent), glyph_(new SymbolGlyph(QStringLiteral("exclamationmark.circle"), 16, Brand::attention())),
      sentence_(new TokenLabel({}, Brand::label())) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(12);
    row->addWidget(glyph_, 0, Qt::AlignVCenter);
    sentence_->setTextFormat(Qt::PlainText);
    sentence_->setFont(Typography::system(12));
    sentence_->setWordWrap(true);
    row->addWidget(sentence_, 1);
    row->addSpacing(12);
    for (auto* button : buttons) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

void QuitBanner::setContent(const QString& symbol, const QString& sentence) {
    glyph_->setName(symbol);
    sentence_->setText(sentence);
    setAccessibleName(sentence);
}

void QuitBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, Brand::attentionWash().current());
}

} // namespace deruzev

#include "moc_QuitBanner.cpp"
