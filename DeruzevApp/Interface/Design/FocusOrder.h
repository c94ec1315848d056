#pragma once

#include <QWidget>
#include <vector>

namespace deruzev {

// The order Tab walks: a widget made after its neighbours on screen (a card
// that arrived with a scan, a header made again) joins the end of its window's
// focus chain, so Tab would reach it after everything made before it. A view
// that adds parts as it goes puts their controls back in the order they are
// drawn in.
namespace FocusOrder {

// Puts the focusable controls of `parts` (each part and every control inside
// it, a part's own order kept) one part after another, right after `owner`'s
// place in the focus chain. Absent parts are passed over.
void follow(QWidget* owner, const std::vector<QWidget*>& parts);

// The controls Tab reaches inside `root`, in the order it reaches them.
std::vector<QWidget*> reached(QWidget* root);

} // namespace FocusOrder

} // namespace deruzev
