/*
 * Exercises text lookup from per-language tables, and the steps that decide which bundle folder,
 * language and locale a lookup uses. The catalog tests write small English and Turkish tables into
 * a temporary folder, load them and check the resulting text together with the captured log lines.
 * Separate tests pass plain values to the folder search, the language choice and the
 * writing-direction query. The last group goes through the process-wide Localization state, which
 * is worked out at first use after resetForTesting and then kept. Tests that change the
 * environment, the preferred language or the bundle folder put it back at their end, because later
 * tests share the process.
 */
#include "Support/CleanerLog.h"
#include "Support/CurrentLocale.h"
#include "Support/InterfaceDirection.h"
#include "Support/Localization.h"
#include "Support/LocalizationCatalog.h"
#include "Support/LogSink.h"
#include "Support/ResourceBundleLocator.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace duruzivoza;

namespace {

using test::LogCapture;

// Builds the whole expected log line, so a change to the wording in the catalog has to be made
// here too.
std::string fallbackFor(const std::string& key) {
    return "localised format for " + key + " does not match its arguments; falling back";
}

// The keys are chosen against the Turkish table below: "english.only.broken", "pair" and "star"
// have no Turkish entry, so a refused argument there leaves nothing but the key.
const char* englishStrings = R"(
"plain" = "Plain";
"percent" = "100% and 50%% and %";
"count" = "%lld items";
"broken.to.base" = "%@ items";
"broken.everywhere" = "%@ things";
"english.only.broken" = "%@ only";
"pair" = "%1$@ holds %2$lld";
"star" = "%*d wide";
)";

// "broken.to.base" takes an integer here but an object in English, while "broken.everywhere" takes
// an object in both. That difference separates a fallback that stops at the base text from one
// that ends at the key.
const char* turkishStrings = R"(
"plain" = "Düz";
"count" = "%lld öğe";
"broken.to.base" = "%lld öğe";
"broken.everywhere" = "%@ şey";
"only.base" = "yalnız %lld";
)";

// In "files" the first argument picks the plural form and the second fills the trailing %@: 1 with
// "Docs" gives "one file in Docs", 12 gives "12 files in Docs". "plural.broken" declares the value
// type "@" where a number type belongs, so its entry is not usable.
const char* englishPlurals = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>files</key><dict>
  <key>NSStringLocalizedFormatKey</key><string>%#@files@ in %@</string>
  <key>files</key><dict>
    <key>NSStringFormatSpecTypeKey</key><string>NSStringPluralRuleType</string>
    <key>NSStringFormatValueTypeKey</key><string>lld</string>
    <key>one</key><string>one file</string>
    <key>other</key><string>%lld files</string>
  </dict>
</dict>
<key>plural.broken</key><dict>
  <key>NSStringLocalizedFormatKey</key><string>%#@n@</string>
  <key>n</key><dict>
    <key>NSStringFormatValueTypeKey</key><string>@</string>
    <key>other</key><string>%@ n</string>
  </dict>
</dict>
</dict></plist>
)";

// Holds the same "plural.broken" key with a proper integer type, so the base language can still
// answer when the English entry is dropped.
const char* turkishPlurals = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>plural.broken</key><dict>
  <key>NSStringLocalizedFormatKey</key><string>%#@n@</string>
  <key>n</key><dict>
    <key>NSStringFormatValueTypeKey</key><string>lld</string>
    <key>other</key><string>%lld tane</string>
  </dict>
</dict>
</dict></plist>
)";

// A bundle folder with English and Turkish tables.
class CatalogFixture : public ::testing::Test {
protected:
    // The tables are on disk before the catalog is loaded. English is the language in use and
    // Turkish serves as the base language behind it.
    void SetUp() override {
        folder.write("Texts.bundle/en.lproj/Localizable.strings", englishStrings);
        folder.write("Texts.bundle/en.lproj/Localizable.stringsdict", englishPlurals);
        folder.write("Texts.bundle/tr.lproj/Localizable.strings", turkishStrings);
        folder.write("Texts.bundle/tr.lproj/Localizable.stringsdict", turkishPlurals);
        catalog = LocalizationCatalog::load(folder / "Texts.bundle", "en", "en_US");
    }

