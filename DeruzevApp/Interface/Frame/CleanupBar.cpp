#include "Interface/Frame/CleanupBar.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace deruzev {

using duruzivoza::L;

CleanupBar::CleanupBar(SelectionCount selection, CleanupPromise promise, Verb verb, bool isEnabled,
                       std::function<void()> action, QWidget* parent)
    : QWidget(parent), count_(new TokenLabel(QString(), Brand::secondaryLabel())),
      button_(new CapsuleButton(QString(), CapsuleStyle::primary)), action_(std::move(action)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);
    count_->setFont(Typography::system(13));
    row->addWidget(count_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            action_();
        }
    });
    setState(selection, std::move(promise), verb, isEnabled);
}

void CleanupBar::setState(SelectionCount selection, CleanupPromise promise, Verb verb, bool isEnabled) {
    count_->setText(qtText(
        L("ui.selected_count", static_cast<long long>(selection.selected), static_cast<long long>(selection.listed))));
    button_->setText(buttonText(promise, verb));
    const QSize natural = button_->sizeHint();
    button_->setFixedSize(std::max(natural.width(), minimumButtonWidth), natural.height());
    button_->setEnabled(isButtonEnabled(promise, verb, isEnabled));
}

QString CleanupBar::buttonText(const CleanupPromise& promise, Verb verb) {
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    if (verb == Verb::quitAndUninstall) {
        return text(L("uninstall.action.quit_first"));
    }
    if (verb == Verb::endAndUninstall) {
        return text(L("uninstall.action.end_first"));
    }
    if (std::holds_alternative<CleanupPromise::NothingSelected>(promise.value)) {
        return text(L("ui.no_selection"));
    }
    if (std::holds_alternative<CleanupPromise::NothingExecutable>(promise.value)) {
        return text(L("ui.unavailable_here"));
    }
    if (verb == Verb::uninstall) {
        return text(L("uninstall.action"));
    }
    if (const auto* split = std::get_if<CleanupPromise::Split>(&promise.value)) {
        return text(L("ui.clean_bytes.split", formatted(split->here), formatted(split->elsewhere)));
    }
    if (const auto* elsewhere = std::get_if<CleanupPromise::Elsewhere>(&promise.value)) {
        return text(L("ui.clean_bytes.elsewhere", formatted(elsewhere->total)));
    }
    return text(L("ui.clean_bytes", formatted(std::get<CleanupPromise::Here>(promise.value).total)));
}

bool CleanupBar::isButtonEnabled(const CleanupPromise& promise, Verb verb, bool isEnabled) {
    if (!isEnabled) {
        return false;
    }
    if (verb == Verb::quitAndUninstall || verb == Verb::endAndUninstall) {
        return true;
    }
    return !std::holds_alternative<CleanupPromise::NothingSelected>(promise.value) &&
           !std::holds_alternative<CleanupPromise::NothingExecutable>(promise.value);
}

QString CleanupBar::countText() const { return count_->text(); }

void CleanupBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar's surface, with a hairline along its top edge.
    painter.fillRect(rect(), Brand::cardFill().current());
    painter.fillRect(QRectF(0, 0, width(), 1), Brand::cardStroke().current());
}

} // namespace deruzev

#include "moc_CleanupBar.cpp"
