// Every localization key the sources use must have a text in English and in
// the base language, and each text's placeholders must take what the code
// passes; every other language of the bundle must match English key for key,
// with the plural forms its numbers need. The keys are read from the sources
// themselves: calls L("key", ...) and format("key", {...}) whose key is a
// string literal.
#include "Platform/RegularFile.h"
#include "Support/FormatSignature.h"
#include "Support/LocalizationCatalog.h"
#include "Support/LocalizedFormat.h"
#include "Support/PluralTable.h"
#include "Support/StringsTable.h"
#include "TestPaths.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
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
    std::map<std::string, PluralTable::Entry> pluralEntries;   // the well-formed ones, whole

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

LanguageTexts load(const std::filesystem::path& bundleFolder, const std::string& language,
                   std::vector<std::string>& problems) {
    LanguageTexts texts;
    const auto folder = bundleFolder / (language + ".lproj");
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
                if (auto whole = PluralTable::entry(entry)) {
                    texts.pluralEntries[key] = std::move(*whole);
                } else {
                    problems.push_back(pluralFile.string() + ": plural entry \"" + key + "\" is not well formed");
                }
            }
        }
    }
    return texts;
}

LanguageTexts load(const std::string& language, std::vector<std::string>& problems) {
    return load(bundle, language, problems);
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

// The languages of a bundle folder: its ".lproj" folders, sorted.
std::vector<std::string> bundleLanguages(const std::filesystem::path& bundleFolder) {
    std::vector<std::string> languages;
    for (const auto& entry : std::filesystem::directory_iterator(bundleFolder)) {
        if (entry.is_directory() && entry.path().extension() == ".lproj") {
            languages.push_back(entry.path().stem().string());
        }
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

// The plural categories a language's numbers fall into (ICU's rules for it).
std::set<std::string> pluralCategories(const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language, status);
    if (U_FAILURE(status) || locale.isBogus()) {
        status = U_ZERO_ERROR;
        locale = icu::Locale(language.c_str());
    }
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    std::set<std::string> categories;
    if (U_FAILURE(status) || !rules) {
        return {"other"};
    }
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    for (const char* keyword = keywords ? keywords->next(nullptr, status) : nullptr; keyword && U_SUCCESS(status);
         keyword = keywords->next(nullptr, status)) {
        categories.insert(keyword);
    }
    return categories;
}

std::string joined(const std::set<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        out += (out.empty() ? "" : ", ") + word;
    }
    return out;
}

// Every language of a bundle measured against English: each English key has a
// text taking the same arguments (count and kind, in order), no language has
// keys English lacks, and every plural entry holds exactly the categories the
// language's numbers need ("zero" may always be there besides).
std::vector<std::string> bundleProblems(const std::filesystem::path& bundleFolder) {
    std::vector<std::string> problems;
    const LanguageTexts english = load(bundleFolder, "en", problems);
    for (const auto& language : bundleLanguages(bundleFolder)) {
        const LanguageTexts own = language == "en" ? LanguageTexts{} : load(bundleFolder, language, problems);
        const LanguageTexts& texts = language == "en" ? english : own;
        if (language != "en") {
            std::set<std::string> englishKeys;
            for (const auto& [key, text] : english.strings.entries()) {
                englishKeys.insert(key);
            }
            for (const auto& [key, expanded] : english.plurals) {
                englishKeys.insert(key);
            }
            for (const auto& key : englishKeys) {
                if (!texts.has(key)) {
                    problems.push_back(language + ": \"" + key + "\" has no text");
                    continue;
                }
                if (english.plurals.contains(key) && !texts.plurals.contains(key)) {
                    problems.push_back(language + ": \"" + key + "\" is counted in English but has no plural entry");
                }
                const auto englishFormat = english.checkedFormat(key);
                const auto ownFormat = texts.checkedFormat(key);
                if (englishFormat && ownFormat &&
                    FormatSignature(*englishFormat).kinds() != FormatSignature(*ownFormat).kinds()) {
                    problems.push_back(language + ": \"" + key + "\" takes " +
                                       describe(FormatSignature(*ownFormat).kinds()) + " but the en text takes " +
                                       describe(FormatSignature(*englishFormat).kinds()));
                }
            }
            auto extra = [&](const std::string& key) {
                if (!english.has(key)) {
                    problems.push_back(language + ": \"" + key + "\" is not in the en table");
                }
            };
            for (const auto& [key, text] : texts.strings.entries()) {
                extra(key);
            }
            for (const auto& [key, expanded] : texts.plurals) {
                extra(key);
            }
        }
        const auto needed = pluralCategories(language);
        for (const auto& [key, entry] : texts.pluralEntries) {
            for (const auto& [name, variable] : entry.variables) {
                std::set<std::string> present;
                for (const auto& [category, text] : variable.categories) {
                    present.insert(category);
                }
                std::set<std::string> lacking;
                std::set_difference(needed.begin(), needed.end(), present.begin(), present.end(),
                                    std::inserter(lacking, lacking.end()));
                std::set<std::string> unused;
                for (const auto& category : present) {
                    if (!needed.contains(category) && category != "zero") {
                        unused.insert(category);
                    }
                }
                if (!lacking.empty()) {
                    problems.push_back(language + ": \"" + key + "\" (" + name + ") lacks the plural categories " +
                                       joined(lacking));
                }
                if (!unused.empty()) {
                    problems.push_back(language + ": \"" + key + "\" (" + name +
                                       ") has plural categories the language never uses: " + joined(unused));
                }
            }
        }
    }
    return problems;
}

std::string report(const std::vector<std::string>& problems) {
    std::ostringstream out;
    for (const auto& problem : problems) {
        out << "\n  " << problem;
    }
    return out.str();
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

TEST(LocalizationKeys, EveryUsedKeyHasFittingTextsInEveryLanguage) {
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

    // Every language of the bundle holds the same keys as English, with the
    // same arguments and the plural forms it needs.
    const auto fromBundle = bundleProblems(bundle);
    problems.insert(problems.end(), fromBundle.begin(), fromBundle.end());

    EXPECT_TRUE(problems.empty()) << problems.size() << " localization problem(s):" << report(problems);
}

namespace {

// A plural entry of one variable "n" (value type "lld") with the given
// category texts, as a stringsdict fragment.
std::string pluralEntry(const std::string& key, const std::string& format,
                        const std::vector<std::pair<std::string, std::string>>& categories,
                        const std::string& valueType = "lld") {
    std::string out = "<key>" + key + "</key><dict><key>NSStringLocalizedFormatKey</key><string>" + format +
                      "</string><key>n</key><dict><key>NSStringFormatSpecTypeKey</key>"
                      "<string>NSStringPluralRuleType</string><key>NSStringFormatValueTypeKey</key><string>" +
                      valueType + "</string>";
    for (const auto& [category, text] : categories) {
        out += "<key>" + category + "</key><string>" + text + "</string>";
    }
    return out + "</dict></dict>";
}

std::string pluralFile(const std::vector<std::string>& entries) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& entry : entries) {
        out += entry;
    }
    return out + "</dict></plist>\n";
}

struct FixtureLanguage {
    std::string language;
    std::string strings;
    std::vector<std::string> plurals;
};

bool mentions(const std::vector<std::string>& problems, const std::vector<std::string>& words) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& problem) {
        return std::all_of(words.begin(), words.end(),
                           [&](const std::string& word) { return problem.find(word) != std::string::npos; });
    });
}

} // namespace

