#include "Platform/RegularFile.h"
#include "Support/PropertyList.h"
#include "TestPaths.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// The same property list in binary form, made by the library.
std::string binaryOf(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    std::free(bytes);
    plist_free(root);
    return binary;
}

} // namespace

TEST(RegularFileTests, TellsTheErrorNumberBehindAFailure) {
    TemporaryFolder folder;
    auto missing = RegularFile::readTellingError(folder / "missing");
    EXPECT_FALSE(missing.contents);
    EXPECT_EQ(missing.posixCode, ENOENT);

    auto directory = RegularFile::readTellingError(folder.folder("sub"));
    EXPECT_EQ(directory.posixCode, EISDIR);

    auto big = folder.write("big", std::string(100, 'x'));
    EXPECT_EQ(RegularFile::readTellingError(big, {.maxBytes = 10}).posixCode, EFBIG);

    auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = RegularFile::readTellingError(fifo);
    EXPECT_FALSE(pipe.contents);
    EXPECT_FALSE(pipe.posixCode);

    auto fine = RegularFile::readTellingError(folder.write("fine", "text"));
    EXPECT_EQ(fine.contents, "text");
    EXPECT_FALSE(fine.posixCode);
}

TEST(PropertyListTests, ReadsXmlAndBinaryAlike) {
    auto xml = xmlPlist("<dict><key>Label</key><string>com.example</string>"
                        "<key>On</key><true/><key>Off</key><false/>"
                        "<key>Interval</key><integer>-300</integer><key>Zero</key><integer>0</integer>"
                        "<key>Big</key><integer>4294967296</integer><key>Ratio</key><real>0.5</real>"
                        "<key>List</key><array><string>a</string><integer>5</integer></array>"
                        "<key>Blob</key><data>AAEC</data><key>When</key><date>2001-01-01T00:01:00Z</date>"
                        "</dict>");
    for (const auto& bytes : {xml, binaryOf(xml)}) {
        auto value = PropertyList::parse(bytes);
        ASSERT_TRUE(value);
        ASSERT_NE(value->dictionary(), nullptr);
        EXPECT_EQ(*value->find("Label")->text(), "com.example");
        EXPECT_EQ(value->find("On")->boolean(), true);
        EXPECT_EQ(value->find("Off")->boolean(), false);
        EXPECT_EQ(value->find("Interval")->integer(), -300);
        EXPECT_EQ(value->find("Zero")->integer(), 0);
        EXPECT_EQ(value->find("Big")->integer(), 4294967296);
        EXPECT_EQ(value->find("Ratio")->real(), 0.5);
        ASSERT_NE(value->find("List")->array(), nullptr);
        EXPECT_EQ(value->find("List")->array()->size(), 2u);
        EXPECT_EQ(value->find("Blob")->data()->bytes, std::string("\0\1\2", 3));
        EXPECT_EQ(value->find("When")->date(),
                  std::chrono::system_clock::time_point(std::chrono::seconds(978307200 + 60)));
        EXPECT_EQ(value->find("Absent"), nullptr);
    }
}

TEST(PropertyListTests, OnlyPlistBooleansAreBooleans) {
    auto value = PropertyList::parse(
        xmlPlist("<dict><key>One</key><integer>1</integer><key>Text</key><string>true</string></dict>"));
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->find("One")->boolean());
    EXPECT_FALSE(value->find("Text")->boolean());
    EXPECT_FALSE(value->find("Text")->integer());
    EXPECT_EQ(value->find("One")->text(), nullptr);
}

TEST(PropertyListTests, FilesThatAreNotPropertyLists) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"old-style text", "{ Label = \"com.example\"; Disabled = YES; }"},
        {"plain text", "hello\n"},
        {"empty", ""},
        {"cut binary", binaryOf(xmlPlist("<dict><key>a</key><string>b</string></dict>")).substr(0, 20)},
    };
    for (const auto& c : cases) {
        auto result = PropertyList::read(folder.write(c.name, c.contents));
        ASSERT_TRUE(std::holds_alternative<PropertyListFailure>(result)) << c.name;
        EXPECT_EQ(std::get<PropertyListFailure>(result), PropertyListFailure::notAPropertyList()) << c.name;
    }
}

TEST(PropertyListTests, UnreadableFilesCarryTheirErrorNumber) {
    TemporaryFolder folder;
    EXPECT_EQ(std::get<PropertyListFailure>(PropertyList::read(folder / "absent.plist")),
              PropertyListFailure::unreadable(ENOENT));

    auto fifo = folder / "x.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = PropertyList::read(fifo); // returns at once: no writer is waited for
    EXPECT_EQ(std::get<PropertyListFailure>(pipe).kind, PropertyListFailure::Kind::unreadable);

    auto locked = folder.write("locked.plist", xmlPlist("<dict/>"));
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(locked.c_str(), 0600);
    auto code = duruzivoza::test::runAsNobody([&] {
        auto result = PropertyList::read(locked);
        const auto* failure = std::get_if<PropertyListFailure>(&result);
        return failure && failure->posixCode ? std::to_string(*failure->posixCode) : std::string("none");
    });
    if (!code) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*code, std::to_string(EACCES));
}

TEST(PropertyListTests, ATextOrKeyHoldingANulByteIsNotAPropertyList) {
    // Binary property lists whose identifier text, or a dictionary key (in
    // UTF-16), holds a NUL byte: the reader gives them up instead of stopping
    // the process inside the plist library.
    const auto regressions = std::filesystem::path(DERUZEV_SOURCE_DIR) / "fuzz" / "regressions" / "info_plist";
    for (const char* name : {"nul_in_identifier", "nul_in_key"}) {
        auto result = PropertyList::read(regressions / name);
        ASSERT_TRUE(std::holds_alternative<PropertyListFailure>(result)) << name;
        EXPECT_EQ(std::get<PropertyListFailure>(result), PropertyListFailure::notAPropertyList()) << name;
    }
}
