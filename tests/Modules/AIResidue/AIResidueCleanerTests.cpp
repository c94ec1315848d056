#include "Modules/AIResidue/AIResidueCleaner.h"
#include "Removal/RemovalPlanner.h"
#include "Services/AITools/AIGroup.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

using namespace duruzivoza;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

using Kind = AIDirectoryKind;

AIToolDirectory directory(std::string path, Kind kind) {
    AIToolDirectory result;
    result.path = std::move(path);
    result.kind = kind;
    return result;
}

AIToolHome place(std::string path, HomeOwnership ownership, std::vector<AIToolDirectory> directories) {
    return AIToolHome{std::move(path), std::move(ownership), std::move(directories), false};
}

// A tool told apart by one executable in the home's ".local/bin".
AITool tool(std::string id, std::vector<AIToolHome> homes) {
    return AITool{id, "Tool " + id, ToolPresenceRule::executable({id + "-bin"}), std::move(homes)};
}

class AIResidueCleanerTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path bin = folder.folder("home/.local/bin");
    std::vector<fs::path> readabilityAsked;
    std::set<fs::path> unopenable;

    AIResidueCleaner::Seams seams(std::optional<std::vector<AITool>> tools = std::nullopt, int storeCount = 16) {
        AIResidueCleaner::Seams result;
        if (tools) {
            result.tools = [tools, storeCount] { return AIResidueCleaner::ToolList{*tools, storeCount}; };
        }
        result.now = [] { return Clock::now(); };
        result.volumeOf = [](const fs::path&) { return std::optional<fs::path>("/"); };
        result.readability = [this](const fs::path& path) -> std::optional<std::int32_t> {
            readabilityAsked.push_back(path);
            if (unopenable.contains(path)) {
                return EACCES;
            }
            return std::nullopt;
        };
        result.bundlesProveAbsence = true;
        return result;
    }

    AIResidueCleaner cleaner(std::vector<AITool> tools) {
        return AIResidueCleaner(
            home, folder / "root", {}, std::vector<fs::path>{}, std::vector<fs::path>{bin}, folder / "tmp",
            [] { return LiveProcesses(); }, seams(std::move(tools)));
    }

    void install(const std::string& id) { folder.write("home/.local/bin/" + id + "-bin", "#!"); }
};

const CleanupItem* find(const ScanResult& result, const std::string& id) {
    auto found =
        std::find_if(result.items.begin(), result.items.end(), [&](const CleanupItem& item) { return item.id == id; });
    return found == result.items.end() ? nullptr : &*found;
}

std::vector<std::string> ids(const ScanResult& result) {
    std::vector<std::string> list;
    for (const auto& item : result.items) {
        list.push_back(item.id);
    }
    return list;
}

std::string slug(const fs::path& path) { return PathIdentity::slug(PathIdentity::canonical(path)); }

} // namespace

TEST_F(AIResidueCleanerTest, AnAbsentToolsCacheIsResidueAndAPresentOnesIsTooling) {
    folder.write("home/.gone/marker", "m");
    folder.write("home/.gone/cache/blob", std::string(5000, 'x'));
    folder.write("home/.here/marker", "m");
    folder.write("home/.here/cache/blob", std::string(5000, 'y'));
    install("here");
    auto homes = [](const std::string& name) {
        return std::vector<AIToolHome>{
            place("." + name, HomeOwnership::markers({"marker"}), {directory("cache", Kind::cache)})};
    };
    auto result = cleaner({tool("gone", homes("gone")), tool("here", homes("here"))}).scan({});

    const auto* gone = find(result, "ai.gone.cache");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->groupID, "ai.group.residue");
    EXPECT_EQ(gone->risk, RiskTier::on);
    EXPECT_EQ(gone->warning, L("ai.gone.warning.cache", "Tool gone"));
    EXPECT_EQ(gone->title, L("ai.row.cache", "Tool gone"));
    EXPECT_EQ(gone->path, home / ".gone/cache");
    EXPECT_EQ(gone->evidence, EvidenceLevel::certain);
    EXPECT_EQ(gone->logicalBytes, 5000);
    EXPECT_EQ(gone->method, RemovalMethod::byPreference());

    const auto* here = find(result, "ai.here.cache");
    ASSERT_TRUE(here);
    EXPECT_EQ(here->groupID, "ai.group.tooling");
    EXPECT_EQ(here->risk, RiskTier::off);
    EXPECT_EQ(here->warning, L("ai.warning.cache"));
}

