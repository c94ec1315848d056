#include "Removal/RemovalDayFile.h"

#include "Support/AsciiText.h"
#include "Support/PercentEncoding.h"
#include "Support/ValidUtf8.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace duruzivoza::RemovalDayFile {

namespace {

using Json = nlohmann::json;

constexpr std::string_view emptyList = "[\n\n]";
constexpr std::string_view separator = ",\n";
// A JSON string the way the day files write them: slashes escaped, control
// characters escaped, everything else as UTF-8. Bytes that are not UTF-8 (a
// file name from a foreign system) become U+FFFD, so the file always stays
// readable JSON.
void appendString(std::string& out, std::string_view raw) {
    std::string repaired;
    std::string_view text = raw;
    if (!isValidUtf8(raw)) {
        repaired = validUtf8(raw);
        text = repaired;
    }
    out += '"';
    for (char character : text) {
        switch (character) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(character) < 0x20) {
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(character));
            } else {
                out += character;
            }
        }
    }
    out += '"';
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendMember(std::string& out, std::string_view key) {
    out += "    \"";
    out += key;
    out += "\" : ";
}

void appendObject(std::string& out, const RemovalRecord& record) {
    out += "  {\n";
    appendMember(out, "allocatedBytes");
    appendInteger(out, record.allocatedBytes);
    out += ",\n";
    appendMember(out, "cloneStatusUnknownFiles");
    appendInteger(out, record.cloneStatusUnknownFiles);
    out += ",\n";
    appendMember(out, "evidence");
    appendInteger(out, rawValue(record.evidence));
    out += ",\n";
    appendMember(out, "logicalBytes");
    appendInteger(out, record.logicalBytes);
    out += ",\n";
    appendMember(out, "method");
    appendString(out, record.method);
    out += ",\n";
    appendMember(out, "path");
    appendString(out, record.path);
    out += ",\n";
    if (!record.realPath.empty()) {
        appendMember(out, "realPath");
        appendString(out, record.realPath);
        out += ",\n";
    }
    if (!record.removes.empty()) {
        appendMember(out, "removes");
        appendString(out, record.removes);
        out += ",\n";
    }
    appendMember(out, "timestamp");
    appendString(out, timestampText(record.timestamp));
    out += ",\n";
    if (!record.trashedRealPath.empty()) {
        appendMember(out, "trashedRealPath");
        appendString(out, record.trashedRealPath);
        out += ",\n";
    }
    if (record.trashedURL) {
        appendMember(out, "trashedURL");
        appendString(out, fileURLText(*record.trashedURL));
        out += ",\n";
    }
    appendMember(out, "unreadableFiles");
    appendInteger(out, record.unreadableFiles);
    out += "\n  }";
}

// --- reading ---------------------------------------------------------------

std::optional<int> fixedDigits(std::string_view text, std::size_t offset, std::size_t count) {
    if (offset + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t index = offset; index < offset + count; ++index) {
        char character = text[index];
        if (!isAsciiDigit(character)) {
            return std::nullopt;
        }
        value = value * 10 + (character - '0');
    }
    return value;
}

[[noreturn]] void fail(std::size_t element, std::string_view problem) {
    throw DecodingError(fmt::format("record {}: {}", element, problem));
}

// One member's value as read, before it is checked: only what the checks
// need is kept.
struct Value {
    enum class Kind { missing, null, integer, number, string, other };
    Kind kind = Kind::missing;
    std::int64_t integer = 0; // for `integer`: a whole number that fits
    std::string text;         // for `string`
};

// The members a record reads; any other member is skipped.
struct RecordValues {
    Value path, logicalBytes, allocatedBytes, unreadableFiles, cloneStatusUnknownFiles, evidence, method, trashedURL,
        timestamp, removes, realPath, trashedRealPath;

    // Forgets the last record's values, keeping the room of their texts.
    void clear() {
        for (Value* value : {&path, &logicalBytes, &allocatedBytes, &unreadableFiles, &cloneStatusUnknownFiles,
                             &evidence, &method, &trashedURL, &timestamp, &removes, &realPath, &trashedRealPath}) {
            value->kind = Value::Kind::missing;
        }
    }

