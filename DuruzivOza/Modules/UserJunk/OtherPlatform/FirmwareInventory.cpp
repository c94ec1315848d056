/*
 * Lists firmware files and reads device and version out of their names alone. images() filters one
 * folder by extension, sorts the files and passes each stem to parse(), which cuts it at
 * underscores, takes the device from the first piece and looks for a version in the rest. A name
 * that does not fit still yields a record, with those fields absent.
 */
#include "Modules/UserJunk/OtherPlatform/FirmwareInventory.h"

#include "Services/AITools/FolderListing.h"
#include "Support/AsciiText.h"
#include "Support/TextOrder.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// Empty pieces are dropped, so "a__b" gives "a" and "b". The loop ends because start becomes size
// + 1 after the last piece. The views point into `name` and are valid only as long as its text.
std::vector<std::string_view> pieces(std::string_view name) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('_', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (end > start) {
            found.push_back(name.substr(start, end - start));
        }
        start = end + 1;
    }
    return found;
}

// The leading run of letters (Unicode general category L).
std::string_view leadingLetters(std::string_view text) {
    // The offset advances only once a character is accepted, so the cut falls on a whole UTF-8
    // character. "iPhone14,7" stops at the "1" with offset 6 and gives "iPhone".
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        std::int32_t next = offset;
        UChar32 character = 0;
        U8_NEXT(text.data(), next, length, character);
        if (character < 0 || !u_isalpha(character)) {
            break;
        }
        offset = next;
    }
    return text.substr(0, static_cast<std::size_t>(offset));
}

// Only full stops and characters with a Unicode numeric type, at least one full stop.
bool isVersion(std::string_view text) {
    // This keeps a plain number such as "17" from passing as a version.
    if (text.find('.') == std::string_view::npos) {
        return false;
    }
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 character = 0;
        U8_NEXT(text.data(), offset, length, character);
        // U8_NEXT reports ill-formed UTF-8 as a negative value, which disqualifies the whole
        // piece.
        if (character < 0) {
            return false;
        }
        if (character != '.' && u_getIntPropertyValue(character, UCHAR_NUMERIC_TYPE) == U_NT_NONE) {
            return false;
        }
    }
    return true;
}

} // namespace

FirmwareInventory::FirmwareInventory(fs::path homeDirectory) : home_(std::move(homeDirectory)) {}

std::vector<fs::path> FirmwareInventory::directories() const {
    std::vector<fs::path> folders;
    for (auto name : directoryNames) {
        folders.push_back(home_ / "Library/iTunes" / name);
    }
    return folders;
}

std::vector<DeviceFirmware> FirmwareInventory::images(const fs::path& folder) const {
    auto listing = FolderListing::of(folder, false);
    std::vector<fs::path> files;
    for (auto& entry : listing.entries) {
        if (asciiLowered(entry.filename().extension().native()) == ".ipsw") {
            files.push_back(std::move(entry));
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const fs::path& left, const fs::path& right) {
        return TextOrder::plainLess(left.filename().native(), right.filename().native());
    });
    std::vector<DeviceFirmware> found;
    for (auto& file : files) {
        // The name has to be parsed before the next line moves the path away; the results are
        // strings of their own and do not refer to it.
        auto [device, version] = parse(file.stem().native());
        found.push_back({std::move(file), std::move(device), std::move(version)});
    }
    return found;
}

std::pair<std::optional<std::string>, std::optional<std::string>> FirmwareInventory::parse(std::string_view name) {
    const auto parts = pieces(name);
    // The prefix test is case-sensitive, and a name that fails it gives no version either, even if
    // it contains one.
    if (parts.empty() || !parts.front().starts_with("iP")) {
        return {std::nullopt, std::nullopt};
    }
    std::optional<std::string> version;
    // The last match wins. In "iPhone_4.7_17.1.2_21B101_Restore" the piece "4.7" is taken first
    // and then replaced by "17.1.2"; "21B101" has no full stop and leaves it in place.
    for (std::size_t index = 1; index < parts.size(); ++index) {
        if (isVersion(parts[index])) {
            version = std::string(parts[index]);
        }
    }
    return {std::string(leadingLetters(parts.front())), std::move(version)};
}

} // namespace duruzivoza