TEST_F(AIResidueCleanerTest, RecordsStayInTheTrashWhateverThePreference) {
    folder.write("home/.gone/marker", "m");
    folder.write("home/.gone/records/r.json", "r");
    folder.write("home/.gone/payload/p.bin", "p");
    std::vector<AITool> tools{
        tool("gone", {place(".gone", HomeOwnership::markers({"marker"}),
                            {directory("records", Kind::record), directory("payload", Kind::payload)})})};
    auto result = cleaner(tools).scan({});

    const auto* record = find(result, "ai.gone.record");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->groupID, "ai.group.residue");
    EXPECT_EQ(record->risk, RiskTier::locked);
    EXPECT_EQ(record->method, RemovalMethod::trash());
    EXPECT_EQ(record->reversibility, Reversibility::trash);
    const auto* payload = find(result, "ai.gone.payload");
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->method, RemovalMethod::byPreference());
    EXPECT_EQ(payload->reversibility, Reversibility::trash);

    auto plan = RemovalPlanner::plan(result.items, {"ai.gone.record", "ai.gone.payload"}, "/",
                                     RemovalPreference::permanent, Clock::now());
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(plan.entries[0].itemID, "ai.gone.payload");
    EXPECT_EQ(plan.entries[0].action, PlannedAction::delete_());
    EXPECT_EQ(plan.entries[1].itemID, "ai.gone.record");
    EXPECT_EQ(plan.entries[1].action, PlannedAction::trash());
    EXPECT_EQ(plan.entries[1].reversibility, Reversibility::trash);
}

TEST_F(AIResidueCleanerTest, TwoHomesMergeIntoOneRowWithTheLowestEvidence) {
    folder.write("home/.a/marker", "m");
    folder.write("home/.a/cache/x", "x");
    folder.write("home/.b/cache/y", "y");
    std::vector<AITool> tools{
        tool("two", {place(".a", HomeOwnership::markers({"marker"}), {directory("cache", Kind::cache)}),
                     place(".b", HomeOwnership::pathIsIdentity(), {directory("cache", Kind::cache)})})};
    auto result = cleaner(tools).scan({});
    const auto* row = find(result, "ai.two.cache");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->removalPaths, (std::vector<fs::path>{home / ".a/cache", home / ".b/cache"}));
    EXPECT_EQ(row->path, home / ".a/cache");
    EXPECT_EQ(row->evidence, EvidenceLevel::strong);
}

