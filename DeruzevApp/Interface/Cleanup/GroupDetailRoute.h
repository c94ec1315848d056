#pragma once

#include "Store/Cleanup/GroupReference.h"

#include <QObject>
#include <functional>
#include <optional>

class QWidget;

namespace deruzev {

// How the group cards of a tab with a side detail take part in it: which
// group the detail shows, and a request to show a group (or to close the
// detail when that group is the one shown). Only the cleanup tab installs
// one; everywhere else a card finds none and opens in place.
class GroupDetailRoute : public QObject {
    Q_OBJECT

public:
    using Toggle = std::function<void(const GroupReference&)>;

    explicit GroupDetailRoute(Toggle toggle, QObject* parent = nullptr);

    const std::optional<GroupReference>& shown() const { return shown_; }
    void setShown(std::optional<GroupReference> shown);
    void toggle(const GroupReference& reference) const;

    // What the detail shows after a toggle of `reference`: nothing when it
    // was the one shown, else `reference`.
    static std::optional<GroupReference> toggled(const std::optional<GroupReference>& shown,
                                                 const GroupReference& reference);

    // Hands the route to `widget` and everything inside it.
    static void install(QWidget* widget, GroupDetailRoute* route);
    // The route of the nearest ancestor (or the widget itself) that has one.
    static GroupDetailRoute* of(const QWidget* widget);

signals:
    void shownChanged();

private:
    Toggle toggle_;
    std::optional<GroupReference> shown_;
};

} // namespace deruzev
