#include "Model/ScanIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duruzivoza {
namespace {

ScanIdentity identityAt(const std::string& path, std::uint64_t inode) {
    ScanIdentity identity;
    identity.path = path;
    identity.inode = inode;
    return identity;
}

} // namespace

TEST(ScanIdentityLookup, AnswersAsTheSearchDoesForEveryPlace) {
    std::vector<ScanIdentity> identities{identityAt("/home/u/a", 1), identityAt("/home/u/b", 2),
                                         identityAt("/home/u/a", 3), identityAt("/home/u/dir/", 4)};
    const ScanIdentity::Lookup lookup(identities);
    for (const char* path :
         {"/home/u/a", "/home/u//b", "/home/u/b", "/home/u/dir/", "/home/u/dir", "/home/u/c", "home/u/a", "/"}) {
        SCOPED_TRACE(path);
        const auto searched = ScanIdentity::find(identities, path);
        const auto* looked = lookup.find(path);
        ASSERT_EQ(searched.has_value(), looked != nullptr);
        if (searched) {
            EXPECT_EQ(*searched, *looked);
        }
    }
    // An identity recorded after the lookup was made is found too.
    identities.push_back(identityAt("/home/u/c", 5));
    ASSERT_NE(lookup.find("/home/u/c"), nullptr);
    EXPECT_EQ(lookup.find("/home/u/c")->inode, 5U);
    EXPECT_EQ(lookup.find("/home/u/a")->inode, 1U);
}

} // namespace duruzivoza
