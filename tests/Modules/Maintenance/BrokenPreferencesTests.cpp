#include "Modules/Maintenance/BrokenPreferences.h"
#include "Modules/Maintenance/OtherPlatform/MaintenanceTools.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;
using std::chrono::seconds;

const TimePoint clockTime = TimePoint(seconds(1'700'000'000));

const std::string healthyXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n<dict>\n\t<key>Shown</key>\n\t<true/>\n"
                               "\t<key>Name</key>\n\t<string>x</string>\n</dict>\n</plist>\n";
const std::string damagedXML = healthyXML.substr(0, 120);

std::string healthyBinary() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Name", plist_new_string("value"));
    plist_dict_set_item(root, "Count", plist_new_uint(42));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    std::string out(bytes, length);
    free(bytes);
    return out;
}

void setModified(const fs::path& file, TimePoint when) {
    const auto sinceEpoch = std::chrono::duration_cast<seconds>(when.time_since_epoch()).count();
    timeval times[2] = {{sinceEpoch, 0}, {sinceEpoch, 0}};
    ASSERT_EQ(::lutimes(file.c_str(), times), 0) << file;
}

// A home folder with a preferences folder; files written there are an hour old.
class Preferences : public ::testing::Test {
protected:
    fs::path write(std::string_view name, std::string_view contents, seconds age = seconds(3600)) {
        auto file = home.write("Library/Preferences/" + std::string(name), contents);
        setModified(file, clockTime - age);
        return file;
    }
    std::vector<std::string> found(std::shared_ptr<const PreferenceFiles> files = PreferenceFiles::shared()) const {
        std::vector<std::string> names;
        for (const auto& file : BrokenPreferences(
                                    home.path(), [] { return clockTime; }, files, MaintenanceTools::preferenceFolder())
                                    .find()) {
            EXPECT_EQ(file.parent_path(), home.path() / "Library/Preferences");
            names.push_back(file.filename().native());
        }
        return names;
    }

    TemporaryFolder home;
};

// Reads through the live calls, except for the names it is told about.
class SeamedFiles : public PreferenceFiles {
public:
    std::set<std::string> withoutDate;
    std::set<std::string> unreadable;
    std::set<std::string> withoutFacts;

    std::optional<Facts> facts(const fs::path& file) const override {
        if (withoutFacts.contains(file.filename().native())) {
            return std::nullopt;
        }
        auto facts = PreferenceFiles::facts(file);
        if (facts && withoutDate.contains(file.filename().native())) {
            facts->modified.reset();
        }
        return facts;
    }
    std::optional<std::string> contents(const fs::path& file, const ScanIdentity& expected) const override {
        if (unreadable.contains(file.filename().native())) {
            return std::nullopt;
        }
        return PreferenceFiles::contents(file, expected);
    }
};

} // namespace

TEST(BrokenPreferencesReading, FormsOfContent) {
    using Reading = BrokenPreferences::Reading;
    const std::string binary = healthyBinary();
    struct Case {
        const char* name;
        std::string bytes;
        Reading expected;
    };
    const Case cases[] = {
        {"empty", "", Reading::readable},
        {"XML", healthyXML, Reading::readable},
        {"XML after a byte-order mark and white space", "\xEF\xBB\xBF \n\t" + healthyXML, Reading::readable},
        {"binary", binary, Reading::readable},
        {"truncated XML", damagedXML, Reading::damaged},
        {"XML that is no property list", "<html><body>x</body></html>", Reading::damaged},
        {"truncated binary", binary.substr(0, binary.size() - 9), Reading::damaged},
        {"binary header only", "bplist00", Reading::damaged},
        {"binary header cut short", "bplist0", Reading::damaged},
        {"another binary version", "bplist15" + binary.substr(8), Reading::unknown},
        {"old text format", "{ Shown = YES; Name = \"x\"; List = (a, b); }", Reading::unknown},
        {"random bytes", std::string("\x13\x9a\xff\x00\x42zq", 7), Reading::unknown},
        {"white space only", " \n\t ", Reading::unknown},
        {"UTF-16 XML", std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12), Reading::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrokenPreferences::reading(c.bytes), c.expected) << c.name;
    }
}

TEST_F(Preferences, OnlyOldDamagedPropertyListsOutsideTheSystemsOwnAreFound) {
    write("org.example.damaged.plist", damagedXML);
    write("org.example.healthy.plist", healthyXML);
    write("org.example.binary.plist", healthyBinary());
    write("org.example.truncated-binary.plist", healthyBinary().substr(0, 30));
    write("org.example.empty.plist", "");
    write("org.example.text.plist", "{ Shown = YES; }");
    write("org.example.noise.plist", std::string("\x01\x02\x03\xfe", 4));
    write("com.apple.finder.plist", damagedXML);
    write("Com.Apple.finder.plist", damagedXML); // the prefix test is case-sensitive
    write("com.applex.plist", damagedXML);
    write("org.example.upper.PLIST", damagedXML);
    write("org.example.none", damagedXML);
    write(".hidden.plist", damagedXML);
    write("nested/org.example.deep.plist", damagedXML);
    home.folder("Library/Preferences/folder.plist");
    EXPECT_EQ(found(), (std::vector<std::string>{"Com.Apple.finder.plist", "com.applex.plist",
                                                 "org.example.damaged.plist", "org.example.truncated-binary.plist"}));
}