    // Members are destroyed in reverse order, so the catalog goes before the folder it was loaded
    // from. Tests also write further bundles into this folder.
    test::TemporaryFolder folder;
    LocalizationCatalog catalog;
};

} // namespace

TEST_F(CatalogFixture, WithoutArgumentsTheTextIsReturnedUntouched) {
    LogCapture log;
    EXPECT_EQ(catalog.format("plain", {}), "Plain");
    // An empty argument list skips formatting altogether, so "50%%" keeps both percent signs. Once
    // arguments are given, "%%" shrinks to one sign, as the "ratio" text further down shows.
    EXPECT_EQ(catalog.format("percent", {}), "100% and 50%% and %");
    EXPECT_EQ(catalog.format("count", {}), "%lld items");
    // A missing key is reported only when arguments come with it; the next test makes the same
    // lookup with an argument and expects an error line.
    EXPECT_EQ(catalog.format("missing.key", {}), "missing.key");
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(CatalogFixture, AcceptedArgumentsAreFormatted) {
    LogCapture log;
    EXPECT_EQ(catalog.format("count", {3}), "3 items");
    EXPECT_EQ(catalog.format("pair", {"Box", 2}), "Box holds 2");
    // A plain int and a 64-bit integer both satisfy the lld value type of the plural rule.
    EXPECT_EQ(catalog.format("files", {1, "Docs"}), "one file in Docs");
    EXPECT_EQ(catalog.format("files", {std::int64_t{12}, "Docs"}), "12 files in Docs");
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(CatalogFixture, AMissingKeyWithArgumentsIsTheKeyAfterOneErrorLine) {
    LogCapture log;
    EXPECT_EQ(catalog.format("missing.key", {3}), "missing.key");
    // ASSERT stops the test here when nothing was logged; the next lines would otherwise index an
    // empty list.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    EXPECT_EQ(log.entries()[0].category, "app");
    EXPECT_EQ(log.entries()[0].message, fallbackFor("missing.key"));
}

TEST_F(CatalogFixture, ABrokenTranslationFallsBackToTheBaseTextThenToTheKey) {
    struct Case {
        const char* key;
        std::vector<FormatArgument> arguments;
        const char* expected;
    };
    // Each row gives a key, arguments that its English text cannot take or that have no English
    // text, and the text expected after the fallback.
    const Case cases[] = {
        // Object placeholder given an integer: the Turkish text takes it.
        {"broken.to.base", {5}, "5 öğe"},
        // Neither text takes an integer.
        {"broken.everywhere", {5}, "broken.everywhere"},
        // No base text at all.
        {"english.only.broken", {5}, "english.only.broken"},
        // Arguments in the wrong order for "%1$@ holds %2$lld", and no base text.
        {"pair", {2, "Box"}, "pair"},
        // An unsupported width never takes arguments.
        {"star", {3, 4}, "star"},
        // A plural entry dropped from the English table; the Turkish one is kept.
        {"plural.broken", {4}, "4 tane"},
        // Only the base language has the key.
        {"only.base", {4}, "yalnız 4"},
        // Too many arguments.
        {"count", {3, 4}, "count"},
    };
    // A fresh capture for each row keeps the counts apart. One line is expected per lookup, even
    // where the English and the Turkish text both refuse the arguments.
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(catalog.format(c.key, c.arguments), c.expected) << c.key;
        ASSERT_EQ(log.entries().size(), 1u) << c.key;
        EXPECT_EQ(log.entries()[0].message, fallbackFor(c.key));
    }
}

TEST_F(CatalogFixture, TheBaseLanguageItselfFallsBackToTheKey) {
    // With Turkish as the language in use there is no further table to turn to, so a refused text
    // leads straight to the key.
    auto turkish = LocalizationCatalog::load(folder / "Texts.bundle", "tr", "tr_TR");
    LogCapture log;
    EXPECT_EQ(turkish.format("count", {3}), "3 öğe");
    EXPECT_EQ(turkish.format("broken.everywhere", {3}), "broken.everywhere");
    // The single line belongs to "broken.everywhere"; the "count" lookup before it fits and logs
    // nothing.
    EXPECT_EQ(log.entries().size(), 1u);
}

// The locale passed to load is independent of the language: the same English text gives "12.5%"
// under en_US and "12,5%" under tr_TR.
TEST_F(CatalogFixture, NumbersFollowTheCatalogsLocale) {
    folder.write("Numbers.bundle/en.lproj/Localizable.strings", "\"ratio\" = \"%.1f%%\";");
    EXPECT_EQ(LocalizationCatalog::load(folder / "Numbers.bundle", "en", "en_US").format("ratio", {12.5}), "12.5%");
    EXPECT_EQ(LocalizationCatalog::load(folder / "Numbers.bundle", "en", "tr_TR").format("ratio", {12.5}), "12,5%");
}

TEST(LocalizationCatalog, WithoutTablesEveryKeyIsItsOwnText) {
    LocalizationCatalog empty;
    EXPECT_EQ(empty.format("some.key", {}), "some.key");
    // The capture starts after the lookup without arguments, so the counted line comes from the
    // lookup that passes 1.
    LogCapture log;
    EXPECT_EQ(empty.format("some.key", {1}), "some.key");
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST(ResourceBundleLocator, SearchesMainAndAnchorFolders) {
    // The first value is the bundle's own folder, the second its resource folder, which may be
    // absent. An absent one adds no entry to the search list.
    const ResourceBundle main{"/opt/deruzev/bin", std::filesystem::path("/opt/deruzev/bin")};
    const ResourceBundle anchor{"/opt/deruzev/lib/engine", std::nullopt};
    // The order is the main resource folder, the main folder, the anchor folder, the anchor's
    // parent and last the "bin" folder beside the main folder. Repeats are still present at this
    // stage, here "/opt/deruzev/bin" three times; candidates removes them later.
    EXPECT_EQ(ResourceBundleLocator::searchDirectories(main, anchor),
              (std::vector<std::filesystem::path>{"/opt/deruzev/bin", "/opt/deruzev/bin", "/opt/deruzev/lib/engine",
                                                  "/opt/deruzev/lib", "/opt/deruzev/bin"}));

    // An application folder on either side keeps the anchor's parent out.
    const ResourceBundle application{"/Applications/Deruzev.app",
                                     std::filesystem::path("/Applications/Deruzev.app/Contents/Resources")};
    // The last entry is again built from the main folder's parent: "/Applications/Deruzev.app"
    // gives "/Applications/bin". The anchor's parent "/opt/deruzev/lib" is missing from the list.
    EXPECT_EQ(
        ResourceBundleLocator::searchDirectories(application, anchor),
        (std::vector<std::filesystem::path>{"/Applications/Deruzev.app/Contents/Resources", "/Applications/Deruzev.app",
                                            "/opt/deruzev/lib/engine", "/Applications/bin"}));

    // Repeats, also when written differently, give one candidate.
    EXPECT_EQ(ResourceBundleLocator::candidates("Texts", {"/a/b", "/a/b/", "/a/./b", "/a/c/../b", "/a"}),
              (std::vector<std::filesystem::path>{"/a/b/Texts.bundle", "/a/Texts.bundle"}));

    // An unknown folder never becomes the current folder.
    EXPECT_EQ(ResourceBundleLocator::searchDirectories(ResourceBundle{}, ResourceBundle{}),
              std::vector<std::filesystem::path>{});
}

TEST(ResourceBundleLocator, LocatesTheFirstBundleThatExists) {
    test::TemporaryFolder folder;
    folder.folder("install/bin");
    folder.folder("install/libexec");
    folder.folder("install/bin/Texts.bundle/en.lproj");
    // Main and anchor are the same bundle here, so the search has just three distinct folders:
    // libexec, its parent and the sibling bin.
    const ResourceBundle program{folder / "install/libexec", folder / "install/libexec"};

    // Installed layout: the program outside bin/, the bundle in bin/.
    auto found = ResourceBundleLocator::locate("Texts", program, program);
    // The optional is dereferenced on the next line, so the test has to stop here if nothing was
    // found.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, folder / "install/bin/Texts.bundle");

    // Beside the program wins.
    folder.folder("install/libexec/Texts.bundle");
    // The same call now gives another answer, so locate has to look at the disk each time and must
    // not keep its earlier result. The libexec folder comes before the sibling bin in the search
    // order.
    found = ResourceBundleLocator::locate("Texts", program, program);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, folder / "install/libexec/Texts.bundle");

    // A file with the bundle's name is no bundle.
    folder.write("install/libexec/Other.bundle", "not a folder");
    // Captures from here on, so the count covers just the failed search for "Other".
    LogCapture log;
    EXPECT_FALSE(ResourceBundleLocator::locate("Other", program, program));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    EXPECT_EQ(log.entries()[0].category, "app");
    // The searched folders appear as "<private>" in the captured message, which keeps local paths
    // out of it.
    EXPECT_EQ(log.entries()[0].message, "resource bundle Other.bundle is in none of <private>");
}

TEST(LanguageChoice, MatchesTheShippedLanguages) {
    const std::vector<std::string> shipped{"en", "tr"};
    struct Case {
        std::vector<std::string> desired;
        std::string chosen;
    };
    // Wishes are tried in order and a region may be dropped to find a match: "en_GB" gives "en",
    // and "de_DE" followed by "en_US" moves on to "en". An empty wish list gives English, unlike a
    // list in which nothing fits.
    const Case cases[] = {
        {{"en"}, "en"},       {{"en_GB"}, "en"},
        {{"tr_TR"}, "tr"},    {{"de_DE"}, "tr"}, // nothing fits: the base language
        {{}, "en"},           {{"de_DE", "en_US"}, "en"},
        {{"tr", "en"}, "tr"}, {{"en-AU"}, "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Localization::chooseLanguage(shipped, c.desired), c.chosen) << ::testing::PrintToString(c.desired);
    }
    // With nothing shipped there is no language to name, so the result is empty, not a default.
    EXPECT_EQ(Localization::chooseLanguage({}, {"en"}), std::nullopt);
    EXPECT_EQ(Localization::chooseLanguage({"en", "fr"}, {"de"}), "en");
    // No wish would normally mean English; as English is not shipped here, the base language is
    // taken.
    EXPECT_EQ(Localization::chooseLanguage({"fr", "tr"}, {}), "tr");
    // "_" and "-" count as the same separator, and the exact region wins over the "pt-BR" that
    // stands earlier in the shipped list.
    EXPECT_EQ(Localization::chooseLanguage({"en", "pt-BR", "pt-PT"}, {"pt_PT"}), "pt-PT");
}

TEST(LanguageChoice, ReadsTheLocaleEnvironment) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // The values are copied into strings because the pointers from getenv may become invalid once
    // the environment changes. An empty optional means the variable was unset, which differs from
    // set but empty.
    std::vector<Saved> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        ::unsetenv(name);
    }

    ::setenv("LANGUAGE", "de_AT:fr::C", 1);
    ::setenv("LC_MESSAGES", "tr_TR.UTF-8@euro", 1);
    ::setenv("LANG", "en_GB.UTF-8", 1);
    // LANGUAGE is split at the colons, and its empty part and "C" are dropped. LC_MESSAGES then
    // adds "tr_TR" without charset and modifier, and hides LANG, so "en_GB" does not appear.
    EXPECT_EQ(Localization::environmentLanguages(), (std::vector<std::string>{"de_AT", "fr", "tr_TR"}));
    // The region comes from the locale variables and not from LANGUAGE, otherwise "de_AT" would
    // give "AT".
    EXPECT_EQ(Localization::environmentRegion(), "TR");
    ::setenv("LC_ALL", "C", 1);
    // LC_ALL outranks LC_MESSAGES even when it names no language, so "tr_TR" disappears and the
    // region becomes empty.
    EXPECT_EQ(Localization::environmentLanguages(), (std::vector<std::string>{"de_AT", "fr"}));
    EXPECT_EQ(Localization::environmentRegion(), "");

    // A failed EXPECT does not leave the test, so the environment is restored in that case too.
    for (const auto& s : saved) {
        if (s.value) {
            ::setenv(s.name, s.value->c_str(), 1);
        } else {
            ::unsetenv(s.name);
        }
    }
}

