// The desktop portal's permission store as the privacy-grant module reads it,
// through a small fake of the engine's seam (the bus itself is the
// application's, tested with a fake store on a private bus there).
#include "Modules/AIPermissions/AIPermissionCleaner.h"
#include "Modules/AIPermissions/PermissionStoreGrants.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace duruzivoza;

namespace {

// Tables by "table/resource"; a resource not listed is unknown to the store.
class FakeStore final : public PermissionStoreReading {
public:
    std::map<std::string, std::vector<PermissionStoreEntry>> tables;
    bool answers = true;

    std::optional<std::vector<PermissionStoreEntry>> lookup(const std::string& table,
                                                            const std::string& resource) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(table + "/" + resource);
        if (!answers) {
            return std::nullopt;
        }
        auto found = tables.find(table + "/" + resource);
        return found == tables.end() ? std::vector<PermissionStoreEntry>{} : found->second;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> asked_;
};

} // namespace

TEST(LinuxSourcesPermissionGrants, StoredAnswersBecomeGrantsOfTheirResources) {
    struct Case {
        std::vector<std::string> permissions;
        int answer;
    };
    const Case cases[] = {
        {{"yes"}, 2},       {{"no"}, 0},        {{"ask"}, 1}, {{}, 1}, {{"EXACT", "1700000000"}, 2},
        {{"CITY", "0"}, 2}, {{"NONE", "0"}, 0}, {{"Yes"}, 1},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(PermissionStoreGrants::answer(each.permissions), each.answer)
            << (each.permissions.empty() ? std::string("(none)") : each.permissions.front());
    }

    const auto store = std::make_shared<FakeStore>();
    store->tables["devices/camera"] = {{"com.anthropic.claude", {"yes"}}, {"", {"yes"}}};
    store->tables["devices/microphone"] = {{"com.anthropic.claude", {"no"}}};
    store->tables["background/background"] = {{"com.openai.chat", {"ask"}}};
    store->tables["notifications/notification"] = {{"org.example.Mail", {"yes"}}};
    const auto grants = PermissionStoreGrants::read(*store);
    ASSERT_TRUE(grants);
    EXPECT_EQ(*grants, (std::vector<TCCGrant>{{"camera", "com.anthropic.claude", false, 2},
                                              {"microphone", "com.anthropic.claude", false, 0},
                                              {"background", "com.openai.chat", false, 1},
                                              {"notifications", "org.example.Mail", false, 2}}));
    EXPECT_EQ(store->asked(), (std::vector<std::string>{"devices/camera", "devices/microphone", "devices/speakers",
                                                        "screenshot/screenshot", "location/location",
                                                        "background/background", "notifications/notification"}));

    // The module's rows: the AI tools' grants only, never stale (an application
    // id is no path), each service in words.
    const AIPermissionCleaner module(store);
    const auto result = module.scan(std::stop_token{}, {});
    std::vector<std::string> rows;
    for (const auto& item : result.items) {
        rows.push_back(item.id + " " + item.groupID.value_or("") + " " + item.title);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "permission.com.anthropic.claude.camera permission.granted " +
                            L("permission.row.title", "Claude", L("permission.service.camera")),
                        "permission.com.anthropic.claude.microphone permission.denied " +
                            L("permission.row.title", "Claude", L("permission.service.microphone")),
                        "permission.com.openai.chat.background permission.granted " +
                            L("permission.row.title", "ChatGPT", L("permission.service.background")),
                    }));
    EXPECT_TRUE(result.failures.empty());
}

TEST(LinuxSourcesPermissionGrants, NoStoreIsOneNoteNeverAFailure) {
    auto store = std::make_shared<FakeStore>();
    store->answers = false;
    for (const auto& reading :
         {std::shared_ptr<const PermissionStoreReading>(store), std::shared_ptr<const PermissionStoreReading>()}) {
        const AIPermissionCleaner module(reading);
        EXPECT_EQ(module.probe(std::stop_token{}), Availability::available());
        const auto result = module.scan(std::stop_token{}, {});
        ASSERT_EQ(result.items.size(), 1u);
        EXPECT_EQ(result.items[0].id, "permission.no-store");
        EXPECT_EQ(result.items[0].title, L("permission.no_store.title"));
        EXPECT_EQ(result.items[0].groupID, "permission.notes");
        EXPECT_TRUE(result.failures.empty());
    }
    // Asked once: nothing more after the store did not answer.
    EXPECT_EQ(store->asked().size(), 1u);

    // A store that holds nothing of the AI tools: the module's own note.
    store->answers = true;
    const auto none = AIPermissionCleaner(store).scan(std::stop_token{}, {});
    ASSERT_EQ(none.items.size(), 1u);
    EXPECT_EQ(none.items[0].id, "permission.none");
}
