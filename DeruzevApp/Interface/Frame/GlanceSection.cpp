#include "Interface/Frame/GlanceSection.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/TokenLabel.h"

#include <QVBoxLayout>

namespace deruzev {

GlanceSection::GlanceSection(QString title, std::optional<QString> note, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new MonoLabel(std::move(title), std::nullopt, Brand::secondaryLabel(), 1.4);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(2, 0, 0, 0);
    titleRow->setSpacing(2);
    titleRow->addWidget(heading, 0, Qt::AlignLeading);
    if (note) {
        auto* noteLabel = new TokenLabel(*note, Brand::secondaryLabel());
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setWordWrap(true);
        noteLabel->setFont(Typography::system(11));
        titleRow->addWidget(noteLabel);
    }
    column->addLayout(titleRow);
    column->addWidget(content);
}

} // namespace deruzev

#include "moc_GlanceSection.cpp"
