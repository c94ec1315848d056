#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace deruzev {

// A titled section of the access page: the title as a headline, the note
// below it in the caption size (none when absent), then the content, all
// leading-aligned, 10 points between the heading and the content. The
// widget owns `content`.
QWidget* accessGlance(const QString& title, const std::optional<QString>& note, QWidget* content);

} // namespace deruzev
