#include "Services/AITools/AIResidueCatalogue.h"

#include "Platform/OutsideFolder.h"
#include "Support/AsciiText.h"
#include "Support/Localization.h"

#include <unistd.h>

#include <algorithm>

namespace duruzivoza {
namespace {

using Kind = AIDirectoryKind;

AIToolDirectory folder(std::string path, Kind kind) {
    AIToolDirectory directory;
    directory.path = std::move(path);
    directory.kind = kind;
    return directory;
}

AIToolHome place(std::string path, HomeOwnership ownership, std::vector<AIToolDirectory> directories) {
    AIToolHome home;
    home.path = std::move(path);
    home.ownership = std::move(ownership);
    home.directories = std::move(directories);
    return home;
}

HomeOwnership markers(std::vector<std::string> names) { return HomeOwnership::markers(std::move(names)); }
HomeOwnership identity() { return HomeOwnership::pathIsIdentity(); }

// The cache folders an Electron application keeps, shared by every place
// that ends with them.
const std::vector<AIToolDirectory>& electronCaches() {
    static const std::vector<AIToolDirectory> folders = [] {
        std::vector<AIToolDirectory> list;
        for (const char* name :
             {"Cache", "Code Cache", "CachedData", "CachedProfilesData", "CachedConfigurations", "GPUCache",
              "DawnWebGPUCache", "DawnGraphiteCache", "Service Worker/CacheStorage", "logs", "fcache"}) {
            list.push_back(folder(name, Kind::cache));
        }
        return list;
    }();
    return folders;
}

std::vector<AIToolDirectory> withElectronCaches(std::vector<AIToolDirectory> directories) {
    const auto& caches = electronCaches();
    directories.insert(directories.end(), caches.begin(), caches.end());
    return directories;
}

AIToolDirectory versionsFolder(std::string path, InstalledVersions versions) {
    auto directory = folder(std::move(path), Kind::payload);
    directory.versions = std::move(versions);
    return directory;
}

// The value of a variable when it names a folder of its own (the check of
// folders named from outside: not the root, the home, a folder above it, a
// system folder or someone else's; those would turn the whole home, or more,
// into one row). A refused value is logged once.
std::optional<std::string> acceptedValue(const std::map<std::string, std::string>& environment,
                                         const std::string& variable, const std::filesystem::path& home) {
    auto found = environment.find(variable);
    if (found == environment.end()) {
        return std::nullopt;
    }
    if (!OutsideFolder(home).accepted(variable, found->second, OutsideFolder::Kind::usersOwn)) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

const std::vector<std::string>& AIResidueCatalogue::modelStoreVariables() {
    static const std::vector<std::string> names{"HF_HOME", "HUGGINGFACE_HUB_CACHE", "TRANSFORMERS_CACHE", "TORCH_HOME",
                                                "OLLAMA_MODELS"};
    return names;
}

AIResidueCatalogue::AIResidueCatalogue(std::filesystem::path homeDirectory,
                                       std::map<std::string, std::string> environment,
                                       std::filesystem::path temporaryDirectory)
    : home_(std::move(homeDirectory)), temporaryDirectory_(std::move(temporaryDirectory)) {
    if (auto value = acceptedValue(environment, cacheHomeVariable, home_)) {
        cacheDirectory_ = *value;
    } else {
        cacheDirectory_ = home_ / ".cache";
    }
    const std::string prefix = home_.native() + "/";
    const std::string& cache = cacheDirectory_.native();
    cacheInsideHome_ = cache.size() > prefix.size() && cache.starts_with(prefix);
    xdgRelative_ = cacheInsideHome_ ? cache.substr(prefix.size()) : cache;
    for (const auto& variable : modelStoreVariables()) {
        if (auto value = acceptedValue(environment, variable, home_)) {
            declared_.emplace_back(variable, *value);
        }
    }
}

std::filesystem::path AIResidueCatalogue::scratchDirectory() const {
    return temporaryDirectory_ / ("claude-" + std::to_string(::getuid()));
}

std::filesystem::path AIResidueCatalogue::launcher(const std::string& name) const {
    return home_ / (".local/bin/" + name);
}

AIToolHome AIResidueCatalogue::cacheHome(const std::string& name, HomeOwnership ownership,
                                         std::vector<AIToolDirectory> directories) const {
    auto home = place(xdgRelative_ + "/" + name, std::move(ownership), std::move(directories));
    home.isAbsolute = !cacheInsideHome_;
    return home;
}

std::vector<AITool> AIResidueCatalogue::agents() const {
    std::vector<AITool> tools;

    auto projects = folder("projects", Kind::record);
    projects.protecting = {"*/memory"};
    auto shellSnapshots = folder("shell-snapshots", Kind::cache);
    shellSnapshots.readBySessionsOf = CodingAgent(CodingAgent::Kind::claudeCode);
    auto scratchSessions = folder("", Kind::workspace);
    scratchSessions.sessions = SessionOffer{2, 86400, SessionOffer::Naming::sessionIdentifier};
    auto scratch =
        place(scratchDirectory().native(), identity(), {scratchSessions, folder("bash-edit-diff", Kind::cache)});
    scratch.isAbsolute = true;
    scratch.mustBeOwnFolder = true;
    tools.push_back(AITool{
        "claude-code",
        "Claude Code",
        ToolPresenceRule::executable({"claude"}),
        {place(".claude", markers({"settings.json", "projects", "history.jsonl"}),
               {projects, folder("file-history", Kind::record), folder("history.jsonl", Kind::record),
                folder("sessions", Kind::record), folder("tasks", Kind::record), folder("skills", Kind::record),
                folder("plugins", Kind::record), folder("cache", Kind::cache), folder("paste-cache", Kind::cache),
                folder("image-cache", Kind::cache), shellSnapshots, folder("statusbar", Kind::cache),
                folder("debug", Kind::cache), folder("telemetry", Kind::cache)}),
         place(".local/share/claude", markers({"versions", "ClaudeCode.app"}),
               {versionsFolder("versions", InstalledVersions{launcher("claude"), std::nullopt})}),
         cacheHome("claude-cli-nodejs", identity(), {folder("", Kind::cache)}), scratch}});

    tools.push_back(AITool{"codex-cli",
                           "Codex CLI",
                           ToolPresenceRule::executable({"codex"}),
                           {place(".codex", markers({"config.toml", "auth.json", "sessions"}),
                                  {folder("sessions", Kind::record), folder("history.jsonl", Kind::record),
                                   folder("log", Kind::cache), folder(".tmp/bundled-marketplaces", Kind::cache),
                                   folder(".tmp/marketplaces/.staging", Kind::cache)})}});

    tools.push_back(
        AITool{"cursor-agent",
               "Cursor Agent",
               ToolPresenceRule::executable({"cursor-agent"}),
               {place(".local/share/cursor-agent", markers({"versions"}),
                      {versionsFolder("versions", InstalledVersions{launcher("cursor-agent"), std::nullopt})})}});

    tools.push_back(
        AITool{"copilot-cli",
               "GitHub Copilot CLI",
               ToolPresenceRule::executable({"copilot"}),
               {place(".copilot", markers({"pkg", "config.json"}),
                      {versionsFolder("pkg/universal", InstalledVersions{home_ / ".local/bin/copilot",
                                                                         CodingAgent(CodingAgent::Kind::copilot)})})}});

    tools.push_back(AITool{"gemini-cli",
                           "Gemini CLI",
                           ToolPresenceRule::executable({"gemini"}),
                           {place(".gemini", markers({"oauth_creds.json", "google_accounts.json", "tmp"}),
                                  {folder("tmp", Kind::record), folder("sessions", Kind::record)})}});

    std::vector<AIToolDirectory> chromeProfile;
    for (const auto& cache : electronCaches()) {
        chromeProfile.push_back(folder("chrome-profile/Default/" + cache.path, cache.kind));
    }
    tools.push_back(AITool{"mcp-servers",
                           L("ai.tool.mcp"),
                           ToolPresenceRule::undecidable(),
                           {cacheHome("ms-playwright-mcp", identity(), {folder("", Kind::cache)}),
                            cacheHome("chrome-devtools-mcp", identity(), chromeProfile),
                            place(".playwright-mcp", identity(), {folder("", Kind::record)})}});
    return tools;
}

std::vector<AITool> AIResidueCatalogue::assistants() const {
    std::vector<AITool> tools;
    auto editorSupport = [](const std::string& application) {
        return place(
            ".config/" + application, markers({"User", "Preferences"}),
            withElectronCaches({folder("CachedExtensionVSIXs", Kind::payload), folder("User/History", Kind::record),
                                folder("User/workspaceStorage", Kind::record)}));
    };
    auto extensions = [](const std::string& path) {
        return place(path, markers({"extensions", "argv.json"}), {folder("extensions", Kind::payload)});
    };

    std::vector<AIToolHome> claude{place(
        ".config/Claude", markers({"Preferences", "Local Storage", "vm_bundles"}),
        withElectronCaches({folder("vm_bundles", Kind::payload), versionsFolder("claude-code", {}),
                            versionsFolder("claude-code-vm", {}), folder("local-agent-mode-sessions", Kind::record),
                            folder("claude-code-sessions", Kind::record)}))};
    tools.push_back(AITool{"claude-desktop", "Claude",
                           ToolPresenceRule::application({"Claude"}, {"com.anthropic.claudefordesktop"}), claude});

    std::vector<AIToolHome> cursor{editorSupport("Cursor"),
                                   place(".cursor", markers({"extensions", "argv.json"}),
                                         {folder("extensions", Kind::payload), folder("ai-tracking", Kind::record)})};
    tools.push_back(AITool{"cursor", "Cursor",
                           ToolPresenceRule::application({"Cursor"}, {"com.todesktop.230313mzl4w4u92"}), cursor});

    std::vector<AIToolHome> antigravity{
        editorSupport("Antigravity"), extensions(".antigravity"),
        place(".gemini/antigravity", markers({"user_settings.pb", "installation_id"}),
              {folder("conversations", Kind::record), folder("brain", Kind::record), folder("knowledge", Kind::record),
               folder("code_tracker", Kind::record), folder("implicit", Kind::record),
               folder("context_state", Kind::cache)})};
    tools.push_back(AITool{"antigravity", "Antigravity",
                           ToolPresenceRule::application({"Antigravity"}, {"com.google.antigravity"}), antigravity});

    std::vector<AIToolHome> windsurf{
        editorSupport("Windsurf"), extensions(".windsurf"),
        place(".codeium/windsurf", markers({"user_settings.pb", "installation_id"}),
              {folder("cascade", Kind::record), folder("memories", Kind::record), folder("brain", Kind::record),
               folder("codemaps", Kind::record), folder("code_tracker", Kind::record),
               folder("context_state", Kind::cache), folder("database", Kind::cache)})};
    tools.push_back(AITool{"windsurf", "Windsurf",
                           ToolPresenceRule::application({"Windsurf"}, {"com.exafunction.windsurf"}), windsurf});

    return tools;
}

std::vector<AITool> AIResidueCatalogue::modelStores() const {
    const auto weights = [] { return std::vector<AIToolDirectory>{folder("", Kind::modelWeights)}; };
    const auto undecidable = ToolPresenceRule::undecidable();
    std::vector<AITool> tools{
        {"ollama",
         "Ollama",
         ToolPresenceRule{{"Ollama"}, {"com.electron.ollama"}, {"ollama"}},
         {place(".ollama", markers({"models", "id_ed25519"}), {folder("models", Kind::modelWeights)})}},
        {"lm-studio",
         "LM Studio",
         ToolPresenceRule::application({"LM Studio"}, {"ai.elementlabs.lmstudio"}),
         {place(".lmstudio", markers({"models", ".internal"}), {folder("models", Kind::modelWeights)}),
          cacheHome("lm-studio", identity(), weights())}},
        {"gpt4all",
         "GPT4All",
         ToolPresenceRule::application({"GPT4All"}, {"io.nomic-ai.gpt4all"}),
         {place(".local/share/nomic.ai/GPT4All", identity(), weights())}},
        {"huggingface",
         "Hugging Face",
         undecidable,
         {cacheHome("huggingface", markers({"hub", "token", "datasets", "modules"}), weights())}},
        {"pytorch",
         "PyTorch",
         undecidable,
         {cacheHome("torch", markers({"hub", "checkpoints"}), weights()),
          place(".torch", markers({"models", "iopath_cache"}), {folder("models", Kind::modelWeights)})}},
        {"whisper", "Whisper", undecidable, {cacheHome("whisper", identity(), weights())}},
        {"llama-cpp", "llama.cpp", undecidable, {cacheHome("llama.cpp", identity(), weights())}},
        {"keras",
         "Keras",
         undecidable,
         {place(".keras", markers({"models", "keras.json"}), {folder("models", Kind::modelWeights)})}},
        {"modelscope", "ModelScope", undecidable, {cacheHome("modelscope", identity(), weights())}},
        {"kagglehub", "Kaggle Hub", undecidable, {cacheHome("kagglehub", identity(), weights())}},
        {"rembg", "rembg", undecidable, {place(".u2net", identity(), weights())}},
        {"insightface",
         "InsightFace",
         undecidable,
         {place(".insightface", identity(), {folder("models", Kind::modelWeights)})}},
        {"easyocr", "EasyOCR", undecidable, {place(".EasyOCR", identity(), {folder("model", Kind::modelWeights)})}},
        {"paddleocr", "PaddleOCR", undecidable, {place(".paddleocr", identity(), weights())}},
    };
    auto declared = declaredStores();
    tools.insert(tools.end(), declared.begin(), declared.end());
    return tools;
}

std::vector<AITool> AIResidueCatalogue::declaredStores() const {
    std::vector<AITool> tools;
    for (const auto& [variable, value] : declared_) {
        auto home = place(value, identity(), {folder("", Kind::modelWeights)});
        home.isAbsolute = true;
        tools.push_back(AITool{"declared-" + asciiLowered(variable),
                               L("ai.tool.declared", variable),
                               ToolPresenceRule::undecidable(),
                               {home}});
    }
    return tools;
}

std::vector<AITool> AIResidueCatalogue::tools() const {
    auto list = agents();
    auto more = assistants();
    list.insert(list.end(), more.begin(), more.end());
    more = modelStores();
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

int AIResidueCatalogue::modelStoreLocationCount() const {
    int count = 0;
    for (const auto& tool : modelStores()) {
        for (const auto& home : tool.homes) {
            count += static_cast<int>(std::count_if(home.directories.begin(), home.directories.end(),
                                                    [](const auto& d) { return d.kind == Kind::modelWeights; }));
        }
    }
    return count;
}

std::vector<std::filesystem::path>
AIResidueCatalogue::claimedPaths(const std::filesystem::path& homeDirectory,
                                 const std::map<std::string, std::string>& environment) {
    AIResidueCatalogue catalogue(homeDirectory, environment, "/tmp");
    std::vector<std::filesystem::path> paths;
    for (const auto& tool : catalogue.tools()) {
        for (const auto& home : tool.homes) {
            paths.push_back(home.url(homeDirectory));
        }
    }
    return paths;
}

} // namespace duruzivoza
