#include "Interface/Cleanup/GroupCheckbox.h"

namespace deruzev {

GroupCheckbox::GroupCheckbox(QWidget* parent) : QCheckBox(parent) {
    setTristate(true);
    setText(QString());
    setFocusPolicy(Qt::StrongFocus);
}

Qt::CheckState GroupCheckbox::stateOf(GroupSelection selection) {
    switch (selection) {
    case GroupSelection::none:
        return Qt::Unchecked;
    case GroupSelection::partial:
        return Qt::PartiallyChecked;
    case GroupSelection::all:
        return Qt::Checked;
    }
    return Qt::Unchecked;
}

void GroupCheckbox::setSelection(GroupSelection selection, const QString& accessibleLabel, OnChange onChange) {
    selection_ = selection;
    onChange_ = std::move(onChange);
    setCheckState(stateOf(selection));
    setAccessibleName(accessibleLabel);
}

void GroupCheckbox::nextCheckState() {
    const bool select = selection_ != GroupSelection::all;
    // The requested state shows at once; an update the request causes (or
    // the owner's next one) replaces it with the state as it then is.
    setCheckState(select ? Qt::Checked : Qt::Unchecked);
    if (onChange_) {
        // A copy: the owner may hand over a new callback while this one runs.
        const OnChange onChange = onChange_;
        onChange(select);
    }
}

} // namespace deruzev

#include "moc_GroupCheckbox.cpp"
