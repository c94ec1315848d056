// The live parts of the engine are chosen in one place, `Live/`
// (doc/engine-layers.md). Everything else takes its readers, runners and
// actors from its caller: no engine source outside `Live/` calls a type's
// `live()` factory or takes the system clock (`systemClock()`). A type may
// define its own factory where it is defined.
#include "Layering/SourceIncludes.h"
#include "TestPaths.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// Every call of `<Type>::live()` or of `systemClock()` in the .h and .cpp
// files under `root` outside its `Live/` folder, as "file:line: calls
// Type::live()" or "file:line: calls systemClock()". A definition (`… Type::live() {`,
// `inline Clock systemClock() {`) is no call.
std::vector<std::string> liveCallsOutsideLive(const fs::path& root) {
    static const std::regex call(
        R"re(([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)\s*::\s*live\s*\(\s*\)|(?:^|[^\w:]|duruzivoza\s*::\s*)(systemClock)\s*\(\s*\))re");
    static const std::regex definitionRest(R"re(^\s*(const\s*)?(noexcept\s*)?\{.*$)re");
    std::vector<std::string> found;
    for (const auto& path : test::sourcePaths(root)) {
        auto file = path.lexically_relative(root).generic_string();
        if (file.starts_with("Live/")) {
            continue;
        }
        std::ifstream input(path);
        std::string line;
        for (int number = 1; std::getline(input, line); ++number) {
            auto code = test::withoutComment(line);
            for (auto at = std::sregex_iterator(code.begin(), code.end(), call); at != std::sregex_iterator(); ++at) {
                const auto& match = *at;
                const bool clock = match[2].matched;
                const auto start = static_cast<std::size_t>(clock ? match.position(2) : match.position(0));
                auto before = code.substr(0, start);
                auto rest = code.substr(static_cast<std::size_t>(match.position(0) + match.length(0)));
                // A definition: a return type before it, nothing but the body after it.
                auto trimmedBefore = before;
                trimmedBefore.erase(trimmedBefore.find_last_not_of(" \t") + 1);
                const bool afterType =
                    !trimmedBefore.empty() && (std::isalnum(static_cast<unsigned char>(trimmedBefore.back())) != 0 ||
                                               trimmedBefore.back() == '>' || trimmedBefore.back() == '&' ||
                                               trimmedBefore.back() == '*' || trimmedBefore.back() == '_');
                const bool startsLine = trimmedBefore.empty();
                const bool returnsValue = trimmedBefore.ends_with("return");
                if ((afterType || startsLine) && !returnsValue && std::regex_match(rest, definitionRest)) {
                    continue;
                }
                if (clock) {
                    found.push_back(file + ":" + std::to_string(number) + ": calls systemClock()");
                    continue;
                }
                std::string type = match[1].str();
                type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }),
                           type.end());
                found.push_back(file + ":" + std::to_string(number) + ": calls " + type + "::live()");
            }
        }
    }
    return found;
}

TEST(EngineLiveDirections, NoEngineSourceOutsideLiveCallsALiveFactory) {
    auto found = liveCallsOutsideLive(fs::path(DERUZEV_SOURCE_DIR) / "DuruzivOza");

    EXPECT_TRUE(found.empty()) << "choose these live parts in DuruzivOza/Live/ and pass them in:\n"
                               << test::joinedLines(found);
}

TEST(EngineLiveDirections, ALiveCallIsNamedWithItsFileAndLine) {
    test::TemporaryFolder folder;
    folder.write("Measurement/Sizer.h", "#pragma once\n"
                                        "struct Sizer {\n"
                                        "    explicit Sizer(const Gate& gate = Gate::live());\n"
                                        "};\n");
    folder.write("Measurement/Gate.cpp", "#include \"Measurement/Gate.h\"\n"
                                         "// Gate::live() is the gate of the real system.\n"
                                         "const Gate& Gate::live() {\n"
                                         "    static const Gate gate;\n"
                                         "    return gate;\n"
                                         "}\n"
                                         "std::shared_ptr<const Gate> Gate::shared()\n"
                                         "{ return std::make_shared<Gate>(Gate::live()); }\n");
    folder.write("Modules/Cache/Walk.cpp", "Walk::Parts Walk::Parts::live() { return {}; }\n"
                                           "\n"
                                           "void scan(const Reader* reader) {\n"
                                           "    const auto& used = reader ? *reader : Reader::live();\n"
                                           "    auto probe = [] { return read(Disks :: live ()); };\n"
                                           "    return Walk::Parts::live();\n"
                                           "}\n");
    folder.write("Live/Live.cpp", "Sizer sizer() { return Sizer(Gate::live()); }\n"
                                  "Trash trash() { return Trash(home, systemClock()); }\n");
    folder.write("Support/Clock.h", "// Without a clock, systemClock() would be read here.\n"
                                    "inline Clock systemClock() {\n"
                                    "    return [] { return std::chrono::system_clock::now(); };\n"
                                    "}\n");
    folder.write("Removal/Trash.h", "struct Trash {\n"
                                    "    Trash(Path home, Clock now = systemClock());\n"
                                    "    Clock now_ = duruzivoza::systemClock();\n"
                                    "    Clock later() { return now_ ? now_ : systemClock(); }\n"
                                    "    Clock old_systemClock() const { return now_; }\n"
                                    "};\n");

    EXPECT_EQ(liveCallsOutsideLive(folder.path()), (std::vector<std::string>{
                                                       "Measurement/Gate.cpp:8: calls Gate::live()",
                                                       "Measurement/Sizer.h:3: calls Gate::live()",
                                                       "Modules/Cache/Walk.cpp:4: calls Reader::live()",
                                                       "Modules/Cache/Walk.cpp:5: calls Disks::live()",
                                                       "Modules/Cache/Walk.cpp:6: calls Walk::Parts::live()",
                                                       "Removal/Trash.h:2: calls systemClock()",
                                                       "Removal/Trash.h:3: calls systemClock()",
                                                       "Removal/Trash.h:4: calls systemClock()",
                                                   }));
}

} // namespace
} // namespace duruzivoza
