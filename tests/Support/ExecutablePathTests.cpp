#include "Support/ExecutablePath.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(ExecutablePath, BooleanTests) {
    struct Case {
        const char* path;
        bool system;
        bool systemService;
        bool bundleMain;
        bool insideApplication;
    };
    const Case cases[] = {
        {"/opt/homebrew/bin/node", false, false, false, false},
        {"/usr/bin/sleep", true, false, false, false},
        {"/usr/binary/x", false, false, false, false},
        {"/System/Library/PrivateFrameworks/X.framework/XPCServices/Y.xpc/Contents/MacOS/Y", true, true, true, false},
        // A folder of the other platform's system is no system folder here.
        {"/Library/Apple/System/Library/CoreServices/Z.app/Contents/MacOS/Z", false, false, true, true},
        {"/Applications/Foo.app/Contents/MacOS/Foo", false, false, true, true},
        {"/Applications/Foo.app/Contents/PlugIns/Ext.appex/Contents/MacOS/Ext", false, false, true, true},
        {"/Applications/Foo.app/Contents/MacOS/Sub/Tool", false, false, false, true},
        {"/Applications/Foo.app/Contents/Frameworks/K.framework/Helpers/H", false, false, false, false},
        {"/Applications/Fooxapp/Contents/MacOS/Foo", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExecutablePath::isSystem(c.path), c.system);
        EXPECT_EQ(ExecutablePath::isSystemService(c.path), c.systemService);
        EXPECT_EQ(ExecutablePath::isBundleMain(c.path), c.bundleMain);
        EXPECT_EQ(ExecutablePath::isInsideApplication(c.path), c.insideApplication);
    }
}

TEST(ExecutablePath, OutermostBundles) {
    struct Case {
        const char* path;
        std::optional<std::string> bundle;
        std::optional<std::string> application;
    };
    const Case cases[] = {
        {"/Applications/Foo.app/Contents/Library/LoginItems/Bar.app/Contents/MacOS/Bar", "/Applications/Foo.app",
         "/Applications/Foo.app"},
        {"/Library/Frameworks/Some.framework/Versions/A/Resources/Tool.app/Contents/MacOS/Tool",
         "/Library/Frameworks/Some.framework/Versions/A/Resources/Tool.app", std::nullopt},
        {"/Library/SystemExtensions/X/net.systemextension/Contents/MacOS/net",
         "/Library/SystemExtensions/X/net.systemextension", std::nullopt},
        {"/Users/u/Ext.appex/Contents/MacOS/Ext", "/Users/u/Ext.appex", std::nullopt},
        {"/usr/bin/sleep", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExecutablePath::outermostBundle(c.path), c.bundle);
        EXPECT_EQ(ExecutablePath::outermostApplication(c.path), c.application);
    }
}

TEST(ExecutablePath, LastComponent) {
    EXPECT_EQ(ExecutablePath::lastComponent("/usr/bin/sleep"), "sleep");
    EXPECT_EQ(ExecutablePath::lastComponent("/a/b/"), "b");
    EXPECT_EQ(ExecutablePath::lastComponent("tool"), "tool");
    EXPECT_EQ(ExecutablePath::lastComponent(""), "");
}