TEST(LocalizationBundleCheck, NamesTheLanguageAndKeyOfEachFault) {
    const std::string englishStrings = "\"title\" = \"Cleanup\";\n\"freed\" = \"%@ freed\";\n";
    const std::string englishCount = pluralEntry("count", "%#@n@", {{"one", "%lld file"}, {"other", "%lld files"}});
    const std::string russianCount = pluralEntry(
        "count", "%#@n@", {{"one", "%lld файл"}, {"few", "%lld файла"}, {"many", "%lld файлов"}, {"other", "%lld"}});
    struct Case {
        const char* name;
        FixtureLanguage other;
        std::vector<std::string> expected; // words one problem must hold together; empty: no problem
    };
    const std::vector<Case> cases{
        {"a complete language",
         {"ru", "\"title\" = \"Очистка\";\n\"freed\" = \"Освобождено %@\";\n", {russianCount}},
         {}},
        {"a missing key",
         {"de",
          "\"title\" = \"Bereinigung\";\n",
          {pluralEntry("count", "%#@n@", {{"one", "%lld Datei"}, {"other", "%lld Dateien"}})}},
         {"de", "\"freed\"", "no text"}},
        {"a lacking few in Russian",
         {"ru",
          "\"title\" = \"Очистка\";\n\"freed\" = \"Освобождено %@\";\n",
          {pluralEntry("count", "%#@n@", {{"one", "%lld файл"}, {"many", "%lld файлов"}, {"other", "%lld"}})}},
         {"ru", "\"count\"", "few"}},
        {"a number where English takes a text",
         {"ja",
          "\"title\" = \"クリーンアップ\";\n\"freed\" = \"%lld 解放\";\n",
          {pluralEntry("count", "%#@n@", {{"other", "%lld 件"}})}},
         {"ja", "\"freed\"", "integer"}},
        {"one argument too many",
         {"ja",
          "\"title\" = \"クリーンアップ\";\n\"freed\" = \"%1$@ %2$@ 解放\";\n",
          {pluralEntry("count", "%#@n@", {{"other", "%lld 件"}})}},
         {"ja", "\"freed\"", "(object, object)"}},
        {"a counted text without plural forms",
         {"ja", "\"title\" = \"クリーンアップ\";\n\"freed\" = \"%@ 解放\";\n\"count\" = \"%lld 件\";\n", {}},
         {"ja", "\"count\"", "no plural entry"}},
        {"a category the language never uses",
         {"ja",
          "\"title\" = \"クリーンアップ\";\n\"freed\" = \"%@ 解放\";\n",
          {pluralEntry("count", "%#@n@", {{"one", "%lld 件"}, {"other", "%lld 件"}})}},
         {"ja", "\"count\"", "never uses: one"}},
        {"zero beside the needed ones",
         {"de",
          "\"title\" = \"Bereinigung\";\n\"freed\" = \"%@ frei\";\n",
          {pluralEntry("count", "%#@n@", {{"zero", "keine Datei"}, {"one", "%lld Datei"}, {"other", "%lld Dateien"}})}},
         {}},
        {"a key English lacks",
         {"de",
          "\"title\" = \"Bereinigung\";\n\"freed\" = \"%@ frei\";\n\"stray\" = \"x\";\n",
          {pluralEntry("count", "%#@n@", {{"one", "%lld Datei"}, {"other", "%lld Dateien"}})}},
         {"de", "\"stray\"", "not in the en table"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TemporaryFolder folder;
        folder.write("Texts.bundle/en.lproj/Localizable.strings", englishStrings);
        folder.write("Texts.bundle/en.lproj/Localizable.stringsdict", pluralFile({englishCount}));
        const auto lproj = "Texts.bundle/" + testCase.other.language + ".lproj/";
        folder.write(lproj + "Localizable.strings", testCase.other.strings);
        if (!testCase.other.plurals.empty()) {
            folder.write(lproj + "Localizable.stringsdict", pluralFile(testCase.other.plurals));
        }
        const auto problems = bundleProblems(folder / "Texts.bundle");
        if (testCase.expected.empty()) {
            EXPECT_TRUE(problems.empty()) << report(problems);
        } else {
            EXPECT_TRUE(mentions(problems, testCase.expected)) << report(problems);
        }
    }
}

TEST(LocalizationBundleCheck, EnglishItselfNeedsItsTwoCategories) {
    test::TemporaryFolder folder;
    folder.write("Texts.bundle/en.lproj/Localizable.strings", "");
    folder.write("Texts.bundle/en.lproj/Localizable.stringsdict",
                 pluralFile({pluralEntry("count", "%#@n@", {{"other", "%lld files"}})}));
    EXPECT_TRUE(mentions(bundleProblems(folder / "Texts.bundle"), {"en", "\"count\"", "lacks", "one"}));
}

TEST(LocalizationBundlePlurals, TheShippedTablesPickTheFormTheNumberAsks) {
    const auto english = LocalizationCatalog::load(bundle, "en", "en_US");
    EXPECT_EQ(english.format("ui.item_count", {std::int64_t{1}}), "1 item");
    EXPECT_EQ(english.format("ui.item_count", {std::int64_t{2}}), "2 items");
    EXPECT_EQ(english.format("plan.skipped.total", {"3 MB", std::int64_t{1}}), "3 MB in 1 item will be skipped.");

    // Turkish puts the count first, by position.
    const auto turkish = LocalizationCatalog::load(bundle, "tr", "tr_TR");
    EXPECT_EQ(turkish.format("plan.skipped.total", {"3 MB", std::int64_t{5}}), "5 öğedeki 3 MB atlanacak.");

    // Russian: 1, 2 and 5 fall into three different forms of its own table.
    if (!std::filesystem::is_directory(bundle / "ru.lproj")) {
        GTEST_SKIP() << "no Russian texts in the bundle yet";
    }
    const auto russian = LocalizationCatalog::load(bundle, "ru", "ru_RU");
    const auto* entry = russian.localized().plurals.find("ui.item_count");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->variables.size(), 1u);
    const auto& categories = entry->variables.begin()->second.categories;
    for (const auto& [number, category] : std::vector<std::pair<std::int64_t, std::string>>{
             {1, "one"}, {2, "few"}, {5, "many"}, {21, "one"}, {22, "few"}, {11, "many"}}) {
        ASSERT_TRUE(categories.contains(category));
        std::string expected = categories.at(category);
        if (const auto at = expected.find("%lld"); at != std::string::npos) {
            expected.replace(at, 4, std::to_string(number));
        }
        EXPECT_EQ(russian.format("ui.item_count", {number}), expected) << number;
    }
}

namespace {

// The locale a language's texts are formatted in; Arabic in a region whose
// numbers use the Arabic-Indic digits.
std::string localeOf(const std::string& language) {
    if (language == "ar") {
        return "ar_EG";
    }
    std::string locale = language;
    std::replace(locale.begin(), locale.end(), '-', '_');
    return locale;
}

// The plural category ICU's rules give a whole number in a language, worked
// out here on its own so the lookup's choice is checked, not repeated.
std::string categoryOf(std::int64_t number, const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(localeOf(language).c_str()), status));
    if (U_FAILURE(status) || !rules) {
        return "other";
    }
    std::string category;
    rules->select(static_cast<int32_t>(number)).toUTF8String(category);
    return category;
}

