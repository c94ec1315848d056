#include "Interface/Cleanup/TypedConfirmationField.h"

#include "Interface/Design/CleanupText.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace deruzev {

namespace {

// Return ends editing here and goes no further: a dialog around the field
// never takes it as a press of its default button.
class ConfirmationLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
        }
    }
};

} // namespace

TypedConfirmationField::TypedConfirmationField(const duruzivoza::RemovalPlan& plan, QString typed, QWidget* parent)
    : QWidget(parent), lockedCount_(plan.lockedCount()) {
    setObjectName("plan.confirm_word");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    prompt_ = CleanupText::label({}, CleanupText::caption(), Brand::secondaryLabel(), true, this);
    field_ = new ConfirmationLineEdit(this);
    field_->setObjectName("plan.confirm_word.field");
    field_->setFixedWidth(160);
    field_->setPlaceholderText(localizedText("plan.confirm_word"));
    field_->setText(typed);
    layout->addWidget(prompt_);
    layout->addWidget(field_, 0, Qt::AlignLeading);
    connect(field_, &QLineEdit::textEdited, this, &TypedConfirmationField::typedChanged);
    refresh();
}

void TypedConfirmationField::setPlan(const duruzivoza::RemovalPlan& plan) {
    lockedCount_ = plan.lockedCount();
    refresh();
}

void TypedConfirmationField::setTyped(const QString& typed) {
    if (field_->text() != typed) {
        const QSignalBlocker quiet(field_);
        field_->setText(typed);
    }
}

QString TypedConfirmationField::typed() const { return field_->text(); }

void TypedConfirmationField::refresh() {
    const auto locked = lockedCount_;
    const QString prompt = qtText(duruzivoza::L("plan.confirm_word.prompt.locked", static_cast<long long>(locked),
                                                duruzivoza::L("plan.confirm_word")));
    prompt_->setText(prompt);
    field_->setAccessibleName(prompt);
    setVisible(locked > 0);
}

} // namespace deruzev

#include "moc_TypedConfirmationField.cpp"
