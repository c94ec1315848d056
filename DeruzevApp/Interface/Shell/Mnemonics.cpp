#include "Interface/Shell/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace deruzev::Mnemonics {
namespace {

bool typedDirectly(QChar c) {
    if (!c.isLetterOrNumber()) {
        return false;
    }
    switch (c.script()) {
    // Scripts that join letters: the underline splits the word where it
    // stands and the letters around it lose their joined forms.
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
        return false;
    default:
        return true;
    }
}

} // namespace

QString shown(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == QLatin1Char('&') && index + 1 < text.size()) {
            ++index; // "&&" is one "&"; "&x" is "x"
        }
        result += text[index];
    }
    return result;
}

QString assign(const QString& text, std::set<QString>& taken) {
    // The text as written (a "&" in it is a character like any other).
    const QString& plain = text;
    auto isFree = [&](qsizetype index) {
        return typedDirectly(plain[index]) && !taken.contains(plain[index].toLower());
    };
    qsizetype chosen = -1;
    // A word's first letter first, then any.
    for (qsizetype index = 0; index < plain.size() && chosen < 0; ++index) {
        const bool startsWord = index == 0 || !plain[index - 1].isLetterOrNumber();
        if (startsWord && isFree(index)) {
            chosen = index;
        }
    }
    for (qsizetype index = 0; index < plain.size() && chosen < 0; ++index) {
        if (isFree(index)) {
            chosen = index;
        }
    }
    QString marked;
    marked.reserve(plain.size() + 2);
    for (qsizetype index = 0; index < plain.size(); ++index) {
        if (index == chosen) {
            marked += QLatin1Char('&');
        }
        if (plain[index] == QLatin1Char('&')) {
            marked += QLatin1Char('&');
        }
        marked += plain[index];
    }
    if (chosen >= 0) {
        taken.insert(plain[chosen].toLower());
    }
    return marked;
}

void assign(QMenu& menu) {
    std::set<QString> taken;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && !action->text().isEmpty()) {
            action->setText(assign(action->text(), taken));
        }
    }
}

void assign(QMenuBar& bar) {
    std::set<QString> taken;
    for (QAction* action : bar.actions()) {
        if (QMenu* menu = action->menu()) {
            menu->setTitle(assign(menu->title(), taken));
            assign(*menu);
        }
    }
}

} // namespace deruzev::Mnemonics