// A text with every integer placeholder written as `number`, every text
// placeholder as `word` and each plural variable replaced by its category
// text for the number (filled the same way).
std::string filledIn(const std::string& text, const PluralTable::Entry& entry, const std::string& category,
                     const std::string& number, const std::string& word) {
    const auto reading = FormatSignature::read(text);
    std::string out;
    std::size_t at = 0;
    std::size_t next = 0;
    while (at < text.size()) {
        if (next < reading.placeholders.size() && reading.placeholders[next].begin == at) {
            const auto& placeholder = reading.placeholders[next++];
            if (placeholder.variable) {
                const auto& categories = entry.variables.at(*placeholder.variable).categories;
                const auto chosen = categories.contains(category) ? categories.at(category) : categories.at("other");
                out += filledIn(chosen, entry, category, number, word);
            } else {
                out += placeholder.kind == FormatSignature::Kind::integer ? number : word;
            }
            at = placeholder.end;
        } else if (at < reading.end && text.compare(at, 2, "%%") == 0) {
            out += '%';
            at += 2;
        } else {
            out += text[at++];
        }
    }
    return out;
}

} // namespace

// Every counted text of every language, at numbers whose forms differ between
// languages (Russian 21 is "one", Arabic 2 is "two", 5 "few" and 21 "many"):
// the text shown is the one the language's rules ask for, with the number in
// the language's digits.
TEST(LocalizationBundlePlurals, NewUserEveryCountedTextTakesItsLanguagesFormFor1_2_5And21) {
    for (const auto& language : bundleLanguages(bundle)) {
        const auto catalog = LocalizationCatalog::load(bundle, language, localeOf(language));
        for (const auto& [key, entry] : catalog.localized().plurals.entries()) {
            const FormatSignature signature(entry.expanded);
            const auto& kinds = signature.kinds();
            ASSERT_TRUE(kinds.has_value()) << language << " " << key;
            for (const std::int64_t number : {1, 2, 5, 21}) {
                std::vector<FormatArgument> arguments;
                for (const auto kind : *kinds) {
                    if (kind == FormatSignature::Kind::integer) {
                        arguments.emplace_back(number);
                    } else {
                        arguments.emplace_back(std::string("X"));
                    }
                }
                const auto digits = LocalizedFormat::format("%lld", {number}, localeOf(language));
                EXPECT_EQ(catalog.format(key, arguments),
                          filledIn(entry.format, entry, categoryOf(number, language), digits, "X"))
                    << language << " \"" << key << "\" with " << number;
            }
        }
    }
}

