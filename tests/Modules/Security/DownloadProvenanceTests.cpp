#include "Modules/Security/DownloadProvenance.h"
#include "Modules/Security/OtherPlatform/BundleProvenance.h"
#include "Platform/ExtendedAttributes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>

using namespace duruzivoza;
using namespace std::chrono;

namespace {

std::string plistOf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

system_clock::time_point at(std::uint32_t seconds) { return system_clock::time_point(std::chrono::seconds(seconds)); }

} // namespace

TEST(ProvenanceReader, QuarantineMarks) {
    struct Case {
        std::string mark;
        std::optional<std::string> agent;
        std::optional<system_clock::time_point> date;
    };
    const Case cases[] = {
        {"0083;65a1b2c3;Safari;F00D", "Safari", at(0x65a1b2c3)},
        {"0083;65A1B2C3", std::nullopt, at(0x65a1b2c3)},
        {"0083;65a1b2c3;  \t ", std::nullopt, at(0x65a1b2c3)},
        {"0083;;Firefox", "Firefox", std::nullopt},
        {"0083", std::nullopt, std::nullopt},
        {"0083;-0;A", "A", at(0)},
        {"0083;+1f;A", "A", at(0x1f)},
        {"0083;-1;A", "A", std::nullopt},
        {"0083;0x1f;A", "A", std::nullopt},
        {"0083; 1f;A", "A", std::nullopt},
        {"0083;100000000;A", "A", std::nullopt},
        {"0083;ffffffff;A", "A", at(0xffffffff)},
        {"0083;1f;\n Agent \n", "\n Agent \n", at(0x1f)},
    };
    for (const auto& testCase : cases) {
        auto mark = ProvenanceReader::parseQuarantine(testCase.mark);
        EXPECT_EQ(mark.agent, testCase.agent) << testCase.mark;
        EXPECT_EQ(mark.arrivedAt, testCase.date) << testCase.mark;
    }
}

TEST(ProvenanceReader, WhereFroms) {
    EXPECT_EQ(ProvenanceReader::parseWhereFroms(plistOf(
                  "<array><string>  https://example.com/a.dmg </string><string></string><string>   </string></array>")),
              std::vector<std::string>{"https://example.com/a.dmg"});
    EXPECT_EQ(ProvenanceReader::parseWhereFroms(plistOf("<string> https://x </string>")),
              std::vector<std::string>{" https://x "});
    EXPECT_TRUE(
        ProvenanceReader::parseWhereFroms(plistOf("<array><string>a</string><integer>1</integer></array>")).empty());
    EXPECT_TRUE(ProvenanceReader::parseWhereFroms(plistOf("<dict/>")).empty());
    EXPECT_TRUE(ProvenanceReader::parseWhereFroms(plistOf("<string></string>")).empty());
    EXPECT_TRUE(ProvenanceReader::parseWhereFroms("not a plist").empty());
}

TEST(BundleProvenance, BundleWithoutAttributesIsUnrecorded) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Plain.app");
    EXPECT_EQ(BundleProvenance::read(bundle), DownloadProvenance::unrecorded());
    folder.folder("Plain.app/Contents/_MASReceipt/receipt");
    EXPECT_TRUE(BundleProvenance::read(bundle).isFromAppStore);
}

