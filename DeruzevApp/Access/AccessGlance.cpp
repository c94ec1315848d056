#include "Access/AccessGlance.h"

#include "Components.h"
#include "DesignTokens.h"
#include "TokenLabel.h"

#include <QVBoxLayout>

namespace deruzev {

QWidget* accessGlance(const QString& title, const std::optional<QString>& note, QWidget* content) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new TokenLabel(title, Brand::label());
    heading->setObjectName(QStringLiteral("glance.title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Typography::system(13, QFont::DemiBold));
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (note) {
        auto* line = new TokenLabel(*note, Brand::secondaryLabel());
        line->setObjectName(QStringLiteral("glance.note"));
        line->setTextFormat(Qt::PlainText);
        line->setFont(Typography::system(10));
        line->setWordWrap(true);
        column->addSpacing(2);
        column->addWidget(line);
    }
    column->addSpacing(10);
    column->addWidget(content);
    return section;
}

} // namespace deruzev
