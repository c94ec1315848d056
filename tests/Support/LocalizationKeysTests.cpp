// Every localization key the sources use must have a text in both shipped
// languages, and each text's placeholders must take what the code passes. The
// keys are read from the sources themselves: calls L("key", ...) and
// format("key", {...}) whose key is a string literal.
#include "Platform/RegularFile.h"
#include "Support/FormatSignature.h"
#include "Support/PluralTable.h"
#include "Support/StringsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using namespace duruzivoza;

namespace {

struct Call {
    std::string where; // file:line
    std::string key;
    std::optional<std::size_t> argumentCount; // absent when the code passes a ready-made list
};

bool isIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The source with comments blanked out (line breaks kept) and literals intact.
std::string withoutComments(const std::string& source) {
    std::string out = source;
    std::size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') {
                out[i++] = ' ';
            }
        } else if (out.compare(i, 2, "/*") == 0) {
            std::size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i) {
                if (out[i] != '\n') {
                    out[i] = ' ';
                }
            }
        } else if (out[i] == 'R' && out.compare(i, 2, "R\"") == 0 && (i == 0 || !isIdentifierCharacter(out[i - 1]))) {
            const std::size_t open = out.find('(', i + 2);
            if (open == std::string::npos) {
                break;
            }
            const std::string close = ")" + out.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = out.find(close, open);
            i = end == std::string::npos ? out.size() : end + close.size();
        } else if (out[i] == '"' || out[i] == '\'') {
            const char quote = out[i++];
            while (i < out.size() && out[i] != quote && out[i] != '\n') {
                i += out[i] == '\\' ? 2 : 1;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// Reads a string literal starting at the opening quote; returns its text and
// moves past it.
std::optional<std::string> stringLiteral(const std::string& text, std::size_t& at) {
    if (at >= text.size() || text[at] != '"') {
        return std::nullopt;
    }
    std::string value;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') {
            ++at;
            return value;
        }
        if (c == '\n') {
            return std::nullopt;
        }
        if (c == '\\' && at + 1 < text.size()) {
            char e = text[++at];
            value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
            continue;
        }
        value.push_back(c);
    }
    return std::nullopt;
}

void skipSpace(const std::string& text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
        ++at;
    }
}

// The top-level pieces of a list up to its closing bracket; `at` is just after
// the opening one and ends just after the closing one.
std::optional<std::vector<std::string>> listPieces(const std::string& text, std::size_t& at, char closing) {
    std::vector<std::string> pieces;
    std::string current;
    int depth = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == '"' || c == '\'') {
            const char quote = c;
            std::size_t start = at++;
            while (at < text.size() && text[at] != quote) {
                at += text[at] == '\\' ? 2 : 1;
            }
            ++at;
            current += text.substr(start, at - start);
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                if (c != closing) {
                    return std::nullopt;
                }
                ++at;
                pieces.push_back(current);
                return pieces;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back(current);
            current.clear();
            ++at;
            continue;
        }
        current.push_back(c);
        ++at;
    }
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::vector<Call> calls(const std::string& source, const std::string& fileName) {
    const std::string text = withoutComments(source);
    std::vector<Call> found;
    for (const std::string name : {"L", "format"}) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            if (at > 0 && isIdentifierCharacter(text[at - 1])) {
                continue;
            }
            std::size_t after = at + name.size();
            if (after < text.size() && isIdentifierCharacter(text[after])) {
                continue;
            }
            // Member calls and other namespaces' format (fmt::, std::) are not ours.
            std::size_t before = at;
            while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) {
                --before;
            }
            if (before > 0 && (text[before - 1] == '.' || text[before - 1] == '>')) {
                continue;
            }
            if (before >= 2 && text.compare(before - 2, 2, "::") == 0 &&
                !(before >= 12 && text.compare(before - 12, 12, "duruzivoza::") == 0)) {
                continue;
            }
            skipSpace(text, after);
            if (after >= text.size() || text[after] != '(') {
                continue;
            }
            ++after;
            skipSpace(text, after);
            std::size_t literalAt = after;
            auto key = stringLiteral(text, literalAt);
            if (!key) {
                continue;
            }
            std::size_t rest = literalAt;
            skipSpace(text, rest);
            if (rest >= text.size() || (text[rest] != ',' && text[rest] != ')')) {
                continue; // a key put together from pieces
            }
            Call call;
            call.key = *key;
            call.where = fileName + ":" +
                         std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
            std::size_t listAt = after;
            auto pieces = listPieces(text, listAt, ')');
            if (!pieces) {
                continue;
            }
            if (name == "L") {
                call.argumentCount = pieces->size() - 1;
            } else if (pieces->size() == 2) {
                const std::string second = trimmed((*pieces)[1]);
                if (!second.empty() && second.front() == '{' && second.back() == '}') {
                    std::size_t braceAt = 1;
                    auto elements = listPieces(second, braceAt, '}');
                    if (elements && braceAt == second.size()) {
                        call.argumentCount =
                            elements->size() == 1 && trimmed(elements->front()).empty() ? 0 : elements->size();
                    }
                }
            } else {
                continue;
            }
            found.push_back(std::move(call));
        }
    }
    return found;
}