TEST_F(Preferences, AFileMustHaveSettledForAMinute) {
    write("young.plist", damagedXML, seconds(59));
    write("settled.plist", damagedXML, seconds(61));
    write("exactly.plist", damagedXML, seconds(60));
    write("future.plist", damagedXML, seconds(-3600));
    EXPECT_EQ(found(), std::vector<std::string>{"settled.plist"});
}

TEST_F(Preferences, SeamedFacts) {
    write("undated.plist", damagedXML, seconds(0));
    write("unreadable.plist", damagedXML);
    write("unknown-facts.plist", damagedXML);
    write("plain.plist", damagedXML);
    auto files = std::make_shared<SeamedFiles>();
    files->withoutDate = {"undated.plist"};
    files->unreadable = {"unreadable.plist"};
    files->withoutFacts = {"unknown-facts.plist"};
    // No date counts as long ago; unreadable files are healthy; no facts, no look.
    EXPECT_EQ(found(files), (std::vector<std::string>{"plain.plist", "undated.plist"}));
}

TEST_F(Preferences, NamesAreSortedByteForByte) {
    for (const char* name : {"b.plist", "B.plist", "a.plist", "\xC3\xA9.plist", "Z.plist", "a-.plist"}) {
        write(name, damagedXML);
    }
    EXPECT_EQ(found(),
              (std::vector<std::string>{"B.plist", "Z.plist", "a-.plist", "a.plist", "b.plist", "\xC3\xA9.plist"}));
}

TEST_F(Preferences, SpecialEntriesNeverBlockOrCount) {
    auto folder = home.folder("Library/Preferences");
    ASSERT_EQ(::mkfifo((folder / "pipe.plist").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((folder / "target.txt").c_str(), (folder / "link.plist").c_str()), 0);
    write("target.txt", damagedXML);
    // Larger than the reading limit: it cannot be read, so it is healthy.
    std::string large(PreferenceFiles::contentLimit + 1, ' ');
    large.replace(0, damagedXML.size(), damagedXML);
    write("large.plist", large);
    EXPECT_EQ(found(), std::vector<std::string>{});
}

TEST_F(Preferences, AFileTheUserMayNotReadIsHealthy) {
    auto file = write("closed.plist", damagedXML);
    write("open.plist", damagedXML);
    ::chmod(home.path().c_str(), 0755);
    ::chmod((home / "Library").c_str(), 0755);
    ::chmod((home / "Library/Preferences").c_str(), 0755);
    ::chmod((home / "Library/Preferences/open.plist").c_str(), 0644);
    ::chmod(file.c_str(), 0600);
    auto answer = test::runAsNobody([&] {
        if (::access((home / "Library/Preferences").c_str(), R_OK | X_OK) != 0) {
            return std::string("no way in");
        }
        std::string names;
        for (const auto& found :
             BrokenPreferences(
                 home.path(), [] { return clockTime; }, PreferenceFiles::shared(), MaintenanceTools::preferenceFolder())
                 .find()) {
            names += found.filename().native() + ";";
        }
        return names;
    });
    if (!answer || *answer == "no way in") {
        GTEST_SKIP() << "cannot read the fixture as uid 65534 here";
    }
    EXPECT_EQ(*answer, "open.plist;");
}

TEST(BrokenPreferences, AMissingFolderFindsNothing) {
    TemporaryFolder home;
    BrokenPreferences preferences(
        home / "nobody-here", [] { return clockTime; }, PreferenceFiles::shared(),
        MaintenanceTools::preferenceFolder());
    EXPECT_EQ(preferences.directory(), home / "nobody-here/Library/Preferences");
    EXPECT_EQ(preferences.find(), std::vector<fs::path>{});
}

TEST(BrokenPreferences, ThisPlatformHasNoPreferenceFolderToSearch) {
    TemporaryFolder home;
    const auto file = home.write("Library/Preferences/broken.plist", "bplist00 cut short");
    const auto later = [] { return std::chrono::system_clock::now() + std::chrono::hours(1); };
    ASSERT_EQ(
        BrokenPreferences(home.path(), later, PreferenceFiles::shared(), MaintenanceTools::preferenceFolder()).find(),
        std::vector<fs::path>{file});
    const BrokenPreferences preferences(home.path(), later);
    EXPECT_TRUE(preferences.directory().empty());
    EXPECT_EQ(preferences.find(), std::vector<fs::path>{});
}
