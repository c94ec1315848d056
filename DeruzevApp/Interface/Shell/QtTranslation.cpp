#include "Interface/Shell/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace deruzev {

QtTranslation::QtTranslation(const QLocale& locale, const QString& folder) {
    // The locale's languages, most specific first ("zh_Hans_CN", "zh_CN",
    // "zh"): the first file that exists is taken.
    if (translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        installed_ = QCoreApplication::installTranslator(&translator_);
    }
}

QtTranslation::~QtTranslation() {
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
    }
}

QString QtTranslation::installedFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

} // namespace deruzev
