/*
 * Reads string tables, texts of `key = value;` entries with comments, into a map and looks texts
 * up in it. `contentsOf` loads a file and calls `parse`, which checks the encoding and then runs a
 * `Parser` over the text. The parser's methods share one position, `at_`: each step moves it past
 * what it consumed, and the first error records a message and line and ends the run. A broken
 * table yields no entries at all, not those read before the error.
 */
#include "Support/StringsTable.h"

#include "Platform/RegularFile.h"
#include "Support/AsciiText.h"
#include "Support/CleanerLog.h"
#include "Support/PercentEncoding.h"

#include <sys/stat.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cerrno>

namespace duruzivoza {
namespace {

// U8_NEXT moves `index` past one character and sets `c` negative when the bytes are ill-formed.
// Passing this first lets the parser copy text byte by byte without checking it again.
bool isWellFormedTableText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

// Escapes can name values that are not characters, such as a lone surrogate. These become U+FFFD,
// so the output stays valid UTF-8.
void appendUtf8(std::string& out, UChar32 c) {
    if (c < 0 || c > 0x10FFFF || U_IS_SURROGATE(c)) {
        c = 0xFFFD;
    }
    uint8_t buffer[4];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(buffer, length, 4, c, failed);
    if (!failed) {
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
}

// The characters of an unquoted key or value. "=" and ";" are not among them, so `a=b;` splits
// without spaces; "/" is, so `a//b` is one token and not a token with a comment.
bool isBareCharacter(char c) {
    return isAsciiAlphanumeric(c) || c == '_' || c == '$' || c == '.' || c == ':' || c == '/' || c == '-';
}

// Good for one run, as the position is not reset. It holds a view, so the text must outlive it.
class Parser {
public:
    Parser(std::string_view text, std::vector<std::string>* repeatedKeys) : text_(text), repeated_(repeatedKeys) {}

    // Fills `entries` while it goes, so after a false return the map may hold the entries before
    // the error; `parse` drops it then.
    bool run(std::unordered_map<std::string, std::string>& entries) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            at_ = 3;
        }
        for (;;) {
            if (!skipSpace()) {
                return false;
            }
            if (at_ >= text_.size()) {
                return true;
            }
            std::string key;
            if (!token(key, "a key")) {
                return false;
            }
            if (!skipSpace()) {
                return false;
            }
            // A key with no value stands for itself: `Cancel;` maps "Cancel" to "Cancel".
            if (at_ < text_.size() && text_[at_] == ';') {
                ++at_;
                // Must come before the assignment, or every key would count as a repeat. The later
                // entry replaces the earlier one.
                noteRepeat(entries, key);
                entries[key] = key;
                continue;
            }
            if (at_ >= text_.size() || text_[at_] != '=') {
                return failAt("expected \"=\" after a key", tokenEnd_);
            }
            ++at_;
            if (!skipSpace()) {
                return false;
            }
            std::string value;
            if (!token(value, "a value")) {
                return false;
            }
            if (!skipSpace()) {
                return false;
            }
            if (at_ >= text_.size() || text_[at_] != ';') {
                return failAt("expected \";\" after a value", tokenEnd_);
            }
            ++at_;
            noteRepeat(entries, key);
            entries[std::move(key)] = std::move(value);
        }
    }

    StringsTable::Problem problem() const { return problem_; }

private:
    void noteRepeat(const std::unordered_map<std::string, std::string>& entries, const std::string& key) {
        if (repeated_ != nullptr && entries.contains(key)) {
            repeated_->push_back(key);
        }
    }

    bool fail(std::string message) { return failAt(std::move(message), at_); }

    // Finds the line by counting newlines from the start, work done only on failure. It returns
    // false so that callers can return its result directly.
    bool failAt(std::string message, std::size_t where) {
        problem_.message = std::move(message);
        problem_.line = 1;
        for (std::size_t i = 0; i < where && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++problem_.line;
            }
        }
        return false;
    }

