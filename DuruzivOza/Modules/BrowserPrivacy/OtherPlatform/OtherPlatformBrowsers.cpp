#include "Modules/BrowserPrivacy/OtherPlatform/OtherPlatformBrowsers.h"

#include "Modules/BrowserPrivacy/BrowserGroup.h"

namespace duruzivoza::OtherPlatformBrowsers {
namespace fs = std::filesystem;
namespace {

BrowserDescriptor descriptor(const char* id, const char* groupID, BrowserEngine engine,
                             std::vector<std::string> applicationNames, fs::path support, fs::path cache) {
    BrowserDescriptor made;
    made.id = id;
    made.groupID = groupID;
    made.engine = engine;
    made.applicationNames = std::move(applicationNames);
    made.supportDirectory = std::move(support);
    made.cacheDirectory = std::move(cache);
    return made;
}

} // namespace

std::vector<BrowserDescriptor> descriptors(const fs::path& home) {
    const fs::path support = home / "Library/Application Support";
    const fs::path caches = home / "Library/Caches";
    const std::string safariContainer = "com.apple.Safari";
    const fs::path container = home / "Library/Containers" / safariContainer / "Data/Library";
    auto safari = descriptor("safari", BrowserGroup::safari, BrowserEngine::webKit, {"Safari"}, home / "Library/Safari",
                             container / "Caches");
    safari.containerDirectory = container;
    safari.containerIdentifier = safariContainer;
    return {
        safari,
        descriptor("chrome", BrowserGroup::chrome, BrowserEngine::chromium,
                   {"Google Chrome", "Google Chrome Beta", "Google Chrome Canary"}, support / "Google/Chrome",
                   caches / "Google/Chrome"),
        descriptor("brave", BrowserGroup::brave, BrowserEngine::chromium,
                   {"Brave Browser", "Brave Browser Beta", "Brave Browser Nightly"},
                   support / "BraveSoftware/Brave-Browser", caches / "BraveSoftware/Brave-Browser"),
        descriptor("edge", BrowserGroup::edge, BrowserEngine::chromium,
                   {"Microsoft Edge", "Microsoft Edge Beta", "Microsoft Edge Dev"}, support / "Microsoft Edge",
                   caches / "Microsoft Edge"),
        descriptor("firefox", BrowserGroup::firefox, BrowserEngine::gecko,
                   {"Firefox", "Firefox Developer Edition", "Firefox Nightly"}, support / "Firefox",
                   caches / "Firefox"),
    };
}

} // namespace duruzivoza::OtherPlatformBrowsers
