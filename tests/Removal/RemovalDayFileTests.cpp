#include "Removal/RemovalDayFile.h"
#include "RemovalLogTestSupport.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::utc;

namespace {

std::vector<RemovalRecord> goldenRecords() {
    return {
        RemovalRecord("/home/user/Old Stuff", 1200, 4096, 2, 1, EvidenceLevel::certain, "trash",
                      std::filesystem::path("/home/user/.local/share/Trash/files/Old Stuff/"),
                      utc(2024, 3, 1, 9, 30, 0) + std::chrono::milliseconds(750)),
        RemovalRecord("Remove unused images \"dangling\"", 0, 0, 0, 0, EvidenceLevel::nameOnly, "call", std::nullopt,
                      utc(2024, 3, 1, 23, 59, 59)),
    };
}

constexpr std::string_view goldenBytes = R"([
  {
    "allocatedBytes" : 4096,
    "cloneStatusUnknownFiles" : 1,
    "evidence" : 3,
    "logicalBytes" : 1200,
    "method" : "trash",
    "path" : "\/home\/user\/Old Stuff",
    "timestamp" : "2024-03-01T09:30:00Z",
    "trashedURL" : "file:\/\/\/home\/user\/.local\/share\/Trash\/files\/Old%20Stuff\/",
    "unreadableFiles" : 2
  },
  {
    "allocatedBytes" : 0,
    "cloneStatusUnknownFiles" : 0,
    "evidence" : 0,
    "logicalBytes" : 0,
    "method" : "call",
    "path" : "Remove unused images \"dangling\"",
    "timestamp" : "2024-03-01T23:59:59Z",
    "unreadableFiles" : 0
  }
])";

} // namespace

TEST(RemovalDayFile, WritesTheExactLayout) { EXPECT_EQ(RemovalDayFile::encode(goldenRecords()), goldenBytes); }

TEST(RemovalDayFile, ReadsItsOwnBytesBackAsEqualRecords) {
    auto records = goldenRecords();
    auto decoded = RemovalDayFile::decode(goldenBytes);
    EXPECT_EQ(decoded, records);
    // The fraction of a second was dropped when the record was made.
    EXPECT_EQ(decoded[0].timestamp, utc(2024, 3, 1, 9, 30, 0));
    EXPECT_EQ(decoded[0].trashedURL, std::filesystem::path("/home/user/.local/share/Trash/files/Old Stuff/"));
}

TEST(RemovalDayFile, AppendingToEncodedBytesEqualsEncodingTheLongerList) {
    auto records = goldenRecords();
    auto extra =
        RemovalRecord("/tmp/x", 1, 1, 0, 0, EvidenceLevel::weak, "permanent", std::nullopt, utc(2024, 3, 1, 12));
    EXPECT_EQ(RemovalDayFile::appending(RemovalDayFile::encode({}), extra), RemovalDayFile::encode({extra}));
    auto longer = records;
    longer.push_back(extra);
    EXPECT_EQ(RemovalDayFile::appending(RemovalDayFile::encode(records), extra), RemovalDayFile::encode(longer));
    // An append in place replaces the closing bytes with the appendix.
    auto encoded = RemovalDayFile::encode(records);
    ASSERT_TRUE(encoded.ends_with(RemovalDayFile::closing));
    encoded.resize(encoded.size() - RemovalDayFile::closing.size());
    EXPECT_EQ(encoded + RemovalDayFile::appendix(extra), RemovalDayFile::encode(longer));
    EXPECT_EQ(RemovalDayFile::appendix(extra),
              ",\n" + RemovalDayFile::recordText(extra) + std::string(RemovalDayFile::closing));
}

// The real places a record keeps when its texts spell them through a link
// are members of their own, written in key order only when kept; a record
// without them reads as keeping none, so older day files keep their meaning.
TEST(RemovalDayFile, BelongsToItRealPlacesAreAddedMembersReadAsNoneWhenMissing) {
    auto moved = goldenRecords()[0];
    moved.path = "/home/user/link/Old Stuff";
    moved.realPath = "/home/user/real/Old Stuff";
    moved.trashedRealPath = "/home/user/.local/share/Trash/files/Old Stuff";
    const auto text = RemovalDayFile::encode({moved});
    const auto at = [&](std::string_view key) { return text.find("\"" + std::string(key) + "\" : "); };
    EXPECT_LT(at("path"), at("realPath"));
    EXPECT_LT(at("realPath"), at("timestamp"));
    EXPECT_LT(at("timestamp"), at("trashedRealPath"));
    EXPECT_LT(at("trashedRealPath"), at("trashedURL"));
    EXPECT_NE(text.find(R"("realPath" : "\/home\/user\/real\/Old Stuff")"), std::string::npos) << text;
    EXPECT_EQ(RemovalDayFile::decode(text), std::vector<RemovalRecord>{moved});

    // The golden day, written before the members were kept, reads as
    // keeping none; null reads the same, another kind of value is refused.
    for (const auto& record : RemovalDayFile::decode(goldenBytes)) {
        EXPECT_TRUE(record.realPath.empty());
        EXPECT_TRUE(record.trashedRealPath.empty());
    }
    const std::string base = R"("path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash",)"
                             R"("timestamp":"2024-03-01T00:00:00Z")";
    EXPECT_TRUE(
        RemovalDayFile::decode("[{" + base + R"(,"realPath":null,"trashedRealPath":null}])")[0].realPath.empty());
    EXPECT_THROW(RemovalDayFile::decode("[{" + base + R"(,"realPath":7}])"), RemovalDayFile::DecodingError);
    EXPECT_THROW(RemovalDayFile::decode("[{" + base + R"(,"trashedRealPath":[]}])"), RemovalDayFile::DecodingError);
}

