#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza::ByteCountText {

// A byte count for display in the file style: decimal units (1 KB = 1000
// bytes), in the current locale. Every size shown anywhere goes through here.
//   0 -> "Zero KB", 1 -> "1 byte", 532 -> "532 bytes", 1 200 000 -> "1.2 MB",
//   15 300 000 000 -> "15.3 GB".
// Kilobytes show no fraction, megabytes one digit, larger units two; trailing
// zeros are dropped and a value that rounds up to 1000 moves to the next unit.
std::string file(std::int64_t bytes);

// The same with numeric wording only: zero is "0 bytes", not "Zero KB".
std::string numericFile(std::int64_t bytes);

// The same in a given ICU locale (the unit words still come from the string
// tables of the language in use).
std::string file(std::int64_t bytes, const std::string& localeIdentifier);

// How a count of zero is written: "Zero KB" (words) or "0 KB" (digits, for
// figures that stand beside other numbers).
enum class Zero { words, digits };

// The file style with zero written as chosen; every other count as file().
std::string file(std::int64_t bytes, Zero zero);
std::string file(std::int64_t bytes, Zero zero, const std::string& localeIdentifier);

// The file style without the per-unit precision: at least three significant
// digits in every unit, fraction digits only as needed, zero in digits (for
// short figures such as the sidebar's badges):
//   0 -> "0 bytes", 1 234 -> "1.23 KB", 12 345 678 -> "12.3 MB",
//   123 456 789 -> "123 MB", 1 500 000 000 -> "1.5 GB".
std::string nonAdaptiveFile(std::int64_t bytes);
std::string nonAdaptiveFile(std::int64_t bytes, const std::string& localeIdentifier);

// A byte count split for display: the number and the unit apart, so a figure
// can set them in different sizes. The file style with zero in digits:
//   0 -> ("0", "bytes"), 1 500 000 000 -> ("1.5", "GB"), 532 -> ("532", "bytes").
// Both texts follow the current locale; put back together they read as the
// numeric file style.
struct ByteParts {
    std::string count;
    std::string unit;

    bool operator==(const ByteParts&) const = default;
};

ByteParts parts(std::int64_t bytes);
ByteParts parts(std::int64_t bytes, const std::string& localeIdentifier);

// A memory size: binary units (1 KB = 1024 bytes, 1 GB = 1024^3), the same
// unit words and precision as the file style, zero in digits:
//   0 -> "0 KB", 17 179 869 184 -> "16 GB", 1 610 612 736 -> "1.5 GB".
std::string memory(std::int64_t bytes);
std::string memory(std::int64_t bytes, const std::string& localeIdentifier);

} // namespace duruzivoza::ByteCountText
