#pragma once

#include <QString>
#include <set>

class QMenu;
class QMenuBar;

namespace deruzev {

// Keyboard mnemonics for the menus, chosen from the texts of whatever
// language is shown: Alt and the underlined character opens a menu of the
// bar, the character alone picks an item of an open menu.
namespace Mnemonics {

// `text` (as written, without marks) with "&" before the first character no
// other text of its group has taken (the first letter of a word preferred),
// any "&" of its own doubled. Only characters typed directly on a keyboard
// count (letters and digits, not those written through an input method, such
// as Chinese characters or kana), and none of a script that joins its letters
// (Arabic and the like: the mark would break the word apart); a text with
// none free gets no mnemonic. The character taken is added to `taken`, in
// lower case.
QString assign(const QString& text, std::set<QString>& taken);

// The mnemonics of the bar's menus, and those of each menu's items.
void assign(QMenuBar& bar);
void assign(QMenu& menu);

// The text as shown, without its mnemonic mark.
QString shown(const QString& text);

} // namespace Mnemonics
} // namespace deruzev
