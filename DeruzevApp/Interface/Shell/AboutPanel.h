#pragma once

#include "Interface/Shell/AppVersion.h"

#include <QString>

class QMessageBox;

namespace deruzev {

// The About panel: the name, the versions ("?" for one that is missing), the
// package version (see AppVersion::packageVersion) and the tagline, looked up
// anew at each opening.
namespace AboutPanel {

QString text(const AppVersion& version);
// Shows the panel without waiting for it; it deletes itself when closed.
QMessageBox* present(const AppVersion& version = AppVersion::current());

} // namespace AboutPanel
} // namespace deruzev
