#include "Interface/Frame/QuitPromptHint.h"

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>

namespace deruzev {

QuitPromptHint::QuitPromptHint(QWidget* parent) : QuitPromptHint(&duruzivoza::QuitPromptButtons::system, parent) {}

QuitPromptHint::QuitPromptHint(const Reader& read, QWidget* parent) : QWidget(parent) {
    setObjectName("quit.prompt.hint");
    if (read) {
        buttons_ = read();
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // As tall as the hint's letters.
    auto* icon = new SymbolGlyph(QStringLiteral("info.circle"), 14, Brand::secondaryLabel(), this);
    row->addWidget(icon, 0, Qt::AlignTop);
    label_ = new TokenLabel(text(), Brand::secondaryLabel(), this);
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
}

QString QuitPromptHint::text() const { return textFor(buttons_); }

QString QuitPromptHint::textFor(const std::optional<duruzivoza::QuitPromptButtons>& buttons) {
    if (!buttons) {
        return localizedText("permission.quit_prompt.generic");
    }
    return qtText(duruzivoza::L("permission.quit_prompt", buttons->reopen, buttons->later));
}

} // namespace deruzev

#include "moc_QuitPromptHint.cpp"
