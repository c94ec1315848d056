#include "ProblemReport/ReportRedaction.h"

#include "Platform/RegularFile.h"
#include "Support/AsciiText.h"
#include "Support/PercentEncoding.h"

#include <cxxabi.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace duruzivoza {
namespace {

using Replacer = std::function<std::optional<std::string>(const icu::RegexMatcher&)>;

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The current user's password entry, read re-entrantly (the report is
// collected on a worker thread while others may read the database too).
struct PasswordEntry {
    std::string name, directory, gecos;
};

std::optional<PasswordEntry> passwordEntry() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || result == nullptr) {
            return std::nullopt;
        }
        return PasswordEntry{entry.pw_name ? entry.pw_name : "", entry.pw_dir ? entry.pw_dir : "",
                             entry.pw_gecos ? entry.pw_gecos : ""};
    }
}

std::string group(const icu::RegexMatcher& matcher, int number) {
    UErrorCode status = U_ZERO_ERROR;
    if (matcher.start(number, status) < 0 || U_FAILURE(status)) {
        return {};
    }
    return utf8(matcher.group(number, status));
}

// Every match of `pattern` becomes what `replace` answers; no answer keeps it.
std::string replaceAll(const std::string& text, std::string_view patternText, uint32_t flags, const Replacer& replace) {
    UErrorCode status = U_ZERO_ERROR;
    auto pattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(patternText.data(), static_cast<int32_t>(patternText.size())));
    auto input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(new icu::RegexMatcher(pattern, input, flags, status));
    if (U_FAILURE(status)) {
        std::abort(); // the patterns are built here and valid by construction
    }
    icu::UnicodeString result;
    int32_t last = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        auto start = matcher->start(status);
        auto end = matcher->end(status);
        auto replacement = replace(*matcher);
        if (!replacement) {
            continue;
        }
        result.append(input, last, start - last);
        result.append(icu::UnicodeString::fromUTF8(*replacement));
        last = end;
    }
    result.append(input, last, input.length() - last);
    return utf8(result);
}

std::string literal(std::string_view literal) {
    // \Q…\E with every \E inside split apart.
    std::string result = "\\Q";
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size() && literal[i + 1] == 'E') {
            result += "\\E\\\\\\Q";
            continue;
        }
        result += literal[i];
    }
    return result + "\\E";
}

const std::string redacted{ReportRedaction::placeholder};
// What may follow a folder's name where the name ends: not a letter, digit,
// "_" or "-", and a full stop only when no such character follows it.
const std::string componentEnd = R"((?![\p{L}\p{N}_-]|\.[\p{L}\p{N}_-]))";

Replacer constant(std::string replacement) {
    return [replacement](const icu::RegexMatcher&) { return replacement; };
}

Replacer keepingFirst(std::string after) {
    return [after](const icu::RegexMatcher& m) { return group(m, 1) + after; };
}

std::string jsonEscaped(std::string_view path) {
    std::string result;
    for (char c : path) {
        if (c == '/') {
            result += "\\/";
        } else {
            result += c;
        }
    }
    return result;
}

std::size_t graphemes(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return text.size();
    }
    auto unicode = icu::UnicodeString::fromUTF8(text);
    it->setText(unicode);
    std::size_t count = 0;
    for (auto p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
        ++count;
    }
    return count;
}

bool isBlank(char c) { return c == ' '; }
bool endsPath(char c) {
    return c == '\n' || c == '\r' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\0';
}

// Whether a backtrace frame's location starts at `at`: "(+0x1f)" or
// "(symbol+0x1f)", as the C library writes it after the program's path
// ("/home/al/bin/deruzev(+0x71c5c3)[0x55d4c3a1b5c3]").
bool startsFrameLocation(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '(') {
        return false;
    }
    auto plus = at + 1;
    while (plus < text.size() &&
           (isAsciiAlphanumeric(text[plus]) || std::string_view("_.$@").find(text[plus]) != std::string_view::npos)) {
        ++plus;
    }
    if (!text.substr(plus).starts_with("+0x")) {
        return false;
    }
    auto close = plus + 3;
    while (close < text.size() && isAsciiHexDigit(text[close])) {
        ++close;
    }
    return close > plus + 3 && close < text.size() && text[close] == ')';
}