    Value* find(std::string_view key) {
        switch (key.size()) {
        case 4:
            return key == "path" ? &path : nullptr;
        case 6:
            return key == "method" ? &method : nullptr;
        case 7:
            return key == "removes" ? &removes : nullptr;
        case 8:
            return key == "evidence" ? &evidence : key == "realPath" ? &realPath : nullptr;
        case 9:
            return key == "timestamp" ? &timestamp : nullptr;
        case 10:
            return key == "trashedURL" ? &trashedURL : nullptr;
        case 12:
            return key == "logicalBytes" ? &logicalBytes : nullptr;
        case 14:
            return key == "allocatedBytes" ? &allocatedBytes : nullptr;
        case 15:
            return key == "unreadableFiles" ? &unreadableFiles : key == "trashedRealPath" ? &trashedRealPath : nullptr;
        case 23:
            return key == "cloneStatusUnknownFiles" ? &cloneStatusUnknownFiles : nullptr;
        default:
            return nullptr;
        }
    }
};

std::int64_t requiredInteger(const Value& value, std::string_view key, std::size_t element) {
    if (value.kind == Value::Kind::missing) {
        fail(element, fmt::format("\"{}\" is missing", key));
    }
    if (value.kind != Value::Kind::integer) {
        fail(element, fmt::format("\"{}\" is not a 64-bit integer", key));
    }
    return value.integer;
}

std::int64_t optionalInteger(const Value& value, std::string_view key, std::size_t element) {
    if (value.kind == Value::Kind::missing || value.kind == Value::Kind::null) {
        return 0;
    }
    if (value.kind != Value::Kind::integer) {
        fail(element, fmt::format("\"{}\" is not a 64-bit integer", key));
    }
    return value.integer;
}

const std::string& requiredString(const Value& value, std::string_view key, std::size_t element) {
    if (value.kind == Value::Kind::missing) {
        fail(element, fmt::format("\"{}\" is missing", key));
    }
    if (value.kind != Value::Kind::string) {
        fail(element, fmt::format("\"{}\" is not a string", key));
    }
    return value.text;
}

// A text members written before it was kept do not have: missing or null
// reads as empty.
std::string optionalString(const Value& value, std::string_view key, std::size_t element) {
    if (value.kind == Value::Kind::missing || value.kind == Value::Kind::null) {
        return {};
    }
    if (value.kind != Value::Kind::string) {
        fail(element, fmt::format("\"{}\" is not a string", key));
    }
    return value.text;
}

RemovalRecord decodeRecord(const RecordValues& values, std::size_t element) {
    RemovalRecord record;
    record.path = requiredString(values.path, "path", element);
    record.logicalBytes = requiredInteger(values.logicalBytes, "logicalBytes", element);
    record.allocatedBytes = requiredInteger(values.allocatedBytes, "allocatedBytes", element);
    record.unreadableFiles = optionalInteger(values.unreadableFiles, "unreadableFiles", element);
    record.cloneStatusUnknownFiles =
        optionalInteger(values.cloneStatusUnknownFiles, "cloneStatusUnknownFiles", element);
    auto evidence = fromRawValue<EvidenceLevel>(requiredInteger(values.evidence, "evidence", element));
    if (!evidence) {
        fail(element, "\"evidence\" is not 0 to 3");
    }
    record.evidence = *evidence;
    record.method = requiredString(values.method, "method", element);
    record.removes = optionalString(values.removes, "removes", element);
    record.realPath = optionalString(values.realPath, "realPath", element);
    record.trashedRealPath = optionalString(values.trashedRealPath, "trashedRealPath", element);
    if (values.trashedURL.kind != Value::Kind::missing && values.trashedURL.kind != Value::Kind::null) {
        if (values.trashedURL.kind != Value::Kind::string) {
            fail(element, "\"trashedURL\" is not a string");
        }
        auto location = parseFileURL(values.trashedURL.text);
        if (!location) {
            fail(element, "\"trashedURL\" is not a file URL");
        }
        record.trashedURL = std::move(*location);
    }
    auto timestamp = parseTimestamp(requiredString(values.timestamp, "timestamp", element));
    if (!timestamp) {
        fail(element, "\"timestamp\" is not an internet date-time in whole seconds");
    }
    record.timestamp = *timestamp;
    return record;
}

// Reads the records straight from the parser's events, without building a
// document first. The checks are those of a document read: the whole text
// must be JSON, then an array, then each element a valid record object; the
// first fault in that order is the one reported, so a fault inside a record
// is kept until the parser has seen the whole text.
class RecordReader final : public nlohmann::json_sax<Json> {
public:
    explicit RecordReader(std::vector<RemovalRecord>& records) : records_(records) {}

