#pragma once

#include "Services/AITools/AITool.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace duruzivoza {

// Every AI tool the residue module knows: coding agents, desktop assistants
// and local model stores, with their places in the home folder, the cache
// root, the temporary folder or a folder named by an environment variable.
// Built in code; it touches no file.
//
// A variable's value is used only when it passes the check of folders named
// from outside (OutsideFolder): an absolute path, not "/", the home folder, a
// folder above it, a system folder or another user's folder; any other value
// is ignored (the cache root is then ~/.cache) and logged once.
class AIResidueCatalogue {
public:
    // The variables read: the cache root and the declared model stores, in order.
    static constexpr const char* cacheHomeVariable = "XDG_CACHE_HOME";
    static const std::vector<std::string>& modelStoreVariables();

    AIResidueCatalogue(std::filesystem::path homeDirectory, std::map<std::string, std::string> environment,
                       std::filesystem::path temporaryDirectory);

    const std::filesystem::path& home() const { return home_; }
    // The cache root: the accepted XDG_CACHE_HOME as written, else ~/.cache.
    const std::filesystem::path& xdgCacheDirectory() const { return cacheDirectory_; }
    const std::filesystem::path& temporaryDirectory() const { return temporaryDirectory_; }
    // Claude Code's scratch place: the temporary folder + "claude-" + real user id.
    std::filesystem::path scratchDirectory() const;

    // The agents, the assistants, then the model stores (fixed, then declared).
    std::vector<AITool> tools() const;
    // Folders of kind model weights over all model-store places (16 without
    // declared stores).
    int modelStoreLocationCount() const;

    // Every place of every tool, as paths, in tools() order (duplicates
    // kept), for a catalogue with the temporary folder "/tmp". Other modules
    // leave these places to the AI residue module.
    static std::vector<std::filesystem::path> claimedPaths(const std::filesystem::path& homeDirectory,
                                                           const std::map<std::string, std::string>& environment);

private:
    std::vector<AITool> agents() const;
    std::vector<AITool> assistants() const;
    std::vector<AITool> modelStores() const;
    std::vector<AITool> declaredStores() const;
    // A place under the cache root; absolute when the root is outside the home.
    AIToolHome cacheHome(const std::string& name, HomeOwnership ownership,
                         std::vector<AIToolDirectory> directories) const;
    std::filesystem::path launcher(const std::string& name) const;

    std::filesystem::path home_;
    std::filesystem::path cacheDirectory_;
    std::filesystem::path temporaryDirectory_;
    // The cache root written as a home path: relative below the home, else absolute.
    std::string xdgRelative_;
    bool cacheInsideHome_ = true;
    // The accepted model-store variables with their values, in variable order.
    std::vector<std::pair<std::string, std::string>> declared_;
};

} // namespace duruzivoza