TEST(RemovalDayFile, StringsAreEscapedAndKeptValidUTF8) {
    RemovalRecord record("a\\b\t\x01 çağ \xff end", 0, 0, 0, 0, EvidenceLevel::weak, "permanent", std::nullopt,
                         utc(2024, 1, 1));
    auto bytes = RemovalDayFile::encode({record});
    EXPECT_NE(bytes.find(R"("path" : "a\\b\t\u0001 çağ )"
                         "\xEF\xBF\xBD"
                         R"( end")"),
              std::string::npos)
        << bytes;
    // The unreadable byte became U+FFFD, so the file is still readable.
    auto decoded = RemovalDayFile::decode(bytes);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].path, "a\\b\t\x01 çağ \xEF\xBF\xBD end");
}

TEST(RemovalDayFile, FileURLsArePercentEncodedAndReadBack) {
    struct Case {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"/a b/c", "file:///a%20b/c"},
        {"/x/100%?#[]", "file:///x/100%25%3F%23%5B%5D"},
        {"/é", "file:///%C3%A9"},
        {"/folder/", "file:///folder/"},
        {"/keep;these=chars:@+,&'()*!$~", "file:///keep;these=chars:@+,&'()*!$~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalDayFile::fileURLText(c.path), c.text);
        EXPECT_EQ(RemovalDayFile::parseFileURL(c.text), std::filesystem::path(c.path)) << c.text;
    }
    EXPECT_EQ(RemovalDayFile::parseFileURL("file://localhost/a%2Fb"), std::filesystem::path("/a/b"));
    EXPECT_EQ(RemovalDayFile::parseFileURL("FILE:/a"), std::filesystem::path("/a"));
    for (const char* bad : {"", "/a/b", "http://host/a", "file://host/a", "file:relative", "file:///a b", "file:///a%2",
                            "file:///a%zz"}) {
        EXPECT_FALSE(RemovalDayFile::parseFileURL(bad)) << bad;
    }
}

TEST(RemovalDayFile, TimestampsAreInternetDateTimesInWholeSeconds) {
    EXPECT_EQ(RemovalDayFile::timestampText(utc(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59Z");
    EXPECT_EQ(RemovalDayFile::timestampText(utc(1960, 1, 2, 3, 4, 5) + std::chrono::milliseconds(999)),
              "1960-01-02T03:04:05Z");
    struct Case {
        const char* text;
        std::optional<std::chrono::system_clock::time_point> moment;
    };
    const Case cases[] = {
        {"2024-03-01T09:30:00Z", utc(2024, 3, 1, 9, 30)},
        {"2024-03-01T12:30:00+03:00", utc(2024, 3, 1, 9, 30)},
        {"2024-03-01T04:00:00-05:30", utc(2024, 3, 1, 9, 30)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
        {"2024-03-01T09:30:00.5Z", std::nullopt},
        {"2024-03-01T09:30:00", std::nullopt},
        {"2024-03-01 09:30:00Z", std::nullopt},
        {"2024-03-01T09:30:00+0300", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-03-01T24:00:00Z", std::nullopt},
        {"2024-3-01T09:30:00Z", std::nullopt},
        {"9999-01-01T00:00:00Z", std::nullopt}, // beyond what the system clock holds
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalDayFile::parseTimestamp(c.text), c.moment) << c.text;
    }
}

TEST(RemovalDayFile, ReadingRules) {
    const std::string base = R"("path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash",)"
                             R"("timestamp":"2024-03-01T00:00:00Z")";
    // Accepted variants.
    {
        auto records = RemovalDayFile::decode("[{" + base + "}]");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].unreadableFiles, 0);
        EXPECT_EQ(records[0].cloneStatusUnknownFiles, 0);
        EXPECT_FALSE(records[0].trashedURL);
        EXPECT_EQ(records[0].allocatedBytes, 2);
    }
    {
        auto records = RemovalDayFile::decode(
            "[{" + base + R"(,"unreadableFiles":null,"cloneStatusUnknownFiles":3,"trashedURL":null,"extra":[1]}])");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].cloneStatusUnknownFiles, 3);
        EXPECT_FALSE(records[0].trashedURL);
    }
    EXPECT_TRUE(RemovalDayFile::decode("[]").empty());
    EXPECT_TRUE(RemovalDayFile::decode(" [\n\n] ").empty());

    // Every one of these makes the whole file undecodable.
    const std::string rejected[] = {
        "",
        "not json",
        "{}",
        "[1]",
        "[{" + base + "}",
        "[{" + base + "}] trailing",
        R"([{"logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","allocatedBytes":2,"evidence":1,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":4,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":-1,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":"1","method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","logicalBytes":1.5,"allocatedBytes":2,"evidence":1,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","logicalBytes":1,"allocatedBytes":99999999999999999999,"evidence":1,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        R"([{"path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash","timestamp":"2024-03-01T00:00:00.250Z"}])",
        "[{" + base + R"(,"trashedURL":"not a url"}])",
        "[{" + base + R"(,"trashedURL":5}])",
        "[{" + base + R"(,"unreadableFiles":"2"}])",
        "[{" + base + "}, 7]",
        "[\"\xff\"]",
    };
    for (const auto& bytes : rejected) {
        EXPECT_THROW(RemovalDayFile::decode(bytes), RemovalDayFile::DecodingError) << bytes;
    }
}