    // The first fault, once the whole text was JSON.
    const std::optional<std::string>& fault() const { return fault_; }
    bool sawArray() const { return sawArray_; }

    bool null() override { return scalar(Value::Kind::null); }
    bool boolean(bool) override { return scalar(Value::Kind::other); }
    bool binary(binary_t&) override { return scalar(Value::Kind::other); }
    bool number_integer(number_integer_t number) override {
        if (Value* value = target()) {
            value->kind = Value::Kind::integer;
            value->integer = number;
        }
        return leaf();
    }
    bool number_unsigned(number_unsigned_t number) override {
        if (Value* value = target()) {
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                value->kind = Value::Kind::number;
            } else {
                value->kind = Value::Kind::integer;
                value->integer = static_cast<std::int64_t>(number);
            }
        }
        return leaf();
    }
    bool number_float(number_float_t number, const string_t&) override {
        if (Value* value = target()) {
            // A whole number written with a fraction or exponent ("4096.0", "1e3").
            if (std::isfinite(number) && number == std::floor(number) && number >= -9.2233720368547758e18 &&
                number < 9.2233720368547758e18) {
                value->kind = Value::Kind::integer;
                value->integer = static_cast<std::int64_t>(number);
            } else {
                value->kind = Value::Kind::number;
            }
        }
        return leaf();
    }
    bool string(string_t& text) override {
        if (Value* value = target()) {
            // Copied, not moved: the parser's buffer and this text both keep
            // their room for the next record.
            value->kind = Value::Kind::string;
            value->text.assign(text);
        }
        return leaf();
    }

    bool start_object(std::size_t) override {
        if (depth_ == 1) {
            values_.clear();
            current_ = nullptr;
        } else {
            container();
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 2) {
            current_ = values_.find(name);
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        if (depth_ == 1) {
            if (!fault_) {
                try {
                    records_.push_back(decodeRecord(values_, element_));
                } catch (const DecodingError& error) {
                    fault_ = error.what();
                }
            }
            ++element_;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            sawArray_ = true;
        } else {
            container();
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        if (depth_ == 1) {
            // An array as an element of the list.
            notAnObject();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // The member a value at the current place fills, if any.
    Value* target() {
        if (depth_ != 2 || current_ == nullptr) {
            return nullptr;
        }
        Value* value = current_;
        current_ = nullptr;
        return value;
    }

    bool scalar(Value::Kind kind) {
        if (Value* value = target()) {
            value->kind = kind;
        }
        return leaf();
    }

    // A value that is no container: as an element of the list, not a record.
    bool leaf() {
        if (depth_ == 1) {
            notAnObject();
        }
        return true;
    }

    // An object or array opening below the list: a member's value (never a
    // valid one for a member a record reads) or something inside one.
    void container() {
        if (Value* value = target()) {
            value->kind = Value::Kind::other;
        }
    }

    void notAnObject() {
        if (!fault_) {
            fault_ = fmt::format("record {}: not an object", element_);
        }
        ++element_;
    }

    std::vector<RemovalRecord>& records_;
    RecordValues values_;
    Value* current_ = nullptr;
    std::size_t depth_ = 0;
    std::size_t element_ = 0;
    bool sawArray_ = false;
    std::optional<std::string> fault_;
};

bool isPathCharacter(unsigned char character) {
    if (isAsciiAlphanumeric(static_cast<char>(character))) {
        return true;
    }
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(character)) != std::string_view::npos;
}

// --- torn tails -------------------------------------------------------------
//
// An append writes ",\n", one record object and "\n]" over the last two bytes
// of the file (the "\n]" that closed the list). Until the disk has all of it,
// the file may end anywhere inside those bytes, the two overwritten bytes may
// still be old, and stretches the disk never got may read as zeros. The
// record objects themselves hold no raw line ends (strings escape them), so
// the layout can be checked line by line.

constexpr std::string_view recordEnd = "\n  }";
constexpr std::string_view recordOpening = "  {";
constexpr std::string_view recordClosing = "  }";
constexpr std::string_view memberStart = "    \"";

bool hasZero(std::string_view line) { return line.find('\0') != std::string_view::npos; }

// Whether a line is `expected`, or the start of it when the line is the
// last, unfinished one.
bool lineMatches(std::string_view line, std::string_view expected, bool complete) {
    return complete ? line == expected : expected.starts_with(line);
}

bool isMemberLine(std::string_view line, bool complete) {
    if (line.size() >= memberStart.size() || complete) {
        return line.starts_with(memberStart);
    }
    return memberStart.starts_with(line);
}

// Whether `tail`, everything after the last kept record's closing brace, is
// what one unfinished append leaves: the two replaced bytes (each old or new),
// then the beginning of one record object in the writer's layout, possibly
// up to its closing bracket when the replaced bytes never reached the disk.
bool isUnfinishedAppend(std::string_view tail) {
    if (!tail.empty() && tail[0] != separator[0] && tail[0] != closing[0]) {
        return false;
    }
    if (tail.size() > 1 && tail[1] != separator[1] && tail[1] != closing[1]) {
        return false;
    }
    if (tail.size() <= separator.size()) {
        return true;
    }
    enum class Expect { opening, body, bracket };
    auto expect = Expect::opening;
    bool zeros = false;
    bool finished = false;
    auto rest = tail.substr(separator.size());
    bool afterZeros = false;
    while (true) {
        auto lineEnd = rest.find('\n');
        bool complete = lineEnd != std::string_view::npos;
        auto line = rest.substr(0, lineEnd);
        if (hasZero(line)) {
            // Anything of the record may lie under the zeros, its closing
            // brace included.
            zeros = true;
            afterZeros = true;
            if (expect == Expect::bracket && complete) {
                return false;
            }
            expect = Expect::body;
        } else if (afterZeros && !complete && line == "]") {
            // The bracket after a closing brace that lies under zeros.
        } else {
            afterZeros = false;
            switch (expect) {
            case Expect::opening:
                if (!lineMatches(line, recordOpening, complete)) {
                    return false;
                }
                expect = Expect::body;
                break;
            case Expect::body:
                if (complete && line == recordClosing) {
                    expect = Expect::bracket;
                } else if (!isMemberLine(line, complete) && !lineMatches(line, recordClosing, complete)) {
                    return false;
                }
                break;
            case Expect::bracket:
                if (complete || (line != "]" && !line.empty())) {
                    return false;
                }
                finished = line == "]";
                break;
            }
        }
        if (!complete) {
            break;
        }
        rest.remove_prefix(lineEnd + 1);
    }
    // A whole record after a new separator with its bracket in place is a
    // finished append, not a torn one.
    return !(finished && !zeros && tail.starts_with(separator));
}

// Whether what follows a record's closing brace is only part of the closing
// bytes: that record's append never finished.
bool isUnfinishedClosing(std::string_view after) {
    if (after.size() >= closing.size()) {
        return false;
    }
    return after.empty() || after[0] == closing[0] || after[0] == '\0';
}

} // namespace

std::string recordText(const RemovalRecord& record) {
    std::string out;
    out.reserve(400);
    appendObject(out, record);
    return out;
}

std::string appendix(const RemovalRecord& record) {
    std::string out;
    out.reserve(400);
    out += separator;
    appendObject(out, record);
    out += closing;
    return out;
}

std::string encode(const std::vector<RemovalRecord>& records) {
    if (records.empty()) {
        return std::string(emptyList);
    }
    std::string out = "[\n";
    out.reserve(records.size() * 400);
    bool first = true;
    for (const auto& record : records) {
        if (!first) {
            out += separator;
        }
        first = false;
        appendObject(out, record);
    }
    out += closing;
    return out;
}

std::string appending(std::string encoded, const RemovalRecord& record) {
    if (encoded == emptyList) {
        encoded = "[\n";
    } else {
        encoded.resize(encoded.size() - closing.size());
        encoded += separator;
    }
    appendObject(encoded, record);
    encoded += closing;
    return encoded;
}

std::vector<RemovalRecord> decode(std::string_view bytes) {
    std::vector<RemovalRecord> records;
    // Roughly one record per 300 bytes in the written layout.
    records.reserve(bytes.size() / 300);
    RecordReader reader(records);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader)) {
        throw DecodingError("not JSON");
    }
    if (!reader.sawArray()) {
        throw DecodingError("not a JSON array");
    }
    if (reader.fault()) {
        throw DecodingError(*reader.fault());
    }
    return records;
}