TEST(LanguageChoice, LocaleIdentifierJoinsLanguageAndRegion) {
    EXPECT_EQ(Localization::localeIdentifier("en", "US"), "en_US");
    EXPECT_EQ(Localization::localeIdentifier("tr", ""), "tr");
    // A region inside the language tag wins over the one passed in: "pt-BR" with "PT" stays
    // "pt_BR". In the next case "Hans" is a script, not a region, so "CN" is still appended.
    EXPECT_EQ(Localization::localeIdentifier("pt-BR", "PT"), "pt_BR");
    EXPECT_EQ(Localization::localeIdentifier("zh-Hans", "CN"), "zh_Hans_CN");
}

TEST(InterfaceDirection, FollowsTheLanguagesScript) {
    for (const char* rightToLeft : {"ar", "he", "ar_EG", "he-IL", "fa", "ur"}) {
        EXPECT_TRUE(InterfaceDirection::isRightToLeft(rightToLeft)) << rightToLeft;
    }
    // An empty or unknown identifier counts as left to right.
    for (const char* leftToRight : {"en", "tr", "en_US", "ru", "ja", "", "zz-not-a-language"}) {
        EXPECT_FALSE(InterfaceDirection::isRightToLeft(leftToRight)) << leftToRight;
    }
}

// The process-wide texts come from the bundle built beside the test program;
// the test main pins English.
TEST(Localization, UsesTheBundleBesideTheProgram) {
    // Drops what an earlier test may have left, so the lookups below work out the bundle and
    // language afresh.
    Localization::resetForTesting();
    EXPECT_EQ(Localization::localizationBundle().folder.filename(), "DuruzivOza_DuruzivOza.bundle");
    const auto available = Localization::availableLanguages();
    EXPECT_NE(std::find(available.begin(), available.end(), "en"), available.end());
    EXPECT_NE(std::find(available.begin(), available.end(), "tr"), available.end());
    EXPECT_EQ(Localization::languageInUse(), "en");
    EXPECT_EQ(currentLocaleIdentifier(), "en_US");
    EXPECT_FALSE(InterfaceDirection::isRightToLeft());
    EXPECT_EQ(L("bytecount.zero"), "Zero KB");
    EXPECT_EQ(L("bytecount.bytes", 2), "2 bytes");
    EXPECT_EQ(L("no.such.key.anywhere"), "no.such.key.anywhere");
}

