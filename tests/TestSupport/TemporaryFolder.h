#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza::test {

// A fresh folder under the test run's temporary folder, removed (with
// everything below it, permissions restored first) when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view contents = {}) const;
    // Creates a folder (and its parents) and returns its path.
    std::filesystem::path folder(std::string_view relative) const;
    // Removes the folder now, as going would.
    void discard() const;

private:
    std::filesystem::path path_;
};

} // namespace duruzivoza::test
