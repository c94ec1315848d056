// The readers and command builders of the other platform live in folders
// named OtherPlatform/ (doc/engine-layers.md). The modules keep them behind
// their own interfaces; the live composition (the engine's Live/ and the
// application's composition root) never names one of them.
#include "Layering/SourceIncludes.h"
#include "TestPaths.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

bool isOtherPlatform(const std::string& path) {
    return path.starts_with("OtherPlatform/") || path.find("/OtherPlatform/") != std::string::npos;
}

// The sources under each root, by their path as an include names it; a path
// held by two roots is the first root's (the application's own headers come
// before the engine's).
std::map<std::string, test::SourceFile> sourcesByPath(const std::vector<fs::path>& roots) {
    std::map<std::string, test::SourceFile> sources;
    for (const auto& root : roots) {
        for (auto& source : test::quotedIncludes(root)) {
            auto path = source.file;
            sources.emplace(std::move(path), std::move(source));
        }
    }
    return sources;
}

// Every OtherPlatform/ file the composition sources reach, directly or
// through other headers: the sources of the first root for which `composes`
// answers true, their includes followed through every root. Each file
// reached is named once per source, with the shortest chain of includes
// that reaches it ("file:line" of each step).
template <typename Composes>
std::vector<std::string> otherPlatformIncludes(const std::vector<fs::path>& roots, Composes composes) {
    const auto sources = sourcesByPath(roots);
    std::vector<std::string> found;
    for (const auto& composing : test::quotedIncludes(roots.front())) {
        if (!composes(composing.file)) {
            continue;
        }
        // Breadth first: the chain of "file:line" steps that first reached
        // each header.
        std::map<std::string, std::vector<std::string>> chains{{composing.file, {}}};
        std::deque<std::string> pending{composing.file};
        while (!pending.empty()) {
            auto file = pending.front();
            pending.pop_front();
            auto source = sources.find(file);
            if (source == sources.end()) {
                continue;
            }
            for (const auto& [number, included] : source->second.includes) {
                if (chains.contains(included)) {
                    continue;
                }
                auto chain = chains.at(file);
                chain.push_back(file + ":" + std::to_string(number));
                if (isOtherPlatform(included)) {
                    std::string through;
                    for (std::size_t step = 1; step < chain.size(); ++step) {
                        through += (step == 1 ? " through " : " -> ") + chain[step];
                    }
                    found.push_back(chain.front() + ": includes " + included + through +
                                    ", a reader of the other platform, into the live composition");
                }
                chains.emplace(included, std::move(chain));
                if (!isOtherPlatform(included)) {
                    pending.push_back(included);
                }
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

    auto engine = otherPlatformIncludes({source / "DuruzivOza"}, engineComposes);
    auto application = otherPlatformIncludes({source / "DeruzevApp", source / "DuruzivOza"}, applicationComposes);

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

    // Live/Live.cpp includes the reader itself, and reaches it again through
    // Live/Live.h: it is named once, with its own line. Live/Live.h, part of
    // the composition too, reaches it through the cleaner's header.
    EXPECT_EQ(otherPlatformIncludes({engine.path()}, engineComposes),
              (std::vector<std::string>{
                  "Live/Live.cpp:3: includes Modules/Cache/OtherPlatform/Tool.h, a reader of the other platform, "
                  "into the live composition",
                  "Live/Live.h:2: includes Modules/Cache/OtherPlatform/Tool.h through Modules/Cache/CacheCleaner.h:2, "
                  "a reader of the other platform, into the live composition",
              }));
    EXPECT_EQ(otherPlatformIncludes({application.path(), engine.path()}, applicationComposes),
              (std::vector<std::string>{"AppComposition.cpp:2: includes Services/StartupReaders/OtherPlatform/Job.h, "
                                        "a reader of the other platform, into the live composition"}));
}

TEST(OtherPlatformDirections, ThisPlatformCompositionReachingOneThroughOtherHeadersIsNamedWithTheChain) {
    // The application's composition reaches an engine header that reaches
    // the reader through a header of the engine's and one of its own.
    test::TemporaryFolder engine;
    engine.write("Live/Live.h", "#pragma once\n#include \"Modules/Startup/StartupCleaner.h\"\n");
    engine.write("Live/Live.cpp", "#include \"Live/Live.h\"\n");
    engine.write("Modules/Startup/StartupCleaner.h",
                 "#pragma once\n#include <vector>\n#include \"Services/StartupReaders/StartupSwitching.h\"\n");
    engine.write("Services/StartupReaders/StartupSwitching.h",
                 "#pragma once\n#include \"Services/StartupReaders/OtherPlatform/Job.h\"\n");
    engine.write("Services/StartupReaders/OtherPlatform/Job.h", "#pragma once\n");
    test::TemporaryFolder application;
    application.write("AppComposition.cpp", "#include \"AppComposition.h\"\n#include \"Store/StoreParts.h\"\n");
    application.write("AppComposition.h", "#pragma once\n");
    application.write("Store/StoreParts.h", "#pragma once\n\n#include \"Modules/Startup/StartupCleaner.h\"\n");

    EXPECT_EQ(otherPlatformIncludes({engine.path()}, engineComposes),
              (std::vector<std::string>{
                  "Live/Live.cpp:1: includes Services/StartupReaders/OtherPlatform/Job.h through Live/Live.h:2 -> "
                  "Modules/Startup/StartupCleaner.h:3 -> Services/StartupReaders/StartupSwitching.h:2, a reader of "
                  "the other platform, into the live composition",
                  "Live/Live.h:2: includes Services/StartupReaders/OtherPlatform/Job.h through "
                  "Modules/Startup/StartupCleaner.h:3 -> Services/StartupReaders/StartupSwitching.h:2, a reader of "
                  "the other platform, into the live composition",
              }));
    EXPECT_EQ(otherPlatformIncludes({application.path(), engine.path()}, applicationComposes),
              (std::vector<std::string>{
                  "AppComposition.cpp:2: includes Services/StartupReaders/OtherPlatform/Job.h through "
                  "Store/StoreParts.h:3 -> Modules/Startup/StartupCleaner.h:3 -> "
                  "Services/StartupReaders/StartupSwitching.h:2, a reader of the other platform, into the live "
                  "composition",
              }));
}

} // namespace
} // namespace duruzivoza