TEST(Localization, TheApplicationsChoiceWins) {
    // The choice is set before the first lookup after the reset, since that lookup fixes the
    // language.
    Localization::setPreferredLanguage("tr");
    Localization::resetForTesting();
    EXPECT_EQ(Localization::languageInUse(), "tr");
    // Only the language part changes with the choice; the region stays "US".
    EXPECT_EQ(currentLocaleIdentifier(), "tr_US");
    EXPECT_EQ(L("bytecount.zero"), "Sıfır KB");

    // Chosen once: a later choice waits for the next start.
    Localization::setPreferredLanguage("en");
    EXPECT_EQ(Localization::languageInUse(), "tr");

    // Clearing the choice is not enough, because the Turkish texts stay in use until the reset.
    Localization::setPreferredLanguage(std::nullopt);
    Localization::resetForTesting();
    EXPECT_EQ(Localization::languageInUse(), "en");
}

TEST(Localization, ConcurrentFirstUseWorksItOutOnce) {
    // After the reset, the threads' calls to L compete to be the first use.
    Localization::resetForTesting();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never reallocates under them.
    std::vector<std::string> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = L("bytecount.bytes", static_cast<int>(i)); });
    }
    // The strings may be read only after all threads have been joined.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(seen[1], "1 byte");
    EXPECT_EQ(seen[7], "7 bytes");
}