TEST_F(AIResidueCleanerTest, UnconfirmedAndUnreadablePlaces) {
    folder.write("home/.nomarker/cache/x", "x");
    folder.write("home/.locked/marker", "m");
    folder.write("home/.locked/sessions/s/a", "a");
    folder.write("home/.locked/plain/b", "b");
    auto sessions = directory("sessions", Kind::workspace);
    sessions.sessions = SessionOffer{1, 0, SessionOffer::Naming::anyName};
    std::vector<AITool> tools{
        tool("nomarker", {place(".nomarker", HomeOwnership::markers({"marker"}), {directory("cache", Kind::cache)})}),
        tool("locked",
             {place(".locked", HomeOwnership::markers({"marker"}), {sessions, directory("plain", Kind::cache)})})};
    unopenable = {home / ".locked/sessions", home / ".locked/plain"};
    auto result = cleaner(tools).scan({});

    const auto* unconfirmed = find(result, "ai.unconfirmed." + slug(home / ".nomarker"));
    ASSERT_TRUE(unconfirmed);
    EXPECT_EQ(unconfirmed->groupID, "ai.group.notes");
    EXPECT_EQ(unconfirmed->title,
              L("ai.unconfirmed.title", HomeRelativePath::display(home / ".nomarker", home), "Tool nomarker"));
    EXPECT_EQ(unconfirmed->path, home / ".nomarker");
    EXPECT_EQ(unconfirmed->risk, RiskTier::info);
    EXPECT_FALSE(find(result, "ai.nomarker.cache"));

    const auto* permission = find(result, "ai.permission." + slug(home / ".locked/sessions"));
    ASSERT_TRUE(permission);
    EXPECT_EQ(permission->title, L("ai.permission.title", "\u2068~/.locked/sessions\u2069"));
    EXPECT_EQ(permission->method, RemovalMethod::notRemovable(L("ai.permission.reason")));
    EXPECT_FALSE(find(result, "ai.locked.workspace"));
    ASSERT_EQ(result.unreadablePaths.size(), 1u);
    EXPECT_EQ(result.unreadablePaths[0], (UnreadablePath{home / ".locked/sessions", std::nullopt, EACCES}));
    EXPECT_EQ(result.unreadableFileCount, 1);

    // The folder without rules is offered whole and never opened first.
    const auto* plain = find(result, "ai.locked.cache");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->removalPaths, std::vector<fs::path>{home / ".locked/plain"});
    EXPECT_EQ(std::count(readabilityAsked.begin(), readabilityAsked.end(), home / ".locked/plain"), 0);
}

TEST_F(AIResidueCleanerTest, NoToolsGiveOnlyTheModelStoreAndRunningNotes) {
    auto result = AIResidueCleaner(
                      home, folder / "root", {}, std::vector<fs::path>{}, std::vector<fs::path>{}, folder / "tmp",
                      [] { return std::nullopt; }, seams(std::vector<AITool>{}, 7))
                      .scan({});
    EXPECT_EQ(ids(result), (std::vector<std::string>{"ai.note.models", "ai.note.running"}));
    EXPECT_EQ(result.items[0].warning, L("ai.note.models.warning", 7));
    EXPECT_EQ(result.items[0].reversibility, Reversibility::none);
    EXPECT_EQ(result.items[0].evidence, EvidenceLevel::certain);
}

TEST_F(AIResidueCleanerTest, NoteOrderAndProgress) {
    folder.write("home/.one/cache/x", "x");
    folder.write("home/.one/records/r", "r");
    folder.write("home/.unconfirmed/cache/x", "x");
    folder.write("home/.two/models/w", "w");
    folder.folder("home/.two/closed");
    auto closed = directory("closed", Kind::cache);
    closed.protecting = {"keep"};
    unopenable = {home / ".two/closed"};
    std::vector<AITool> tools{
        tool("two",
             {place(".two", HomeOwnership::pathIsIdentity(), {closed, directory("models", Kind::modelWeights)})}),
        tool("unconfirmed", {place(".unconfirmed", HomeOwnership::markers({}), {directory("cache", Kind::cache)})}),
        tool("one", {place(".one", HomeOwnership::pathIsIdentity(),
                           {directory("cache", Kind::cache), directory("records", Kind::record)})})};
    std::vector<ScanProgress> reports;
    auto result = cleaner(tools).scan({}, [&](const ScanProgress& progress) { reports.push_back(progress); });

    // Kinds are walked models first, so the closed cache folder's note follows the models row.
    EXPECT_EQ(ids(result), (std::vector<std::string>{"ai.two.modelWeights",
                                                     "ai.permission." + slug(home / ".two/closed"), "ai.one.cache",
                                                     "ai.one.record", "ai.unconfirmed." + slug(home / ".unconfirmed"),
                                                     "ai.note.scope", "ai.note.residue", "ai.note.running"}));
    // Progress counts the items already listed, the permission note included.
    EXPECT_EQ(reports, (std::vector<ScanProgress>{{(home / ".two/models").string(), 0},
                                                  {(home / ".one/cache").string(), 2},
                                                  {(home / ".one/records").string(), 3}}));
    const auto* residue = find(result, "ai.note.residue");
    ASSERT_TRUE(residue);
    EXPECT_EQ(residue->warning, L("ai.note.residue.warning", "\u2068~/.local/bin\u2069"));
}

