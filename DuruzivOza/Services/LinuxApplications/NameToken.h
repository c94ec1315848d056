#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::NameToken {

// The letters and numbers of a text, lower-cased with the locale-independent
// case mapping: "Maker App 2" gives "makerapp2". A character (grapheme
// cluster) is kept when its first code point is Alphabetic or has a numeric
// type. Invalid UTF-8 is read with replacement characters, which are dropped.
std::string normalise(std::string_view text);

// True when normalise(name) begins with `token`, differs from it, and every
// character after the token is a number ("Maker 12" against "maker").
// `token` is used as given.
bool isVersioned(std::string_view name, std::string_view token);

// The text's grapheme clusters, each as UTF-8.
std::vector<std::string> characters(std::string_view text);

// The canonically composed (NFC) form of a text; names are compared and
// sorted in this form so that a composed and a decomposed name are equal.
std::string composed(std::string_view text);

} // namespace duruzivoza::NameToken