TEST(Localization, ALogObserverLookingUpTextsWhileTheyAreWorkedOutDoesNotHang) {
    // A broken table is reported while the texts are being worked out; an
    // observer that looks a text up at that moment gets the key, and nothing hangs.
    test::TemporaryFolder folder;
    folder.write("Texts.bundle/en.lproj/Localizable.strings", "\"greeting\" = \"Hello\";");
    // The semicolon at the end is left out on purpose, which makes this table unreadable and
    // triggers the report.
    folder.write("Texts.bundle/tr.lproj/Localizable.strings", "\"greeting\" = \"Merhaba\"");
    std::vector<std::string> seenByObserver;
    // Registered before the reset so that it is in place when the tables are read. It holds a
    // reference to a local vector, so it must be removed before the test ends.
    int observer = LogSink::addObserver([&](const LogEntry&) { seenByObserver.push_back(L("greeting")); });
    Localization::resetForTesting(folder / "Texts.bundle");
    EXPECT_EQ(L("greeting"), "Hello");
    EXPECT_EQ(L("greeting", 1), "greeting"); // one fallback line; the broken Turkish table is empty
    LogSink::removeObserver(observer);
    Localization::resetForTesting();
    // The broken table's line came while the texts were worked out, the
    // fallback's afterwards.
    EXPECT_EQ(seenByObserver, (std::vector<std::string>{"greeting", "Hello"}));
}

