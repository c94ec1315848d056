#pragma once

#include <plist/plist.h>

#include <optional>
#include <string>

namespace duruzivoza::PropertyListText {

// The text of a string node, with its real length; nothing when the node is
// not a string or its text holds a NUL byte (a damaged or hostile file: the
// property list reader keeps such bytes, and a text cut at the first of them
// would not be what the file says).
std::optional<std::string> string(plist_t node);

// The text of a dictionary key node; nothing as for `string`. The reader's own
// key accessor stops the process on a key holding a NUL byte (which a binary
// property list can carry in UTF-16), so dictionaries are walked with this
// instead.
std::optional<std::string> key(plist_t keyNode);

} // namespace duruzivoza::PropertyListText
