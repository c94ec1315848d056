#pragma once

#include <string_view>

namespace duruzivoza::TextOrder {

// Two ways of ordering names. Both are strict orders meant for a stable sort:
// names that compare equal keep the order they came in.

// The order people sort file names in (as a file manager does): in the
// locale of the texts, case not deciding, runs of digits compared by their
// value ("installer 9.dmg" before "Installer 10.dmg").
bool finderLess(std::string_view left, std::string_view right);

// Plain text order: the code points of the canonically composed (NFC) texts,
// compared one by one, so upper-case letters come before lower-case ones and
// digits before letters. Names that are not valid UTF-8 compare by their bytes.
bool plainLess(std::string_view left, std::string_view right);

} // namespace duruzivoza::TextOrder
