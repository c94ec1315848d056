#include "Modules/ProjectArtifacts/ArtifactRule.h"

namespace duruzivoza {
namespace {

const std::vector<std::string_view> javaScript{"package.json"};
const std::vector<std::string_view> gradle{"build.gradle", "build.gradle.kts", "settings.gradle",
                                           "settings.gradle.kts"};
const std::vector<std::string_view> python{"pyproject.toml", "requirements.txt", "setup.py", "Pipfile"};

constexpr std::array<std::string_view, 13> activity{
    "package-lock.json", "yarn.lock",   "pnpm-lock.yaml", "bun.lockb",  "Cargo.lock", "Podfile.lock",   "composer.lock",
    "Package.resolved",  "poetry.lock", "pubspec.lock",   ".git/index", ".git/HEAD",  ".git/FETCH_HEAD"};

} // namespace

const std::vector<ArtifactRule>& ArtifactRule::all() {
    static const std::vector<ArtifactRule> table{
        {"node_modules", javaScript, std::nullopt},
        {".next", javaScript, std::nullopt},
        {".nuxt", javaScript, std::nullopt},
        {".turbo", javaScript, std::nullopt},
        {".parcel-cache", javaScript, std::nullopt},
        {".svelte-kit", javaScript, std::nullopt},
        {"target", {"Cargo.toml", "pom.xml"}, std::nullopt},
        {"build",
         {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts", "pubspec.yaml"},
         std::nullopt},
        {".gradle", gradle, std::nullopt},
        {".dart_tool", {"pubspec.yaml"}, std::nullopt},
        {".venv", python, "pyvenv.cfg"},
        {"venv", python, "pyvenv.cfg"},
        {".pytest_cache", python, std::nullopt},
        {".mypy_cache", python, std::nullopt},
        {".ruff_cache", python, std::nullopt},
        {".tox", python, std::nullopt},
        {".nox", python, std::nullopt},
        {"vendor", {"composer.lock"}, std::nullopt},
        {"Pods", {"Podfile.lock"}, std::nullopt},
        {".build", {"Package.swift"}, std::nullopt},
    };
    return table;
}

const std::unordered_set<std::string_view>& ArtifactRule::allNames() {
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> result;
        for (const auto& rule : all()) {
            result.insert(rule.name);
        }
        return result;
    }();
    return names;
}

const std::unordered_set<std::string_view>& ArtifactRule::allMarkers() {
    static const std::unordered_set<std::string_view> markers = [] {
        std::unordered_set<std::string_view> result;
        for (const auto& rule : all()) {
            result.insert(rule.markers.begin(), rule.markers.end());
        }
        return result;
    }();
    return markers;
}

std::span<const std::string_view> ArtifactRule::activityFiles() { return activity; }

} // namespace duruzivoza
