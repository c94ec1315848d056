#include "Interface/Shell/AboutPanel.h"

#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QMessageBox>

namespace deruzev::AboutPanel {

QString text(const AppVersion& version) {
    QString text =
        QStringLiteral("Deruzev\n%1 (%2)\n")
            .arg(QString::fromStdString(version.shortVersionText()), QString::fromStdString(version.buildNumberText()));
    // The package's own name and version, as the package manager shows them.
    if (const auto package = version.packageVersion()) {
        text += QStringLiteral("deruzev %1\n").arg(QString::fromStdString(*package));
    }
    return text + QStringLiteral("\n") + localizedText("about.tagline");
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