    // White space and comments.
    bool skipSpace() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                auto end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(at_, 2) == "/*") {
                auto end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) {
                    return fail("comment is not closed");
                }
                at_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Reads a quoted or bare token and notes its end for later error messages. A quoted token may
    // be empty; a bare one needs at least one character.
    bool token(std::string& out, const char* what) {
        if (at_ >= text_.size()) {
            return fail(std::string("expected ") + what + " at the end of the text");
        }
        if (text_[at_] == '"') {
            bool read = quoted(out);
            tokenEnd_ = at_;
            return read;
        }
        std::size_t start = at_;
        while (at_ < text_.size() && isBareCharacter(text_[at_])) {
            ++at_;
        }
        if (at_ == start) {
            return fail(std::string("expected ") + what);
        }
        out.assign(text_.substr(start, at_ - start));
        tokenEnd_ = at_;
        return true;
    }

    // Moves `at_` only when all four digits are valid, so a failed try consumes nothing. "00e9"
    // gives 14 * 16 + 9 = 233.
    bool fourHex(UChar32& unit) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int digit = hexDigitValue(text_[at_ + i]);
            if (digit < 0) {
                return false;
            }
            unit = unit * 16 + digit;
        }
        at_ += 4;
        return true;
    }

    bool quoted(std::string& out) {
        ++at_; // opening quote
        for (;;) {
            if (at_ >= text_.size()) {
                return fail("text is not closed by a quotation mark");
            }
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            // Plain bytes, line breaks included, are copied as they are. This cannot split a
            // character, since no byte of a multi-byte UTF-8 sequence equals a quotation mark or
            // backslash.
            if (c != '\\') {
                out.push_back(c);
                ++at_;
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) {
                return fail("text ends inside an escape");
            }
            char e = text_[at_++];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'a':
                out.push_back('\a');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'v':
                out.push_back('\v');
                break;
            case 'u':
            case 'U': {
                UChar32 unit = 0;
                if (!fourHex(unit)) {
                    return fail("\\U needs four hexadecimal digits");
                }
                // Characters above U+FFFF are written as two escapes: \UD83D\UDE00 joins into
                // U+1F600. The size test makes sure both characters looked at exist.
                if (U16_IS_LEAD(unit) && text_.substr(at_, 2).size() == 2 && text_[at_] == '\\' &&
                    (text_[at_ + 1] == 'U' || text_[at_ + 1] == 'u')) {
                    std::size_t saved = at_;
                    at_ += 2;
                    UChar32 trail = 0;
                    if (fourHex(trail) && U16_IS_TRAIL(trail)) {
                        appendUtf8(out, U16_GET_SUPPLEMENTARY(unit, trail));
                        break;
                    }
                    // The second escape is no trail surrogate, so step back and let the loop read
                    // it on its own; the lone lead becomes U+FFFD.
                    at_ = saved;
                }
                appendUtf8(out, unit);
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // One to three octal digits, the first already in `e`: \101 gives 1, 8, then 65,
                // the letter A, and a fourth digit would be ordinary text. The number is a code
                // point, not a byte, so \351 (233) is written as two UTF-8 bytes.
                UChar32 value = e - '0';
                for (int digits = 1; digits < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7';
                     ++digits) {
                    value = value * 8 + (text_[at_++] - '0');
                }
                appendUtf8(out, value);
                break;
            }
            default:
                // \" \\ \' and any other escaped character stand for themselves.
                out.push_back(e);
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t tokenEnd_ = 0; // just after the last key or value read
    // Not owned; null when the caller does not want repeats listed.
    std::vector<std::string>* repeated_ = nullptr;
    StringsTable::Problem problem_;
};

} // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view text, Problem* problem,
                                                std::vector<std::string>* repeatedKeys) {
    if (!isWellFormedTableText(text)) {
        if (problem != nullptr) {
            *problem = Problem{"text is not UTF-8", 0};
        }
        return std::nullopt;
    }
    StringsTable table;
    Parser parser(text, repeatedKeys);
    if (!parser.run(table.entries_)) {
        if (problem != nullptr) {
            *problem = parser.problem();
        }
        return std::nullopt;
    }
    return table;
}

StringsTable StringsTable::contentsOf(const std::filesystem::path& file) {
    struct stat facts {};
    // A missing file is normal and passes without a log line. Other stat errors go on to the read,
    // whose failure is logged.
    if (::stat(file.c_str(), &facts) != 0 && errno == ENOENT) {
        return StringsTable();
    }
    auto contents = RegularFile::read(file);
    if (!contents) {
        CleanerLog::app().error("string table %{private}s cannot be read", {file});
        return StringsTable();
    }
    Problem problem;
    auto table = parse(*contents, &problem);
    if (!table) {
        CleanerLog::app().error("string table %{private}s is broken at line %{public}d: %{public}s",
                                {file, static_cast<long long>(problem.line), problem.message});
        return StringsTable();
    }
    return std::move(*table);
}

// An entry with an empty text gives an empty string, which differs from the absent result for an
// unknown key.
std::optional<std::string> StringsTable::text(std::string_view key) const {
    auto it = entries_.find(std::string(key));
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace duruzivoza
