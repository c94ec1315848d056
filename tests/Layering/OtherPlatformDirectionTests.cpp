// The readers and command builders of the other platform live in folders
// named OtherPlatform/ (doc/engine-layers.md). The modules keep them behind
// their own interfaces; the live composition (the engine's Live/ and the
// application's composition root) never names one of them.
#include "Layering/SourceIncludes.h"
#include "TestPaths.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

bool isOtherPlatform(const std::string& path) {
    return path.starts_with("OtherPlatform/") || path.find("/OtherPlatform/") != std::string::npos;
}

// Every include of an OtherPlatform/ file from the composition sources under
// `root`: the files for which `composes` answers true.
template <typename Composes>
std::vector<std::string> otherPlatformIncludes(const fs::path& root, Composes composes) {
    std::vector<std::string> found;
    for (const auto& source : test::quotedIncludes(root)) {
        if (!composes(source.file)) {
            continue;
        }
        for (const auto& [number, included] : source.includes) {
            if (isOtherPlatform(included)) {
                found.push_back(source.file + ":" + std::to_string(number) + ": includes " + included +
                                ", a reader of the other platform, into the live composition");
            }
        }
    }
    return found;
}

bool engineComposes(const std::string& file) { return file.starts_with("Live/"); }

// The application's composition root: the program's start, the application
// object and the composition of its parts.
bool applicationComposes(const std::string& file) {
    for (const auto* stem : {"main.", "DeruzevApp.", "AppComposition."}) {
        if (file.starts_with(stem)) {
            return true;
        }
    }
    return false;
}

TEST(OtherPlatformDirections, TheLiveCompositionIncludesNoOtherPlatformReader) {
    auto source = fs::path(DERUZEV_SOURCE_DIR);

    auto engine = otherPlatformIncludes(source / "DuruzivOza", engineComposes);
    auto application = otherPlatformIncludes(source / "DeruzevApp", applicationComposes);

    EXPECT_TRUE(engine.empty()) << test::joinedLines(engine);
    EXPECT_TRUE(application.empty()) << test::joinedLines(application);
}

TEST(OtherPlatformDirections, EveryModuleKeepsItsOtherPlatformReadersInOneFolder) {
    // Each OtherPlatform/ folder sits directly in a module's or a shared
    // piece's folder, or in the removal layer's (its Trash routes), never
    // deeper and never at another layer's top.
    std::vector<std::string> misplaced;
    auto root = fs::path(DERUZEV_SOURCE_DIR) / "DuruzivOza";
    for (const auto& source : test::quotedIncludes(root)) {
        auto at = source.file.find("OtherPlatform/");
        if (at == std::string::npos) {
            continue;
        }
        auto owner = source.file.substr(0, at);
        auto depth = std::count(owner.begin(), owner.end(), '/');
        const bool inPiece = depth == 2 && (owner.starts_with("Modules/") || owner.starts_with("Services/"));
        if (!(inPiece || owner == "Removal/") ||
            source.file.find('/', at + std::string("OtherPlatform/").size()) != std::string::npos) {
            misplaced.push_back(source.file);
        }
    }
    EXPECT_TRUE(misplaced.empty()) << test::joinedLines(misplaced);
}

TEST(OtherPlatformDirections, AnOtherPlatformIncludeIntoTheCompositionIsNamedWithItsFileAndLine) {
    test::TemporaryFolder engine;
    engine.write("Live/Live.cpp", "#include \"Live/Live.h\"\n\n#include \"Modules/Cache/OtherPlatform/Tool.h\"\n");
    engine.write("Live/Live.h", "#pragma once\n#include \"Modules/Cache/CacheCleaner.h\"\n");
    engine.write("Modules/Cache/CacheCleaner.h", "#pragma once\n#include \"Modules/Cache/OtherPlatform/Tool.h\"\n");
    engine.write("Modules/Cache/OtherPlatform/Tool.h", "#pragma once\n");
    test::TemporaryFolder application;
    application.write("AppComposition.cpp", "#include \"AppComposition.h\"\n"
                                            "#include \"Services/StartupReaders/OtherPlatform/Job.h\"\n");
    application.write("AppComposition.h", "#pragma once\n");
    application.write("Store/Model.cpp", "#include \"Services/StartupReaders/OtherPlatform/Job.h\"\n");

    EXPECT_EQ(otherPlatformIncludes(engine.path(), engineComposes),
              (std::vector<std::string>{"Live/Live.cpp:3: includes Modules/Cache/OtherPlatform/Tool.h, a reader of "
                                        "the other platform, into the live composition"}));
    EXPECT_EQ(otherPlatformIncludes(application.path(), applicationComposes),
              (std::vector<std::string>{"AppComposition.cpp:2: includes Services/StartupReaders/OtherPlatform/Job.h, "
                                        "a reader of the other platform, into the live composition"}));
}

} // namespace
} // namespace duruzivoza