// The end of a path starting at `begin`: it runs to white space or a quote,
// and across a blank while the next word still holds a "/" (not at its start).
// A backtrace frame's location after the path is not part of it.
std::size_t pathEnd(const std::string& text, std::size_t begin) {
    auto wordEnd = [&](std::size_t from) {
        while (from < text.size() && !endsPath(text[from]) && !isBlank(text[from]) &&
               !startsFrameLocation(text, from)) {
            ++from;
        }
        return from;
    };
    auto end = wordEnd(begin);
    while (end < text.size() && isBlank(text[end])) {
        auto next = end + 1;
        auto nextEnd = wordEnd(next);
        auto word = std::string_view(text).substr(next, nextEnd - next);
        auto slash = word.find('/');
        if (word.empty() || slash == std::string_view::npos || slash == 0) {
            break;
        }
        end = nextEnd;
    }
    return end;
}

// "~/Documents/Tax Returns/x.pdf" → "~/Documents/…"; "~/Clients/x" → "~/…".
std::string shortenHomePaths(const std::string& text) {
    static const std::vector<std::string> known = {"Desktop",  "Documents", "Downloads", "Music",
                                                   "Pictures", "Videos",    ".cache",    ".config"};
    std::string result;
    std::size_t last = 0;
    std::size_t at = 0;
    // Every "~/" counts, whatever stands before it: a rule after this one
    // may turn the word before it into the placeholder, and a second pass
    // must see the path the first one saw.
    while ((at = text.find("~/", at)) != std::string::npos) {
        auto begin = at + 2;
        auto end = pathEnd(text, begin);
        while (end > begin && std::string_view(":,;.)]").find(text[end - 1]) != std::string_view::npos) {
            --end;
        }
        auto path = text.substr(begin, end - begin);
        if (path.empty()) {
            at = begin;
            continue;
        }
        std::vector<std::string> parts;
        std::size_t from = 0;
        while (from <= path.size()) {
            auto slash = path.find('/', from);
            if (slash == std::string::npos) {
                slash = path.size();
            }
            parts.push_back(path.substr(from, slash - from));
            from = slash + 1;
        }
        std::size_t kept = 0;
        if (std::find(known.begin(), known.end(), parts[0]) != known.end()) {
            kept = 1;
        } else if ((parts[0] == ".local" && parts.size() > 1 && (parts[1] == "share" || parts[1] == "state")) ||
                   (parts[0] == "Library" && parts.size() > 1 && !parts[1].empty())) {
            kept = 2;
        }
        std::string replacement = "~/";
        if (kept == 0) {
            replacement += "…";
        } else {
            for (std::size_t i = 0; i < kept; ++i) {
                replacement += (i ? "/" : "") + parts[i];
            }
            bool more = parts.size() > kept && !(parts.size() == kept + 1 && parts[kept].empty());
            if (more) {
                replacement += "/…";
            } else if (parts.size() > kept) {
                replacement += "/";
            }
        }
        result += text.substr(last, at - last);
        result += replacement;
        last = end;
        at = end;
    }
    result += text.substr(last);
    return result;
}

