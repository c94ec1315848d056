#pragma once

#include "Removal/RemovalPlan.h"

#include <QWidget>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace deruzev {

// Asks for the confirmation word when the plan holds locked entries: the
// prompt (with the number of locked entries and the word) over a field
// 160 points wide. The text typed belongs to the caller, who judges it with
// the plan's isConfirmable(); Return in the field ends editing and nothing
// more. Without locked entries it shows nothing.
class TypedConfirmationField : public QWidget {
    Q_OBJECT

public:
    explicit TypedConfirmationField(const duruzivoza::RemovalPlan& plan, QString typed = {}, QWidget* parent = nullptr);

    void setPlan(const duruzivoza::RemovalPlan& plan);
    // Sets the text shown (the caller's), without announcing it.
    void setTyped(const QString& typed);
    QString typed() const;

    QLabel* prompt() const { return prompt_; }
    QLineEdit* field() const { return field_; }

signals:
    void typedChanged(const QString& typed);

private:
    void refresh();

    std::int64_t lockedCount_ = 0;
    QLabel* prompt_;
    QLineEdit* field_;
};

} // namespace deruzev