DecodedDayFile decodeRepairingTornTail(std::string_view bytes) {
    try {
        return {decode(bytes), std::nullopt};
    } catch (const DecodingError&) {
        // Where the unfinished append may have begun: after the last record
        // when that record is whole, else after the one before it.
        auto last = bytes.rfind(recordEnd);
        if (last == std::string_view::npos) {
            throw;
        }
        std::vector<std::size_t> offsets;
        if (!isUnfinishedClosing(bytes.substr(last + recordEnd.size()))) {
            offsets.push_back(last + recordEnd.size());
        }
        if (auto previous = last == 0 ? std::string_view::npos : bytes.rfind(recordEnd, last - 1);
            previous != std::string_view::npos) {
            offsets.push_back(previous + recordEnd.size());
        }
        for (auto offset : offsets) {
            if (!isUnfinishedAppend(bytes.substr(offset))) {
                continue;
            }
            std::string kept(bytes.substr(0, offset));
            kept += closing;
            try {
                return {decode(kept), offset};
            } catch (const DecodingError&) {
                // Damaged before the tail too: not a torn append.
            }
        }
        throw;
    }
}

std::string timestampText(RemovalRecord::TimePoint moment) {
    using namespace std::chrono;
    auto seconds = floor<std::chrono::seconds>(moment);
    auto day = floor<days>(seconds);
    year_month_day date{day};
    hh_mm_ss time{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

std::optional<RemovalRecord::TimePoint> parseTimestamp(std::string_view text) {
    using namespace std::chrono;
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±HH:MM.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto yearValue = fixedDigits(text, 0, 4);
    auto monthValue = fixedDigits(text, 5, 2);
    auto dayValue = fixedDigits(text, 8, 2);
    auto hourValue = fixedDigits(text, 11, 2);
    auto minuteValue = fixedDigits(text, 14, 2);
    auto secondValue = fixedDigits(text, 17, 2);
    if (!yearValue || !monthValue || !dayValue || !hourValue || !minuteValue || !secondValue) {
        return std::nullopt;
    }
    year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                        day{static_cast<unsigned>(*dayValue)}};
    if (!date.ok() || *hourValue > 23 || *minuteValue > 59 || *secondValue > 59) {
        return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    auto zone = text.substr(19);
    if (zone == "Z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto offsetHours = fixedDigits(zone, 1, 2);
        auto offsetMinutes = fixedDigits(zone, 4, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    std::int64_t total = static_cast<std::int64_t>(sys_days(date).time_since_epoch().count()) * 86400 +
                         *hourValue * 3600 + *minuteValue * 60 + *secondValue - offsetSeconds;
    // Only moments the system clock can hold (years 1678 to 2262).
    constexpr auto limit = duration_cast<std::chrono::seconds>(RemovalRecord::TimePoint::duration::max()).count();
    if (total >= limit || total <= -limit) {
        return std::nullopt;
    }
    return RemovalRecord::TimePoint(std::chrono::seconds(total));
}

std::string fileURLText(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    if (error) {
        absolute = std::filesystem::path("/") / path;
    }
    std::string out = "file://";
    for (char character : absolute.native()) {
        auto byte = static_cast<unsigned char>(character);
        if (isPathCharacter(byte)) {
            out += character;
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned>(byte));
        }
    }
    return out;
}

std::optional<std::filesystem::path> parseFileURL(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    if (text.size() < scheme.size() || !equalsCaseless(text.substr(0, scheme.size()), scheme)) {
        return std::nullopt;
    }
    auto rest = text.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        auto host = rest.substr(0, slash);
        if (!host.empty() && !equalsCaseless(host, "localhost")) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    // The path ends where a query or fragment begins.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t index = 0; index < rest.size(); ++index) {
        auto byte = static_cast<unsigned char>(rest[index]);
        if (byte == '%') {
            if (index + 2 >= rest.size()) {
                return std::nullopt;
            }
            int high = hexDigitValue(rest[index + 1]);
            int low = hexDigitValue(rest[index + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            decoded += static_cast<char>(high * 16 + low);
            index += 2;
        } else if (byte <= 0x20 || byte >= 0x7F) {
            return std::nullopt;
        } else {
            decoded += static_cast<char>(byte);
        }
    }
    return std::filesystem::path(decoded);
}

} // namespace duruzivoza::RemovalDayFile