// Counts shown beside a word that agrees with them: the word follows the
// number in every language that inflects it.
TEST(LocalizationBundlePlurals, NewUserACountsWordAgreesWithItsNumber) {
    struct Case {
        std::string language;
        std::string key;
        std::vector<FormatArgument> arguments;
        std::string expected;
    };
    using N = std::int64_t;
    const std::vector<Case> cases{
        {"de", "docker.memory.containers", {N{1}}, "1 läuft"},
        {"de", "docker.memory.containers", {N{2}}, "2 laufen"},
        {"en", "docker.memory.containers", {N{1}}, "1 running"},
        {"fr", "result.summary", {N{1}, N{0}, N{2}}, "1 supprimé, 0 ignoré, 2 en échec"},
        {"fr", "result.summary", {N{5}, N{21}, N{1}}, "5 supprimés, 21 ignorés, 1 en échec"},
        {"es", "result.summary", {N{1}, N{2}, N{1}}, "1 eliminado, 2 omitidos, 1 con error"},
        {"it", "result.summary", {N{1}, N{1}, N{2}}, "1 rimosso, 1 saltato, 2 non riusciti"},
        {"pt-PT", "result.summary", {N{2}, N{1}, N{1}}, "2 removidos, 1 ignorado, 1 falhou"},
        {"de", "result.summary", {N{1}, N{2}, N{5}}, "1 entfernt, 2 übersprungen, 5 fehlgeschlagen"},
        {"ru", "ui.item_count", {N{21}}, "21 элемент"},
        {"ru", "ui.item_count", {N{22}}, "22 элемента"},
    };
    for (const auto& c : cases) {
        const auto catalog = LocalizationCatalog::load(bundle, c.language, localeOf(c.language));
        EXPECT_EQ(catalog.format(c.key, c.arguments), c.expected) << c.language << " " << c.key;
    }
    // The counted texts are plural entries in every language, so none is a
    // bare number with one fixed word.
    for (const auto& language : bundleLanguages(bundle)) {
        const auto catalog = LocalizationCatalog::load(bundle, language, localeOf(language));
        for (const auto* key : {"docker.memory.containers", "result.summary", "ui.item_count"}) {
            EXPECT_NE(catalog.localized().plurals.find(key), nullptr) << language << " \"" << key << "\"";
        }
    }
}

