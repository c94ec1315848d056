/*
 * Fills the about text from the version and shows it in a box that does not block the caller. The
 * box deletes itself once closed, so the returned pointer must not be used after that.
 */
#include "Shell/AboutPanel.h"

#include "Support/Localization.h"

#include <QMessageBox>

namespace deruzev::AboutPanel {

QString text(const AppVersion& version) {
    return QStringLiteral("Deruzev\n%1 (%2)\n\n%3")
        .arg(QString::fromStdString(version.shortVersionText()), QString::fromStdString(version.buildNumberText()),
             QString::fromStdString(duruzivoza::L("about.tagline")));
}

QMessageBox* present(const AppVersion& version) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Deruzev"), text(version), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

} // namespace deruzev::AboutPanel
