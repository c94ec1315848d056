#pragma once

#include <QCheckBox>
#include <functional>

namespace deruzev {

// How much of a group's selectable items is selected. A group with no
// selectable item counts as `none`.
enum class GroupSelection { none, partial, all };

// The three-state checkbox of a group card's header. It holds no selection
// of its own: the owner hands it the state to show and decides what a
// request to select (true) or deselect (false) the group means. A press
// never lands on the mixed state: it asks to select unless everything is
// selected, and shows the requested state at once; the owner's next update
// shows the state as it then is.
class GroupCheckbox : public QCheckBox {
    Q_OBJECT

public:
    using OnChange = std::function<void(bool select)>;

    explicit GroupCheckbox(QWidget* parent = nullptr);

    // Called on every re-render of the owner.
    void setSelection(GroupSelection selection, const QString& accessibleLabel, OnChange onChange);
    GroupSelection selection() const { return selection_; }

    static Qt::CheckState stateOf(GroupSelection selection);

protected:
    void nextCheckState() override;

private:
    GroupSelection selection_ = GroupSelection::none;
    OnChange onChange_;
};

} // namespace deruzev