struct LanguageTexts {
    StringsTable strings;
    std::map<std::string, std::optional<std::string>> plurals; // key -> expanded (absent: dropped entry)

    bool has(const std::string& key) const { return strings.contains(key) || plurals.contains(key); }

    // The format the lookup checks: the plural entry's expanded form, else the text.
    std::optional<std::string> checkedFormat(const std::string& key) const {
        if (auto it = plurals.find(key); it != plurals.end()) {
            return it->second;
        }
        return strings.text(key);
    }
};

const std::filesystem::path sourceDirectory = DERUZEV_SOURCE_DIR;
const std::filesystem::path bundle = sourceDirectory / "DuruzivOza/Resources/DuruzivOza_DuruzivOza.bundle";

LanguageTexts load(const std::string& language, std::vector<std::string>& problems) {
    LanguageTexts texts;
    const auto folder = bundle / (language + ".lproj");
    const auto stringsFile = folder / "Localizable.strings";
    auto contents = RegularFile::read(stringsFile);
    if (!contents) {
        problems.push_back(stringsFile.string() + " cannot be read");
    } else {
        StringsTable::Problem problem;
        std::vector<std::string> repeated;
        auto table = StringsTable::parse(*contents, &problem, &repeated);
        if (!table) {
            problems.push_back(stringsFile.string() + ":" + std::to_string(problem.line) + ": " + problem.message);
        } else {
            texts.strings = std::move(*table);
        }
        for (const auto& key : repeated) {
            problems.push_back(stringsFile.string() + ": key \"" + key + "\" is given more than once");
        }
    }
    const auto pluralFile = folder / "Localizable.stringsdict";
    if (std::filesystem::exists(pluralFile)) {
        auto dictionary = PluralTable::readPropertyList(pluralFile);
        if (!dictionary || !dictionary->is_object()) {
            problems.push_back(pluralFile.string() + " is not a property-list dictionary");
        } else {
            for (const auto& [key, entry] : dictionary->items()) {
                texts.plurals[key] = PluralTable::expanded(entry);
                if (!texts.plurals[key]) {
                    problems.push_back(pluralFile.string() + ": plural entry \"" + key + "\" is not well formed");
                }
            }
        }
    }
    return texts;
}

std::string describe(const std::optional<std::vector<FormatSignature::Kind>>& kinds) {
    if (!kinds) {
        return "an inconsistent argument list";
    }
    static const char* names[] = {"object", "integer", "floatingPoint", "unsupported"};
    std::string out = "(";
    for (std::size_t i = 0; i < kinds->size(); ++i) {
        out += (i ? ", " : "") + std::string(names[static_cast<int>((*kinds)[i])]);
    }
    return out + ")";
}

std::vector<Call> sourceCalls() {
    std::vector<Call> all;
    for (const char* folder : {"DuruzivOza", "DeruzevApp"}) {
        const auto root = sourceDirectory / folder;
        if (!std::filesystem::is_directory(root)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() ||
                (extension != ".h" && extension != ".cpp" && extension != ".hpp" && extension != ".cc")) {
                continue;
            }
            auto contents = RegularFile::read(entry.path());
            if (!contents) {
                continue;
            }
            auto found = calls(*contents, std::filesystem::relative(entry.path(), sourceDirectory).string());
            all.insert(all.end(), found.begin(), found.end());
        }
    }
    return all;
}

} // namespace