// "/home/bob/x" → "/home/<redacted>/x"; labels may hold blanks when a "/"
// follows within the next few words ("/mnt/My Big Disk/x").
std::string hideLabels(const std::string& text) {
    static const std::vector<std::pair<std::string, int>> roots = {
        {"/run/media/", 2}, {"/var/home/", 1}, {"/media/", 2}, {"/home/", 1},
        {"/mnt/", 1},       {"/Volumes/", 1},  {"/Users/", 1},
    };
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (auto& [root, depth] : roots) {
            if (text.compare(i, root.size(), root) != 0) {
                continue;
            }
            if (root == "/home/" && i >= 4 && text.compare(i - 4, 4, "/var") == 0) {
                continue;
            }
            if (root == "/media/" && i >= 4 && text.compare(i - 4, 4, "/run") == 0) {
                continue;
            }
            auto at = i + root.size();
            std::string replaced = root;
            for (int level = 0; level < depth; ++level) {
                auto end = at;
                while (end < text.size() && text[end] != '/' && !endsPath(text[end]) && !isBlank(text[end])) {
                    ++end;
                }
                if (end == at) {
                    break;
                }
                // Blanks inside the label: look a few words ahead for a "/".
                auto probe = end;
                for (int words = 0; words < 4 && probe < text.size() && isBlank(text[probe]); ++words) {
                    auto next = probe + 1;
                    auto wordEnd = next;
                    while (wordEnd < text.size() && text[wordEnd] != '/' && !endsPath(text[wordEnd]) &&
                           !isBlank(text[wordEnd])) {
                        ++wordEnd;
                    }
                    if (wordEnd == next) {
                        break;
                    }
                    if (wordEnd < text.size() && text[wordEnd] == '/') {
                        end = wordEnd;
                        break;
                    }
                    probe = wordEnd;
                }
                auto label = text.substr(at, end - at);
                if (root == "/Users/" && level == 0 && label == "Shared") {
                    replaced += label;
                } else {
                    replaced += redacted;
                }
                at = end;
                if (level + 1 < depth) {
                    if (at < text.size() && text[at] == '/') {
                        replaced += '/';
                        ++at;
                    } else {
                        break;
                    }
                }
            }
            if (at == i + root.size()) {
                continue;
            }
            result += replaced;
            i = at;
            matched = true;
            break;
        }
        if (!matched) {
            result += text[i];
            ++i;
        }
    }
    return result;
}

// A mangled C++ symbol name (with an optional "+0x…" offset, as in a
// backtrace) that demangles as a whole and names nothing secret-shaped.
bool isSymbolName(const std::string& run);

// At least 32 base64 or hex characters mixing letters and digits, unless the
// whole run is a symbol name.
bool isSecretShaped(const std::string& run) {
    if (run.size() < 32) {
        return false;
    }
    bool letter = std::any_of(run.begin(), run.end(), isAsciiLetter);
    bool digit = std::any_of(run.begin(), run.end(), isAsciiDigit);
    return letter && digit && !isSymbolName(run);
}

bool isSymbolName(const std::string& run) {
    // Longer names than this are not judged (the demangler recurses).
    constexpr std::size_t longest = 1024;
    if (!run.starts_with("_Z") || run.size() > longest) {
        return false;
    }
    auto name = run;
    if (auto plus = name.find('+'); plus != std::string::npos) {
        auto offset = std::string_view(name).substr(plus + 1);
        bool isOffset = offset.size() > 2 && offset.starts_with("0x") &&
                        std::all_of(offset.begin() + 2, offset.end(), isAsciiHexDigit);
        if (!isOffset) {
            return false;
        }
        name.resize(plus);
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                     std::free);
    if (status != 0 || !demangled) {
        return false;
    }
    // The names inside are judged like any other run.
    std::string_view text(demangled.get());
    std::size_t at = 0;
    while (at < text.size()) {
        auto begin = at;
        while (at < text.size() && (isAsciiAlphanumeric(text[at]) || text[at] == '_')) {
            ++at;
        }
        if (at - begin >= 32 && isSecretShaped(std::string(text.substr(begin, at - begin)))) {
            return false;
        }
        at = std::max(at, begin + 1);
    }
    return true;
}

