#pragma once

namespace deruzev {

// The spacing tokens: the steps that gaps, paddings and insets of the screens'
// layouts are taken from, in points (logical pixels). A measure that is not a
// space between things (a symbol's side, a row's height, a column's width)
// stays a named value of its own where it is used.
namespace Spacing {

// Between a symbol and its words, chips and capsules side by side.
inline constexpr double extraSmall = 6;
// Between the lines of one block; a list's inset.
inline constexpr double small = 8;
// Between the entries of a list or the parts of a row.
inline constexpr double medium = 10;
// Between cards and sections; a row's or a callout's padding.
inline constexpr double large = 12;
// A card's or a panel's padding.
inline constexpr double extraLarge = 16;

} // namespace Spacing

} // namespace deruzev