TEST(LocalizationKeyExtraction, FindsLiteralKeysAndCountsArguments) {
    const std::string source = R"SRC(
        // L("commented.out") is no call
        /* format("commented.too", {}) */
        auto a = L("plain.key");
        auto b = L("with.two", name, static_cast<std::int64_t>(count(x, y)));
        auto c = duruzivoza::format("listed", {first, "a, b", 'x'});
        auto d = format("empty.list", {});
        auto e = format("ready.made", arguments);
        auto f = fmt::format("{} {}", 1, 2);
        auto g = std::format("{}", 1);
        auto h = L("pieced." + name);
        auto i = text.format("member");
        auto j = L(
            "spread",
            value);
        auto k = L("call.in.argument", ByteCountText::file(f(1, 2)));
    )SRC";
    const auto found = calls(source, "file.cpp");
    std::map<std::string, std::optional<std::size_t>> counts;
    for (const auto& call : found) {
        counts[call.key] = call.argumentCount;
    }
    const std::map<std::string, std::optional<std::size_t>> expected{
        {"plain.key", 0}, {"with.two", 2},         {"listed", 3}, {"empty.list", 0}, {"ready.made", std::nullopt},
        {"spread", 1},    {"call.in.argument", 1},
    };
    EXPECT_EQ(counts, expected);
    for (const auto& call : found) {
        if (call.key == "spread") {
            EXPECT_EQ(call.where, "file.cpp:13");
        }
    }
}

TEST(LocalizationKeys, EveryUsedKeyHasFittingTextsInBothLanguages) {
    std::vector<std::string> problems;
    const LanguageTexts english = load("en", problems);
    const LanguageTexts turkish = load("tr", problems);
    const std::vector<std::pair<std::string, const LanguageTexts*>> languages{{"en", &english}, {"tr", &turkish}};

    for (const auto& call : sourceCalls()) {
        for (const auto& [language, texts] : languages) {
            if (!texts->has(call.key)) {
                problems.push_back(call.where + ": \"" + call.key + "\" has no " + language + " text");
                continue;
            }
            const auto format = texts->checkedFormat(call.key);
            if (!format) {
                continue; // a dropped plural entry, reported above
            }
            const FormatSignature signature(*format);
            if (!signature.kinds()) {
                problems.push_back(call.where + ": the " + language + " text of \"" + call.key +
                                   "\" has an inconsistent argument list");
            } else if (call.argumentCount && signature.kinds()->size() != *call.argumentCount) {
                problems.push_back(call.where + ": \"" + call.key + "\" is called with " +
                                   std::to_string(*call.argumentCount) + " argument(s) but its " + language +
                                   " text takes " + describe(signature.kinds()));
            }
        }
    }

    // Both languages hold the same keys, and each key's texts take the same arguments.
    std::set<std::string> keys;
    for (const auto& [language, texts] : languages) {
        for (const auto& [key, text] : texts->strings.entries()) {
            keys.insert(key);
        }
        for (const auto& [key, expanded] : texts->plurals) {
            keys.insert(key);
        }
    }
    for (const auto& key : keys) {
        if (!english.has(key) || !turkish.has(key)) {
            problems.push_back("\"" + key + "\" is in only one of the en and tr tables");
            continue;
        }
        const auto englishFormat = english.checkedFormat(key);
        const auto turkishFormat = turkish.checkedFormat(key);
        if (englishFormat && turkishFormat &&
            FormatSignature(*englishFormat).kinds() != FormatSignature(*turkishFormat).kinds()) {
            problems.push_back("\"" + key + "\": the en text takes " +
                               describe(FormatSignature(*englishFormat).kinds()) + " but the tr text takes " +
                               describe(FormatSignature(*turkishFormat).kinds()));
        }
    }

    std::ostringstream report;
    for (const auto& problem : problems) {
        report << "\n  " << problem;
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " localization problem(s):" << report.str();
}