// Records are read straight from the parser's events: members nested in
// ignored values stay ignored, a later duplicate member wins, and nothing of
// one record carries over to the next.
TEST(RemovalDayFile, ReadingNestedAndRepeatedMembers) {
    const std::string base = R"("path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash",)"
                             R"("timestamp":"2024-03-01T00:00:00Z")";
    {
        auto records = RemovalDayFile::decode(
            "[{" + base + R"(,"extra":{"path":5,"inner":[{"evidence":9}],"method":null},"more":[[1],{"a":{}}]}])");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].path, "/p");
        EXPECT_EQ(records[0].evidence, EvidenceLevel::weak);
        EXPECT_EQ(records[0].method, "trash");
    }
    {
        auto records = RemovalDayFile::decode("[{" + base + R"(,"path":"/second","allocatedBytes":4096.0}])");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].path, "/second");
        EXPECT_EQ(records[0].allocatedBytes, 4096);
    }
    {
        auto records = RemovalDayFile::decode("[{" + base + R"(,"trashedURL":"file:///t/a"},{)" + base + "}]");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(records[0].trashedURL);
        EXPECT_FALSE(records[1].trashedURL) << "the first record's location stays with it";
    }
    const std::string rejected[] = {
        "[{" + base +
            R"(},{"logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash","timestamp":"2024-03-01T00:00:00Z"}])",
        "[{" + base + R"(,"path":{"inner":"/p"}}])",
        "[{" + base + R"(,"method":["trash"]}])",
        "[{" + base + R"(,"evidence":true}])",
        "[{" + base + "},[{" + base + "}]]",
        "[{" + base + R"(,"evidence":4}, not json])",
    };
    for (const auto& bytes : rejected) {
        EXPECT_THROW(RemovalDayFile::decode(bytes), RemovalDayFile::DecodingError) << bytes;
    }
}

namespace {

// Three records, and the bytes a fourth append writes over their closing.
struct TornAppend {
    std::vector<RemovalRecord> three{
        RemovalRecord("/home/u/one", 1, 4096, 0, 0, EvidenceLevel::strong, "permanent", std::nullopt,
                      utc(2024, 3, 1, 9)),
        RemovalRecord("/home/u/two", 2, 8192, 1, 0, EvidenceLevel::certain, "trash",
                      std::filesystem::path("/home/u/.local/share/Trash/files/two"), utc(2024, 3, 1, 10)),
        RemovalRecord("Prune images", 3, 3, 0, 0, EvidenceLevel::weak, "call", std::nullopt, utc(2024, 3, 1, 11)),
    };
    RemovalRecord fourth{"/home/u/four ]}",
                         4,
                         12288,
                         0,
                         2,
                         EvidenceLevel::certain,
                         "trash",
                         std::filesystem::path("/home/u/.local/share/Trash/files/four ]}"),
                         utc(2024, 3, 1, 12)};
    std::string before = RemovalDayFile::encode(three);
    std::string after = RemovalDayFile::encode({three[0], three[1], three[2], fourth});
    // Where the fourth append began: the old closing bytes.
    std::size_t start = before.size() - RemovalDayFile::closing.size();
};

} // namespace