TEST(BundleProvenance, RealAttributesOfTheLinkItself) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Real.app");
    folder.write("Real.app/Contents/_MASReceipt/receipt", "r");
    auto link = folder / "Link.app";
    std::filesystem::create_directory_symlink(bundle, link);
    const std::string mark = "0083;65a1b2c3;Browser;ID";
    // The target's mark is not the link's.
    if (::setxattr(bundle.c_str(), "user.com.apple.quarantine", mark.data(), mark.size(), 0) == 0) {
        EXPECT_FALSE(BundleProvenance::read(link).isQuarantined);
        EXPECT_TRUE(BundleProvenance::read(bundle).isQuarantined);
        ::removexattr(bundle.c_str(), "user.com.apple.quarantine");
    }
    if (::lsetxattr(link.c_str(), "user.com.apple.quarantine", mark.data(), mark.size(), 0) != 0) {
        if (errno == ENOTSUP || errno == EPERM) {
            GTEST_SKIP() << "this system keeps no user attributes on symbolic links";
        }
        FAIL() << "lsetxattr: " << errno;
    }
    auto throughLink = BundleProvenance::read(link);
    EXPECT_TRUE(throughLink.isQuarantined);
    EXPECT_EQ(throughLink.agent, "Browser");
    EXPECT_TRUE(throughLink.isFromAppStore); // the receipt test follows the link
    EXPECT_FALSE(BundleProvenance::read(bundle).isQuarantined);
}

TEST(BundleProvenance, EmptyOrInvalidQuarantineIsNoMark) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Tool.app");
    if (::setxattr(bundle.c_str(), "user.com.apple.quarantine", "", 0, 0) != 0) {
        GTEST_SKIP() << "no user attributes here";
    }
    EXPECT_FALSE(BundleProvenance::read(bundle).isQuarantined);
    const std::string invalid = "0083;1f;\xff\xfe";
    ASSERT_EQ(::setxattr(bundle.c_str(), "user.com.apple.quarantine", invalid.data(), invalid.size(), 0), 0);
    EXPECT_FALSE(BundleProvenance::read(bundle).isQuarantined);
    const std::string whereFroms = plistOf("<array><string>https://example.com</string></array>");
    ASSERT_EQ(::setxattr(bundle.c_str(), "user.com.apple.metadata:kMDItemWhereFroms", whereFroms.data(),
                         whereFroms.size(), 0),
              0);
    EXPECT_EQ(BundleProvenance::read(bundle).addresses, std::vector<std::string>{"https://example.com"});
    EXPECT_EQ(ExtendedAttributes::storedName("x"), "user.x");
}

TEST(ProvenanceReader, LinuxMaintenanceFreedesktopAddressesFollowTheWhereFroms) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Tool.app");
    const std::string origin = "https://example.org/tool.tar.gz\n";
    const std::string referrer = "https://example.org/download";
    if (::setxattr(bundle.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    ASSERT_EQ(::setxattr(bundle.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0), 0);
    EXPECT_EQ(ProvenanceReader::read(bundle).addresses,
              (std::vector<std::string>{"https://example.org/tool.tar.gz", "https://example.org/download"}));
    // The same address twice is listed once; a value with control characters
    // or invalid UTF-8 is none.
    ASSERT_EQ(::setxattr(bundle.c_str(), "user.xdg.referrer.url", "https://example.org/tool.tar.gz", 31, 0), 0);
    EXPECT_EQ(ProvenanceReader::read(bundle).addresses, (std::vector<std::string>{"https://example.org/tool.tar.gz"}));
    EXPECT_EQ(ProvenanceReader::parseAddressAttribute("https://a\x1b[2Jb"), std::nullopt);
    EXPECT_EQ(ProvenanceReader::parseAddressAttribute("https://a/\xff"), std::nullopt);
    EXPECT_EQ(ProvenanceReader::parseAddressAttribute(" \n"), std::nullopt);
    EXPECT_EQ(ProvenanceReader::parseAddressAttribute(" https://a/b "), "https://a/b");
}

TEST(ProvenanceReader, ThisPlatformReadsNoMarkOfTheOtherPlatform) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Tool.app");
    folder.write("Tool.app/Contents/_MASReceipt/receipt", "r");
    const std::string mark = "0083;65a1b2c3;Browser;ID";
    if (::setxattr(bundle.c_str(), "user.com.apple.quarantine", mark.data(), mark.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    ASSERT_TRUE(BundleProvenance::read(bundle).isQuarantined);
    EXPECT_EQ(ProvenanceReader::read(bundle), DownloadProvenance::unrecorded());
}
