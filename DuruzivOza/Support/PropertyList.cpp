/*
 * Turns property-list bytes into a tree of plain values and answers typed questions about it.
 * `read` fetches a file's bytes and hands them to `parse`, which lets libplist build its node
 * tree; `convert` then copies that tree recursively, and the library's tree is freed on return.
 * One node that cannot be converted makes the whole document absent, so a caller gets a complete
 * tree or none.
 */
#include "Support/PropertyList.h"

#include "Platform/RegularFile.h"
#include "Support/PropertyListText.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

namespace duruzivoza {

// Asks the variant for exactly this alternative, with no conversion, so an integer 1 gives nothing
// here.
std::optional<bool> PropertyListValue::boolean() const {
    if (const auto* value = std::get_if<bool>(&value_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyListValue::integer() const {
    if (const auto* value = std::get_if<std::int64_t>(&value_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> PropertyListValue::real() const {
    if (const auto* value = std::get_if<double>(&value_)) {
        return *value;
    }
    return std::nullopt;
}

// Points into this value rather than copying, as `data`, `array`, `dictionary` and `find` do: the
// pointer is good only while this value lives and is not assigned to. Null means another type.
const std::string* PropertyListValue::text() const { return std::get_if<std::string>(&value_); }

const PropertyListValue::Data* PropertyListValue::data() const { return std::get_if<Data>(&value_); }

std::optional<PropertyListValue::Date> PropertyListValue::date() const {
    if (const auto* value = std::get_if<Date>(&value_)) {
        return *value;
    }
    return std::nullopt;
}

const PropertyListValue::Array* PropertyListValue::array() const { return std::get_if<Array>(&value_); }

const PropertyListValue::Dictionary* PropertyListValue::dictionary() const { return std::get_if<Dictionary>(&value_); }

// A linear scan in file order: should a name occur twice, the first entry wins. Null covers both a
// missing key and a value that is not a dictionary, so lookups need no type check first.
const PropertyListValue* PropertyListValue::find(std::string_view key) const {
    const auto* entries = dictionary();
    if (entries == nullptr) {
        return nullptr;
    }
    for (const auto& [name, value] : *entries) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

namespace PropertyList {
namespace {

// Frees a node together with its children, so a handle may hold the root only; nodes reached
// through it stay owned by the tree.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// libplist hands out buffers from malloc, which must go back through free, not delete.
struct CharsDeleter {
    void operator()(char* text) const { std::free(text); }
};
using OwnedChars = std::unique_ptr<char, CharsDeleter>;

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr std::int64_t referenceDateOffset = 978307200;

// Deep nesting is refused instead of risking the stack.
constexpr int maxDepth = 512;

// Recurses once per nesting level, with the root at depth 0, so a node at depth 512 is still read
// and one at 513 fails the document. The null check also covers a missing array element.
std::optional<PropertyListValue> convert(plist_t node, int depth) {
    if (node == nullptr || depth > maxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyListValue(value != 0);
    }
    case PLIST_UINT: {
        // This libplist keeps every integer as 64 unsigned bits; negative
        // numbers are stored in two's complement, so the bits are the signed
        // value. (A value above the signed range, which no launchd key holds,
        // reads as negative.)
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PropertyListValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyListValue(value);
    }
    case PLIST_STRING: {
        // A text holding a NUL byte is damage: the document is not read.
        auto text = PropertyListText::string(node);
        if (!text) {
            return std::nullopt;
        }
        return PropertyListValue(std::move(*text));
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        // Owns the buffer before the copy, so it is freed even if building the string throws. The
        // explicit length keeps NUL bytes inside the data; a null buffer becomes empty data.
        OwnedChars bytes(raw);
        return PropertyListValue(PropertyListValue::Data{bytes ? std::string(bytes.get(), length) : std::string()});
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The node counts from 2001, system_clock from 1970: 86400 seconds becomes 978393600,
        // which is 2001-01-02 UTC. The offset is 64-bit, so the sum is too, and a large 32-bit
        // count cannot overflow it.
        auto sinceEpoch = std::chrono::seconds(referenceDateOffset + seconds) + std::chrono::microseconds(microseconds);
        return PropertyListValue(
            PropertyListValue::Date(std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch)));
    }
    case PLIST_ARRAY: {
        PropertyListValue::Array elements;
        std::uint32_t count = plist_array_get_size(node);
        elements.reserve(count);
        for (std::uint32_t index = 0; index < count; ++index) {
            auto element = convert(plist_array_get_item(node, index), depth + 1);
            if (!element) {
                return std::nullopt;
            }
            elements.push_back(std::move(*element));
        }
        return PropertyListValue(std::move(elements));
    }
    case PLIST_DICT: {
        PropertyListValue::Dictionary entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (iterator == nullptr) {
            return PropertyListValue(std::move(entries));
        }
        // Failure is noted and the loop left, instead of returning at once, so that the iterator
        // is freed on both paths.
        bool failed = false;
        for (;;) {
            // Keys are read through their nodes: the reader's own key
            // accessor stops the process on a key holding a NUL byte.
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, nullptr, &value);
            // A null value is how the iteration reports its end.
            if (value == nullptr) {
                break;
            }
            auto key = PropertyListText::key(plist_dict_item_get_key(value));
            auto converted = key ? convert(value, depth + 1) : std::nullopt;
            if (!converted) {
                failed = true;
                break;
            }
            entries.emplace_back(std::move(*key), std::move(*converted));
        }
        std::free(iterator);
        if (failed) {
            return std::nullopt;
        }
        return PropertyListValue(std::move(entries));
    }
    // Kept as a placeholder that no typed accessor answers for, so a document holding a UID can
    // still be read; the node types under `default` fail it.
    case PLIST_UID:
        return PropertyListValue(PropertyListValue::Other{});
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<PropertyListValue> parse(std::string_view bytes) {
    // libplist takes a 32-bit length. Without this bound, 4294967297 bytes would be cast to a
    // length of 1.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    PlistHandle root(parsed);
    if (!root) {
        return std::nullopt;
    }
    // The result holds copies only, so it outlives `root`, which frees the node tree on return.
    return convert(root.get(), 0);
}

// Keeps two failures apart: bytes that could not be obtained, with their error number, and bytes
// that were obtained but do not parse.
std::variant<PropertyListValue, PropertyListFailure> read(const std::filesystem::path& file) {
    auto reading = RegularFile::readTellingError(file, {.maxBytes = maxBytes, .oversize = RegularFile::Oversize::fail});
    if (!reading.contents) {
        return PropertyListFailure::unreadable(reading.posixCode);
    }
    auto value = parse(*reading.contents);
    if (!value) {
        return PropertyListFailure::notAPropertyList();
    }
    return std::move(*value);
}

} // namespace PropertyList
} // namespace duruzivoza
