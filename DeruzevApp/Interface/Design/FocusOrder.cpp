#include "Interface/Design/FocusOrder.h"

#include <algorithm>
#include <map>

namespace deruzev::FocusOrder {

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr;
}

} // namespace

void follow(QWidget* owner, const std::vector<QWidget*>& parts) {
    if (owner == nullptr) {
        return;
    }
    // Each part's controls, in the order the chain holds them now.
    std::map<const QWidget*, std::vector<QWidget*>> byPart;
    QWidget* start = owner->window();
    QWidget* widget = start;
    do {
        if (takesTab(widget)) {
            for (QWidget* part : parts) {
                if (part != nullptr && (part == widget || part->isAncestorOf(widget))) {
                    byPart[part].push_back(widget);
                    break;
                }
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != start);

    std::vector<QWidget*> order;
    for (QWidget* part : parts) {
        if (const auto found = byPart.find(part); found != byPart.end()) {
            order.insert(order.end(), found->second.begin(), found->second.end());
        }
    }
    if (order.empty()) {
        return;
    }
    // The owner takes no focus itself; for the moment of the move it is the
    // anchor the first control goes after.
    const Qt::FocusPolicy policy = owner->focusPolicy();
    const bool anchors = takesTab(owner);
    if (!anchors) {
        owner->setFocusPolicy(Qt::TabFocus);
    }
    QWidget* previous = owner;
    for (QWidget* control : order) {
        if (control != owner) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    if (!anchors) {
        owner->setFocusPolicy(policy);
    }
}

std::vector<QWidget*> reached(QWidget* root) {
    std::vector<QWidget*> found;
    if (root == nullptr) {
        return found;
    }
    QWidget* start = root->window();
    QWidget* widget = start;
    do {
        if (takesTab(widget) && (widget == root || root->isAncestorOf(widget))) {
            found.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != start);
    return found;
}

} // namespace deruzev::FocusOrder
