#pragma once

#include "Store/Shell/AppTab.h"

#include <optional>
#include <string>

namespace deruzev {

class CleanerStore;
class InstalledApplicationIndex;

// The short texts beside the sidebar's entries, computed afresh from what the
// models already hold (nothing is scanned, read or stored).
namespace TabCaption {

// The badge of a tab row; nothing when the row shows none.
//   overview: the displayed volume's free bytes, once read (0 included);
//   cleanup: the live estimate of all the tab's modules as soon as one is
//     ready (none below one byte), else the last scan's found bytes, else none;
//   applications: the number of installed applications, once read;
//   the other tabs: none.
std::optional<std::string> badge(AppTab tab, const CleanerStore& store, const InstalledApplicationIndex& index);

// The Access row's badge: the unreadable file count while the access report
// has obstacles.
std::optional<std::string> accessBadge(const CleanerStore& store);

// What the access report says in a few words: none during the very first
// scan, "no scan yet" before any, then empty or the unreadable file count.
std::optional<std::string> accessText(const CleanerStore& store);

// What a tab row's badge counts, in a few words (the badge's tooltip): free
// space, space found to clean up, installed applications; none for the tabs
// without a badge.
std::optional<std::string> badgeMeaning(AppTab tab);
// The same for the Access row's badge: files the scan could not read.
std::string accessBadgeMeaning();

// A badge's byte figure: the file style, three significant digits, zero in digits.
std::string bytes(std::int64_t count);
// A badge's count: the digits of the interface's locale (those of its byte
// figures and of every other number), without grouping.
std::string count(std::int64_t value);
std::string count(std::int64_t value, const std::string& localeIdentifier);

} // namespace TabCaption
} // namespace deruzev
