#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace deruzev {

// Qt's own texts (the standard dialogs' labels and buttons: a folder
// picker's "Look in", "Cancel") in the interface language: the toolkit's
// translation "qtbase_<language>.qm" from `folder` (Qt's translations folder
// unless told), installed into the application while this object lives.
// A language Qt has no translation for keeps Qt's English texts.
class QtTranslation {
public:
    explicit QtTranslation(const QLocale& locale, const QString& folder = installedFolder());
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // Whether a translation was found and installed.
    bool isInstalled() const { return installed_; }
    // The file installed; empty when none.
    QString file() const { return translator_.filePath(); }

    // Qt's translations folder (the Debian package qt6-translations-l10n fills it).
    static QString installedFolder();

private:
    QTranslator translator_;
    bool installed_ = false;
};

} // namespace deruzev