TEST_F(AIResidueCleanerTest, AScratchPlaceCountsOnlyAsTheUsersOwnFolder) {
    const auto scratchName = "claude-" + std::to_string(::getuid());
    auto makeSession = [&](const fs::path& root) {
        auto session = root / "project/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
        fs::create_directories(session);
        std::ofstream(session / "log") << "x";
        auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            fs::last_write_time(entry.path(), old);
        }
    };
    auto scan = [&] {
        AIResidueCleaner module(
            home, folder / "root", {}, std::vector<fs::path>{}, std::vector<fs::path>{bin}, folder / "tmp",
            [] { return LiveProcesses(); }, seams());
        return module.scan({});
    };
    auto tmp = folder.folder("tmp");

    // Its own folder: the settled session is offered.
    makeSession(tmp / scratchName);
    auto own = scan();
    const auto* row = find(own, "ai.claude-code.workspace");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->removalPaths,
              std::vector<fs::path>{tmp / scratchName / "project/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"});

    // Another user's folder there: nothing, not even a note.
    if (::getuid() == 0) {
        ASSERT_EQ(::lchown((tmp / scratchName).c_str(), 65534, 65534), 0);
        auto foreign = scan();
        EXPECT_FALSE(find(foreign, "ai.claude-code.workspace"));
        EXPECT_FALSE(find(foreign, "ai.permission." + slug(tmp / scratchName)));
        EXPECT_FALSE(find(foreign, "ai.claude-code.cache"));
    }

    // A link there, even to the user's own folder: nothing.
    fs::rename(tmp / scratchName, folder / "elsewhere");
    ASSERT_EQ(::lchown((folder / "elsewhere").c_str(), ::getuid(), ::getgid()), 0);
    fs::create_directory_symlink(folder / "elsewhere", tmp / scratchName);
    auto linked = scan();
    EXPECT_FALSE(find(linked, "ai.claude-code.workspace"));
    for (const auto& item : linked.items) {
        EXPECT_EQ(item.id.find(slug(tmp / scratchName)), std::string::npos) << item.id;
    }
}

TEST_F(AIResidueCleanerTest, AModelStoreVariableNamingTheHomeGivesNoRow) {
    folder.write("home/weights.bin", "w");
    test::LogCapture capture;
    AIResidueCleaner module(
        home, folder / "root", {{"HF_HOME", home.string()}}, std::vector<fs::path>{}, std::vector<fs::path>{bin},
        folder / "tmp", [] { return LiveProcesses(); }, seams());
    auto result = module.scan({});
    for (const auto& item : result.items) {
        EXPECT_FALSE(item.id.starts_with("ai.declared-")) << item.id;
        EXPECT_NE(item.path, std::optional<fs::path>(home)) << item.id;
    }
    auto entries = capture.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const LogEntry& entry) { return entry.message.starts_with("ignoring HF_HOME"); }),
              1);
}

TEST_F(AIResidueCleanerTest, FixedValues) {
    auto module = cleaner({});
    EXPECT_EQ(module.id(), "ai-residue");
    EXPECT_EQ(module.dimension(), ResourceDimension::disk);
    EXPECT_EQ(module.plannedGroupIDs(), (std::vector<std::string>{"ai.group.models", "ai.group.tooling",
                                                                  "ai.group.records", "ai.group.residue"}));
    EXPECT_TRUE(module.probe({}).isAvailable());
    EXPECT_EQ(module.title(), L("ai.module.title"));
    AIResidueCleaner defaults(home, "/sysroot", {});
    EXPECT_EQ(defaults.applicationDirectories(),
              (std::vector<fs::path>{"/sysroot/Applications", home / "Applications"}));
    EXPECT_EQ(defaults.executableDirectories().size(), 9u);
}