TEST(RemovalDayFile, AFileEndingInsideAnAppendReadsAsTheRecordsBeforeIt) {
    TornAppend torn;
    ASSERT_EQ(torn.after.substr(0, torn.start), torn.before.substr(0, torn.start));
    // Cut after every byte of the append but its last; the first one (",")
    // replaced the line end of the old closing, and a cut just before it
    // is the third append's own cut before its last two bytes.
    for (std::size_t length = torn.start + 1; length < torn.after.size(); ++length) {
        auto decoded = RemovalDayFile::decodeRepairingTornTail(std::string_view(torn.after).substr(0, length));
        EXPECT_EQ(decoded.records, torn.three) << length;
        EXPECT_EQ(decoded.tornTailOffset, torn.start) << length;
    }
    auto whole = RemovalDayFile::decodeRepairingTornTail(torn.after);
    EXPECT_EQ(whole.records.size(), 4u);
    EXPECT_FALSE(whole.tornTailOffset);
}

TEST(RemovalDayFile, ATornAppendMayMixOldNewAndZeroBytes) {
    TornAppend torn;
    auto appended = std::string_view(torn.after).substr(torn.start);
    std::vector<std::pair<std::string, std::string>> cases;
    // The two replaced bytes still old (or half old), the rest of the append
    // on the disk up to any point, its bracket included.
    for (std::string front : {"\n]", ",]", "\n\n"}) {
        for (std::size_t length = 3; length <= appended.size(); length += 7) {
            cases.emplace_back(front + " " + std::to_string(length),
                               torn.after.substr(0, torn.start) + front + std::string(appended.substr(2, length - 2)));
        }
        cases.emplace_back(front + " whole",
                           torn.after.substr(0, torn.start) + front + std::string(appended.substr(2)));
    }
    // Stretches the disk never got read as zeros: at the end, in the middle,
    // over the closing bytes, or all of the new part.
    for (std::size_t from = torn.before.size(); from < torn.after.size(); from += 13) {
        for (std::size_t length : {std::size_t{1}, std::size_t{40}, torn.after.size()}) {
            auto bytes = torn.after;
            auto count = std::min(length, bytes.size() - from);
            bytes.replace(from, count, std::string(count, '\0'));
            cases.emplace_back("zeros " + std::to_string(from) + "+" + std::to_string(count), bytes);
        }
    }
    for (const auto& [name, bytes] : cases) {
        try {
            EXPECT_EQ(RemovalDayFile::decodeRepairingTornTail(bytes).records, torn.three) << name;
        } catch (const RemovalDayFile::DecodingError& error) {
            ADD_FAILURE() << name << ": " << error.what();
        }
    }
}

TEST(RemovalDayFile, DamageOutsideTheLastAppendIsNotRepaired) {
    TornAppend torn;
    auto cut = torn.after.substr(0, torn.after.size() - 40);
    auto withEvidence = [](std::string bytes, std::size_t from, std::string_view value) {
        auto at = bytes.find("\"evidence\" : ", from);
        bytes.replace(at + 13, 1, value);
        return bytes;
    };
    const std::pair<const char*, std::string> cases[] = {
        // An earlier record is damaged as well as the tail.
        {"earlier record damaged", withEvidence(cut, 0, "9")},
        // A whole record with its bracket in place is a finished append.
        {"finished last record bad", withEvidence(torn.after, torn.start, "4")},
        {"finished last record cut inside", torn.after.substr(0, torn.start + 60) + torn.after.substr(torn.start + 90)},
        // More than one unfinished record.
        {"two records after the last whole one", torn.before.substr(0, torn.start) + ",\n" +
                                                     RemovalDayFile::recordText(torn.fourth).substr(0, 60) + "\n" +
                                                     RemovalDayFile::recordText(torn.fourth).substr(0, 50)},
        // Something else after a whole file.
        {"text after the bracket", torn.before + "xyz"},
        {"another list after the bracket", torn.before + "\n[]"},
        {"line after the record's brace", torn.before.substr(0, torn.start) + ",\n  {\n  }\n  x"},
        // Not the writer's layout.
        {"compact file cut", R"([{"path":"/p","logicalBytes":1,"allocatedBytes":2,"evidence":1,"method":"trash",)"
                             R"("timestamp":"2024-03-01T00:00:00Z"},{"path":"/q")"},
        {"a first record cut", torn.before.substr(0, 40)},
        {"zeros only", std::string(40, '\0')},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_THROW(RemovalDayFile::decodeRepairingTornTail(bytes), RemovalDayFile::DecodingError) << name;
    }
}