TEST(Localization, TextsComeFromAGivenBundleFolder) {
    test::TemporaryFolder folder;
    folder.write("Texts.bundle/en.lproj/Localizable.strings", "\"greeting\" = \"Hello %@\";");
    folder.write("Texts.bundle/tr.lproj/Localizable.strings", "\"greeting\" = \"Merhaba %@\";");
    // A language folder without tables still counts as available, which lets Arabic be chosen
    // below.
    folder.folder("Texts.bundle/ar.lproj");
    Localization::resetForTesting(folder / "Texts.bundle");
    EXPECT_EQ(Localization::availableLanguages(), (std::vector<std::string>{"ar", "en", "tr"}));
    EXPECT_EQ(L("greeting", "you"), "Hello you");

    Localization::setPreferredLanguage("ar");
    // The second reset makes the new preference take effect; the bundle folder has to be passed
    // again.
    Localization::resetForTesting(folder / "Texts.bundle");
    EXPECT_TRUE(InterfaceDirection::isRightToLeft());
    // No Arabic table: every key shows the key itself, with arguments after a
    // fallback to the Turkish text.
    EXPECT_EQ(L("greeting"), "greeting");
    EXPECT_EQ(L("greeting", "sen"), "Merhaba sen");

    Localization::setPreferredLanguage(std::nullopt);
    // A folder that does not exist leaves no languages and no tables, so the direction is left to
    // right and keys stand for their texts.
    Localization::resetForTesting(folder / "missing.bundle");
    EXPECT_EQ(Localization::availableLanguages(), std::vector<std::string>{});
    EXPECT_FALSE(InterfaceDirection::isRightToLeft());
    EXPECT_EQ(L("greeting", "x"), "greeting");
    Localization::resetForTesting();
}

// "C", "POSIX" or no locale at all name no language: the texts come up in
// English, not in the base language. A named language that is not shipped
// still gets the base language.
TEST(Localization, ALocaleNamingNoLanguageChoosesEnglish) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    test::TemporaryFolder folder;
    folder.write("Texts.bundle/en.lproj/Localizable.strings", "\"greeting\" = \"Hello\";");
    folder.write("Texts.bundle/fr.lproj/Localizable.strings", "\"greeting\" = \"Bonjour\";");
    folder.write("Texts.bundle/tr.lproj/Localizable.strings", "\"greeting\" = \"Merhaba\";");
    struct Case {
        std::optional<std::string> lang;
        std::string chosen;
    };
    const Case cases[] = {
        {"C.UTF-8", "en"}, {"C", "en"},           {"POSIX", "en"},       {std::nullopt, "en"},
        {"", "en"},        {"fr_FR.UTF-8", "fr"}, {"fi_FI.UTF-8", "tr"},
    };
    // A preferred language would win over the environment and hide what this test checks.
    Localization::setPreferredLanguage(std::nullopt);
    for (const auto& c : cases) {
        // All four are cleared for each row: the first three outrank LANG, and a LANG left from
        // the row before would spoil the unset case.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            ::unsetenv(name);
        }
        if (c.lang) {
            ::setenv("LANG", c.lang->c_str(), 1);
        }
        // Runs after LANG is set, so the language is worked out anew from this row's value.
        Localization::resetForTesting(folder / "Texts.bundle");
        EXPECT_EQ(Localization::languageInUse(), c.chosen) << c.lang.value_or("(unset)");
    }
    for (const auto& s : saved) {
        if (s.value) {
            ::setenv(s.name, s.value->c_str(), 1);
        } else {
            ::unsetenv(s.name);
        }
    }
    // Comes after the environment is restored, so the next lookup does not see the last row's
    // LANG.
    Localization::resetForTesting();
}
