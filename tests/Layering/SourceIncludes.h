// The quoted includes of every C++ source under a folder, for the tests that
// check which way includes go.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace duruzivoza::test {

struct SourceInclude {
    int line = 0;
    std::string included; // as written between the quotes
};

struct SourceFile {
    std::string file; // relative to the root, with forward slashes
    std::vector<SourceInclude> includes;
};

// Every .h and .cpp under `root`, in path order.
inline std::vector<std::filesystem::path> sourcePaths(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The line without a trailing `//` comment (no checked source writes "//"
// inside a string on a line the checks read).
inline std::string withoutComment(const std::string& line) {
    auto comment = line.find("//");
    return comment == std::string::npos ? line : line.substr(0, comment);
}

// Every .h and .cpp under `root` in path order, with its `#include "…"` lines.
inline std::vector<SourceFile> quotedIncludes(const std::filesystem::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<SourceFile> files;
    for (const auto& path : sourcePaths(root)) {
        SourceFile source{path.lexically_relative(root).generic_string(), {}};
        std::ifstream input(path);
        std::string line;
        for (int number = 1; std::getline(input, line); ++number) {
            std::smatch match;
            if (std::regex_search(line, match, include)) {
                source.includes.push_back({number, match[1].str()});
            }
        }
        files.push_back(std::move(source));
    }
    return files;
}

// The lines one under another, for a failure message.
inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

} // namespace duruzivoza::test