// A number and its unit are joined by a no-break space, in every language, so
// a wrapped line never leaves "12" at the end of one line and its unit on the
// next (as an Arabic headline once did with its seconds).
TEST(LocalizationBundle, NewUserANumberStaysWithItsUnitInEveryLanguage) {
    using N = std::int64_t;
    const std::vector<std::pair<std::string, std::vector<FormatArgument>>> units{
        {"ui.duration.seconds", {N{12}}},     {"ui.duration.minutes", {N{12}, N{12}}},
        {"gauge.percent", {N{12}}},           {"battery.health", {N{12}}},
        {"battery.temperature", {N{12}}},     {"alert.battery.hot", {N{12}}},
        {"alert.battery.low", {N{12}}},       {"alert.processor.busy", {N{12}}},
        {"docker.memory.gigabytes", {N{12}}}, {"docker.memory.limit.advice", {N{12}, std::string("X"), N{12}}},
    };
    for (const auto& language : bundleLanguages(bundle)) {
        const auto catalog = LocalizationCatalog::load(bundle, language, localeOf(language));
        const auto number = LocalizedFormat::format("%lld", {N{12}}, localeOf(language));
        for (const auto& [key, arguments] : units) {
            const auto text = catalog.format(key, arguments);
            ASSERT_NE(text.find(number), std::string::npos) << language << " \"" << key << "\": " << text;
            for (auto at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
                EXPECT_NE(text.compare(at + number.size(), 1, " "), 0)
                    << language << " \"" << key << "\" breaks after the number: " << text;
            }
        }
    }
    // A right-to-left paragraph keeps a size with its unit too.
    const auto arabic = LocalizationCatalog::load(bundle, "ar", localeOf("ar"));
    for (const auto* key :
         {"bytecount.kilobytes", "bytecount.megabytes", "bytecount.gigabytes", "bytecount.terabytes"}) {
        const auto text = arabic.format(key, {std::string("12")});
        EXPECT_EQ(text.find(' '), std::string::npos) << key << ": " << text;
        EXPECT_NE(text.find("\u00A0"), std::string::npos) << key << ": " << text;
    }
}
