#pragma once

#include <QString>
#include <functional>

namespace deruzev {

// `text` with as much of both ends as `fits` accepts around one ellipsis.
// The cut falls between user-perceived characters, so a surrogate pair, an
// emoji sequence or a letter with its marks is never split. A text wrapped in
// a first-strong isolate keeps its closing mark when the cut takes it. A text
// that fits is returned as it is; when nothing of it fits, the ellipsis alone.
QString cutInTheMiddle(const QString& text, const std::function<bool(const QString&)>& fits);

} // namespace deruzev
