#include "Modules/LargeAndDuplicate/ContentDigest.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

std::string pattern(std::size_t length, unsigned seed = 7) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed + i / 251) & 0xFF);
    }
    return bytes;
}

ContentDigest::Digest digestOf(std::string_view text) {
    return ContentDigest::of({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(ContentDigestTests, SampleCoversHeadAndTailAndEqualsFullUpTo64KiB) {
    test::TemporaryFolder folder;
    const auto exact = pattern(65536);
    auto exactFile = folder.write("exact", exact);
    EXPECT_EQ(ContentDigest::sample(exactFile, 65536), ContentDigest::full(exactFile, 65536));
    EXPECT_EQ(ContentDigest::full(exactFile, 65536), digestOf(exact));

    const auto longer = pattern(65537);
    auto longerFile = folder.write("longer", longer);
    EXPECT_EQ(ContentDigest::sample(longerFile, 65537), digestOf(longer.substr(0, 65536) + longer.substr(1, 65536)));
    EXPECT_EQ(ContentDigest::full(longerFile, 65537), digestOf(longer));

    auto empty = folder.write("empty", "");
    EXPECT_EQ(ContentDigest::sample(empty, 0), std::nullopt);
    EXPECT_EQ(ContentDigest::full(empty, 0), digestOf(""));
}

TEST(ContentDigestTests, MiddleDifferenceShowsOnlyInTheFullDigest) {
    test::TemporaryFolder folder;
    auto bytes = pattern(300000);
    auto a = folder.write("a", bytes);
    bytes[150000] ^= 1;
    auto b = folder.write("b", bytes);
    EXPECT_EQ(ContentDigest::sample(a, 300000), ContentDigest::sample(b, 300000));
    EXPECT_NE(ContentDigest::full(a, 300000), ContentDigest::full(b, 300000));
    // A small reused buffer reads the same bytes.
    std::vector<std::uint8_t> small(4096);
    EXPECT_EQ(ContentDigest::full(b, 300000, small), ContentDigest::full(b, 300000));
}

TEST(ContentDigestTests, OnlyARegularFileOfTheWalksLengthIsRead) {
    test::TemporaryFolder folder;
    auto file = folder.write("f", "abc");
    auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto zero = folder / "zero";
    fs::create_symlink("/dev/zero", zero);
    auto link = folder / "link";
    fs::create_symlink(file, link);
    struct Case {
        fs::path path;
        std::int64_t length;
    };
    const Case cases[] = {
        {fifo, 3}, // a FIFO never blocks and is never read
        {zero, 3}, // a link, even to an endless device
        {link, 3}, // a link to the right file
        {file, 4}, // grown or shrunk since the walk
        {folder / "gone", 3},
        {folder.path(), 3}, // a folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentDigest::sample(c.path, c.length), std::nullopt) << c.path;
        EXPECT_EQ(ContentDigest::full(c.path, c.length), std::nullopt) << c.path;
    }
    EXPECT_TRUE(ContentDigest::full(file, 3));
}

TEST(ExtendedAttributeSignatureTests, SortedNamesEachFollowedByItsValue) {
    test::TemporaryFolder folder;
    auto plain = folder.write("plain", "x");
    auto signature = ExtendedAttributeSignature::of(plain);
    EXPECT_TRUE(signature.isEmpty());
    EXPECT_EQ(signature.digest, digestOf(""));
    EXPECT_EQ(signature, ExtendedAttributeSignature::of(folder.write("other", "y")));

    auto tagged = folder.write("tagged", "x");
    if (::setxattr(tagged.c_str(), "user.b", "1", 1, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes on this file system";
    }
    ASSERT_EQ(::setxattr(tagged.c_str(), "user.a", "2", 1, 0), 0);
    ASSERT_EQ(::setxattr(tagged.c_str(), "user.e", "", 0, 0), 0);
    signature = ExtendedAttributeSignature::of(tagged);
    EXPECT_EQ(signature.names, (std::vector<std::string>{"user.a", "user.b", "user.e"}));
    // The empty value adds its name alone.
    EXPECT_EQ(signature.digest, digestOf("user.a2user.b1user.e"));
}

} // namespace
} // namespace duruzivoza
