#include "Modules/Cache/OtherPlatform/MediaLibraryCaches.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(MediaLibraryCaches, GatedNamesAndPrefixes) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"com.apple.Music", true},        {"com.apple.Music.agent", true},
        {"com.apple.MusicX", false},      {"com.apple.TV", true},
        {"com.apple.iTunes", true},       {"com.apple.iTunesCloud", true},
        {"com.apple.itunescloudd", true}, {"com.apple.AMPArtworkAgent", true},
        {"com.apple.AMP", true},          {"com.apple.amp.itmstransporter", true},
        {"com.apple.amp", false},         {"com.apple.music", false},
        {"org.videolan.vlc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaLibraryCaches::isGated(c.name), c.expected) << c.name;
    }
}

TEST(MediaLibraryCaches, PathTest) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"/Users/a/Library/Caches/com.apple.Music", true},
        {"/Users/a/Library/Caches/com.apple.Music.agent/x", true},
        {"/Users/a/Library/Caches/com.apple.MusicX", false},
        {"/Users/a/Library/Caches/com.apple.AMPArtworkAgent/deep/file", true},
        {"/Users/a/Library/Caches/com.apple.amp.itmstransporter", true},
        {"/Users/a/Library/Caches/com.apple.amp", false},
        {"Library/Caches/com.apple.TV", true},
        {"Caches/com.apple.TV", false},
        {"/Library/Caches/com.apple.TV", true},
        {"/Library//Caches/com.apple.TV/", true},
        {"/Users/a/Library/Caches", false},
        {"/Users/a/Library/Other/Caches/com.apple.TV", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaLibraryCaches::isGatedPath(c.path), c.expected) << c.path;
    }
}