bool isKeyCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isAsciiAlphanumeric(c) || c == '_' || c == '.' || c == '-' || byte >= 0x80;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool startsCaseless(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (asciiLowered(text[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// Whether a key names a secret: it holds "token", "secret", "pass" (password,
// passwd), "api key" (with "_", "-", a blank or nothing between), "authorization",
// "cookie" or "session", in any letter case.
bool namesSecret(std::string_view key) {
    static constexpr std::array<std::string_view, 10> words{"token",   "secret",  "pass",          "apikey", "api_key",
                                                            "api-key", "api key", "authorization", "cookie", "session"};
    for (std::size_t at = 0; at < key.size(); ++at) {
        for (auto word : words) {
            if (startsCaseless(key, at, word)) {
                return true;
            }
        }
    }
    return false;
}

bool isSchemeCharacter(char c) { return isAsciiAlphanumeric(c) || c == '+' || c == '.' || c == '-'; }

bool isWordCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isAsciiAlphanumeric(c) || c == '_' || byte >= 0x80;
}

bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

enum class UrlPart { queryAndFragment, userInfo };

// "scheme://host/path?query#fragment": the query or fragment after the first
// "?" or "#" of the address, or the user-info before an "@" of its host part,
// becomes the placeholder. A scheme is a letter, then letters, digits, "+",
// "." or "-", starting where a word starts. One pass: each "://" looks back
// over its own scheme and forward to where its address ends, the end found
// once for all the "://" before it, so no text is read twice over.
std::string hideUrlParts(const std::string& text, UrlPart part) {
    static constexpr std::string_view addressEnd = " \t\n\r\f\v\"'<>";
    std::string result;
    std::size_t copied = 0;
    std::size_t floor = 0;
    std::size_t stopFrom = 0; // the next stop at or after stopFrom is stop
    std::size_t stop = 0;
    std::size_t at = 0;
    while ((at = text.find("://", at)) != std::string::npos) {
        auto runStart = at;
        while (runStart > floor && isSchemeCharacter(text[runStart - 1])) {
            --runStart;
        }
        std::optional<std::size_t> schemeStart;
        for (auto p = runStart; p < at; ++p) {
            if (isAsciiLetter(text[p]) && (p == 0 || !isWordCharacter(text[p - 1]))) {
                schemeStart = p;
                break;
            }
        }
        const auto after = at + 3;
        if (!schemeStart) {
            at += 1;
            continue;
        }
        if (part == UrlPart::userInfo) {
            auto end = after;
            while (end < text.size() && !isOneOf(text[end], addressEnd) && text[end] != '/' && text[end] != '@') {
                ++end;
            }
            if (end > after && end < text.size() && text[end] == '@') {
                result.append(text, copied, after - copied);
                result += redacted;
                copied = floor = at = end;
                continue;
            }
            at += 1;
            continue;
        }
        // The first "?" or "#" before the address ends.
        if (after < stopFrom || after > stop) {
            stop = after;
            while (stop < text.size() && !isOneOf(text[stop], addressEnd) && text[stop] != '?' && text[stop] != '#') {
                ++stop;
            }
        }
        stopFrom = after;
        if (stop < text.size() && (text[stop] == '?' || text[stop] == '#')) {
            auto end = stop + 1;
            while (end < text.size() && !isOneOf(text[end], addressEnd)) {
                ++end;
            }
            if (end > stop + 1) {
                result.append(text, copied, stop + 1 - copied);
                result += redacted;
                copied = floor = at = end;
                continue;
            }
        }
        at += 1;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// The end of the value that starts at `at`: a text in double or single quotes
// on one line, or a run of characters other than blanks, quotes, ",", ";",
// "&", "<" and ">". Nothing when no value starts there.
std::optional<std::size_t> valueEnd(const std::string& text, std::size_t at) {
    if (at >= text.size()) {
        return std::nullopt;
    }
    if (text[at] == '"' || text[at] == '\'') {
        const auto close = text.find_first_of(text[at] == '"' ? "\"\n" : "'\n", at + 1);
        if (close != std::string::npos && text[close] == text[at]) {
            return close + 1;
        }
        return std::nullopt;
    }
    auto end = at;
    while (end < text.size() && !isSpace(text[end]) &&
           std::string_view(",;&\"'<>").find(text[end]) == std::string_view::npos) {
        ++end;
    }
    return end > at ? std::optional<std::size_t>(end) : std::nullopt;
}

// "password = x", "\"token\": \"x\"", "Authorization: Bearer x": the value
// after a key naming a secret becomes the placeholder (in its quotes, if it
// had them). One pass over the text: each "=" or ":" looks back over the key
// before it and forward over its value, so a long run of letters costs no
// more than its length. A value already redacted stays as it is.
std::string hideKeyValues(const std::string& text) {
    std::string result;
    std::size_t copied = 0; // the text before this is in `result`
    std::size_t floor = 0;  // no key reaches back before this (the last match's end)
    std::size_t at = 0;
    while ((at = text.find_first_of("=:", at)) != std::string::npos) {
        // The key: a run of word characters, "." and "-", then an optional
        // closing quote and blanks before the separator.
        auto keyEnd = at;
        while (keyEnd > floor && isSpace(text[keyEnd - 1])) {
            --keyEnd;
        }
        if (keyEnd > floor && text[keyEnd - 1] == '"') {
            --keyEnd;
        }
        auto keyStart = keyEnd;
        while (keyStart > floor && isKeyCharacter(text[keyStart - 1])) {
            --keyStart;
        }
        // "api key": the one blank a key may hold.
        if (startsCaseless(text, keyStart, "key") && keyStart >= floor + 4 && text[keyStart - 1] == ' ' &&
            startsCaseless(text, keyStart - 4, "api")) {
            keyStart -= 4;
            while (keyStart > floor && isKeyCharacter(text[keyStart - 1])) {
                --keyStart;
            }
        }
        if (keyStart == keyEnd || !namesSecret(std::string_view(text).substr(keyStart, keyEnd - keyStart))) {
            ++at;
            continue;
        }
        // The value, after blanks and an optional "bearer " or "basic ".
        auto valueStart = at + 1;
        while (valueStart < text.size() && isSpace(text[valueStart])) {
            ++valueStart;
        }
        for (std::string_view scheme : {"bearer", "basic"}) {
            auto after = valueStart + scheme.size();
            if (startsCaseless(text, valueStart, scheme) && after < text.size() && isSpace(text[after])) {
                while (after < text.size() && isSpace(text[after])) {
                    ++after;
                }
                if (text.compare(after, redacted.size(), redacted) == 0 || valueEnd(text, after)) {
                    valueStart = after;
                }
                break;
            }
        }
        if (text.compare(valueStart, redacted.size(), redacted) == 0) {
            at = floor = valueStart + redacted.size(); // already hidden
            continue;
        }
        const auto end = valueEnd(text, valueStart);
        if (!end) {
            ++at;
            continue;
        }
        const auto value = std::string_view(text).substr(valueStart, *end - valueStart);
        result.append(text, copied, valueStart - copied);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
            result += value.front();
            result += redacted;
            result += value.front();
        } else {
            result += redacted;
        }
        copied = at = floor = *end;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// One pass of undoing JSON escapes: "\/" is "/", "\u0041"-style escapes
// (surrogate pairs joined) are their characters. An escaped backslash stays
// as written, and so do escapes that would give a backslash, a control
// character or a lone surrogate.
std::string escapesUndoneOnce(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text);
    }
    auto hexAt = [&](std::size_t at) -> std::optional<std::uint32_t> {
        if (at + 4 > text.size()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = text[i];
            const int digit = isAsciiDigit(c)        ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    };
    auto appendUtf8 = [](std::string& out, std::uint32_t point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    };
    auto isKept = [](std::uint32_t point) {
        return point < 0x20 || point == 0x7F || point == '\\' || (point >= 0xD800 && point <= 0xDFFF);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == '/') {
            out += '/';
            ++i;
            continue;
        }
        if (next == 'u') {
            if (auto point = hexAt(i + 2)) {
                std::size_t length = 6;
                if (*point >= 0xD800 && *point <= 0xDBFF && i + 12 <= text.size() && text[i + 6] == '\\' &&
                    text[i + 7] == 'u') {
                    if (auto low = hexAt(i + 8); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        *point = 0x10000 + ((*point - 0xD800) << 10) + (*low - 0xDC00);
                        length = 12;
                    }
                }
                if (!isKept(*point)) {
                    appendUtf8(out, *point);
                    i += length - 1;
                    continue;
                }
            }
        }
        // Any other escape (and one kept) stays as written, its two
        // characters together.
        out += text[i];
        out += next;
        ++i;
    }
    return out;
}

// The text as it will be read: JSON escapes undone until none is left to
// undo, so a second redaction finds nothing new. (Undone digits can complete
// a broken "\u" before them into an escape; each such level takes four
// escapes of the level below, so a few passes reach the end for any text.)
std::string withEscapesUndone(std::string_view text) {
    std::string current(text);
    for (int pass = 0; pass < 16; ++pass) {
        auto next = escapesUndoneOnce(current);
        if (next == current) {
            break;
        }
        current = std::move(next);
    }
    return current;
}

std::string hideSecrets(std::string text) {
    // URL user-info, query and fragment.
    text = hideUrlParts(text, UrlPart::queryAndFragment);
    text = hideUrlParts(text, UrlPart::userInfo);
    // E-mail addresses.
    text =
        replaceAll(text, R"((?<![\p{L}\p{N}._%+-])[\p{L}\p{N}._%+-]+@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)*\.\p{L}{2,})",
                   0, constant(redacted));
    // JSON web tokens.
    text = replaceAll(text, R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)", 0, constant(redacted));
    // Values after keys that name a secret, then bearer and basic credentials.
    text = hideKeyValues(text);
    text = replaceAll(text, R"(\b((?:bearer|basic)\s+)[A-Za-z0-9._~+/=-]+)", UREGEX_CASE_INSENSITIVE,
                      keepingFirst(redacted));
    // Access tokens of well-known services, wherever they stand: inside a
    // word, a path, a URL path or a mangled name.
    text = replaceAll(
        text,
        R"(gh[pousr]_[A-Za-z0-9]{30,}|github_pat_[A-Za-z0-9_]{30,}|glpat-[A-Za-z0-9_-]{20,}|xox[abposr]-[A-Za-z0-9-]{10,}|[sr]k_(?:live|test)_[A-Za-z0-9]{16,}|A(?:KIA|SIA)[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{35}|npm_[A-Za-z0-9]{36}|hf_[A-Za-z0-9]{30,})",
        0, constant(redacted));
    // Long runs of base64 or hex that mix letters and digits. An absolute
    // path is judged one component at a time, so only the secret-shaped
    // component goes; a mangled symbol name stays only when it is one.
    text =
        replaceAll(text, R"([A-Za-z0-9+/=_-]{32,})", 0, [](const icu::RegexMatcher& m) -> std::optional<std::string> {
            auto run = group(m, 0);
            if (!run.starts_with("/")) {
                if (!isSecretShaped(run)) {
                    return std::nullopt;
                }
                return redacted;
            }
            std::string result;
            bool changed = false;
            std::size_t from = 0;
            while (from <= run.size()) {
                auto slash = std::min(run.find('/', from), run.size());
                auto component = run.substr(from, slash - from);
                if (isSecretShaped(component)) {
                    result += redacted;
                    changed = true;
                } else {
                    result += component;
                }
                if (slash < run.size()) {
                    result += '/';
                }
                from = slash + 1;
            }
            if (!changed) {
                return std::nullopt;
            }
            return result;
        });
    return text;
}

std::string hideAddresses(std::string text) {
    text = replaceAll(
        text, R"((?<![0-9A-Fa-f:])[0-9A-Fa-f]{2}(?:([:-])[0-9A-Fa-f]{2})(?:\1[0-9A-Fa-f]{2}){4}(?![0-9A-Fa-f:]))", 0,
        constant(redacted));
    text = replaceAll(text, R"((?<![\d.])\d{1,3}(?:\.\d{1,3}){3}(?![\d.]*\d))", 0,
                      [](const icu::RegexMatcher& m) -> std::optional<std::string> {
                          auto candidate = group(m, 0);
                          in_addr address{};
                          if (inet_pton(AF_INET, candidate.c_str(), &address) != 1 || candidate.starts_with("127.")) {
                              return std::nullopt;
                          }
                          return redacted;
                      });
    text = replaceAll(text, R"((?<![0-9A-Za-z:.])[0-9A-Fa-f]{0,4}(?::[0-9A-Fa-f]{0,4}){2,7}(?:%[A-Za-z0-9]+)?)", 0,
                      [](const icu::RegexMatcher& m) -> std::optional<std::string> {
                          auto candidate = group(m, 0);
                          auto zone = candidate.find('%');
                          auto bare = candidate.substr(0, zone);
                          in6_addr address{};
                          if (inet_pton(AF_INET6, bare.c_str(), &address) != 1 || bare == "::1" || bare == "::") {
                              return std::nullopt;
                          }
                          return redacted;
                      });
    return text;
}

std::optional<std::string> firstLine(const std::filesystem::path& file) {
    auto contents = RegularFile::read(file, {.maxBytes = 64 * 1024});
    if (!contents) {
        return std::nullopt;
    }
    auto line = contents->substr(0, contents->find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

void addWords(std::vector<std::string>& names, const std::string& text, char separator) {
    std::size_t from = 0;
    while (from <= text.size()) {
        auto end = text.find(separator, from);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > from) {
            names.push_back(text.substr(from, end - from));
        }
        from = end + 1;
    }
}

} // namespace

const std::vector<std::string>& ReportRedaction::machineIdentifierKeys() {
    static const std::vector<std::string> keys = {"crashReporterKey", "bootSessionUUID", "sleepWakeUUID"};
    return keys;
}

ReportRedaction::ReportRedaction(std::string homePath, std::vector<std::string> names, std::string login,
                                 std::vector<std::string> identifiers)
    : homePath_(std::move(homePath)), login_(std::move(login)), identifiers_(std::move(identifiers)) {
    std::vector<std::pair<std::size_t, std::string>> counted;
    for (auto& name : names) {
        auto count = graphemes(name);
        // A name the placeholder itself spells would be hidden again on every pass.
        if (count >= 2 && !equalsCaseless(name, "redacted")) {
            counted.emplace_back(count, std::move(name));
        }
    }
    std::stable_sort(counted.begin(), counted.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& entry : counted) {
        names_.push_back(std::move(entry.second));
    }
    while (homePath_.size() > 1 && homePath_.back() == '/') {
        homePath_.pop_back();
    }
    if (!homePath_.empty() && homePath_ != "/") {
        std::vector<std::string> plain = {homePath_};
        std::error_code ignored;
        auto resolved = std::filesystem::canonical(homePath_, ignored).string();
        if (!resolved.empty() && resolved != homePath_ && resolved != "/") {
            plain.push_back(resolved);
        }
        for (auto& spelling : plain) {
            homeSpellings_.push_back(spelling);
            homeSpellings_.push_back(jsonEscaped(spelling));
            if (const auto encoded = percentEncoded(spelling, "/"); encoded != spelling) {
                homeSpellings_.push_back(encoded);
            }
        }
        std::stable_sort(homeSpellings_.begin(), homeSpellings_.end(),
                         [](auto& a, auto& b) { return a.size() > b.size(); });
    }
}

ReportRedaction ReportRedaction::current() {
    std::string home;
    std::string login;
    if (auto entry = passwordEntry()) {
        home = entry->directory;
        login = entry->name;
    }
    if (const char* variable = std::getenv("HOME"); variable && *variable && home.empty()) {
        home = variable;
    }
    auto redaction = ReportRedaction(home, personalNames(), login, machineIdentifiers());
    // $HOME may be spelt otherwise than the password entry.
    if (const char* variable = std::getenv("HOME"); variable && *variable && home != variable) {
        auto extra = ReportRedaction(variable, {}, {}, {});
        redaction.homeSpellings_.insert(redaction.homeSpellings_.end(), extra.homeSpellings_.begin(),
                                        extra.homeSpellings_.end());
        std::stable_sort(redaction.homeSpellings_.begin(), redaction.homeSpellings_.end(),
                         [](auto& a, auto& b) { return a.size() > b.size(); });
    }
    return redaction;
}

std::string ReportRedaction::apply(std::string_view input) const {
    // The rules read the text as a reader of the report would: JSON escapes
    // ("\/", "\u002F") undone first, so no secret or path hides behind them.
    std::string text = hideSecrets(withEscapesUndone(input));

    // The home folder in every spelling, only where a path component ends.
    for (auto& spelling : homeSpellings_) {
        text = replaceAll(text, literal(spelling) + componentEnd, 0, constant("~"));
    }
    if (!login_.empty()) {
        text = replaceAll(text, "~" + literal(login_) + componentEnd, 0, constant("~"));
    }

    // Machine identifiers in key-value form.
    std::string keys;
    for (auto& key : machineIdentifierKeys()) {
        keys += (keys.empty() ? "" : "|") + key;
    }
    text = replaceAll(text, "(\"(?:" + keys + ")\"\\s*:\\s*)\"[^\"]*\"", 0, keepingFirst("\"" + redacted + "\""));

    // Other homes and labels first: "~/home/bob" is then shortened like any
    // path below the home, and a second pass finds nothing new.
    text = hideLabels(text);
    text = shortenHomePaths(text);

    for (auto& identifier : identifiers_) {
        if (identifier.size() >= 8) {
            text = replaceAll(text, literal(identifier), UREGEX_CASE_INSENSITIVE, constant(redacted));
        }
    }
    text = hideAddresses(text);

    for (auto& name : names_) {
        text = replaceAll(text, "(?<![\\p{L}\\p{N}])" + literal(name) + "(?![\\p{L}\\p{N}])", UREGEX_CASE_INSENSITIVE,
                          constant(redacted));
    }
    return text;
}

std::vector<std::string> ReportRedaction::personalNames(const std::filesystem::path& systemRoot) {
    std::vector<std::string> names;
    if (auto entry = passwordEntry()) {
        if (!entry->name.empty()) {
            names.push_back(entry->name);
        }
        const std::string& gecos = entry->gecos;
        auto fullName = gecos.substr(0, gecos.find(','));
        if (!fullName.empty()) {
            names.push_back(fullName);
            addWords(names, fullName, ' ');
        }
    }
    utsname system{};
    if (::uname(&system) == 0 && system.nodename[0] != '\0') {
        std::string node = system.nodename;
        names.push_back(node);
        if (auto dot = node.find('.'); dot != std::string::npos && dot > 0) {
            names.push_back(node.substr(0, dot));
        }
    }
    if (auto hostname = firstLine(systemRoot / "etc/hostname")) {
        names.push_back(*hostname);
    }
    if (auto info = RegularFile::read(systemRoot / "etc/machine-info", {.maxBytes = 64 * 1024})) {
        std::size_t from = 0;
        while (from < info->size()) {
            auto end = info->find('\n', from);
            if (end == std::string::npos) {
                end = info->size();
            }
            auto line = info->substr(from, end - from);
            if (line.starts_with("PRETTY_HOSTNAME=")) {
                auto value = line.substr(16);
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                if (!value.empty()) {
                    names.push_back(value);
                }
            }
            from = end + 1;
        }
    }
    return names;
}

std::vector<std::string> ReportRedaction::machineIdentifiers(const std::filesystem::path& systemRoot) {
    std::vector<std::string> identifiers;
    for (auto file : {"etc/machine-id", "proc/sys/kernel/random/boot_id"}) {
        auto line = firstLine(systemRoot / file);
        if (!line) {
            continue;
        }
        identifiers.push_back(*line);
        std::string plain;
        for (char c : *line) {
            if (c != '-') {
                plain += c;
            }
        }
        if (plain != *line) {
            identifiers.push_back(plain);
        } else if (plain.size() == 32) {
            identifiers.push_back(plain.substr(0, 8) + "-" + plain.substr(8, 4) + "-" + plain.substr(12, 4) + "-" +
                                  plain.substr(16, 4) + "-" + plain.substr(20));
        }
    }
    return identifiers;
}

} // namespace duruzivoza
