#pragma once

#include "Platform/UserFolders.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace duruzivoza {

// Asks for access to the six personal folders of a home the way a user
// expects it to be asked: by reading each folder once.
struct PersonalFolderAccess {
    using Read = std::function<void(const std::filesystem::path&)>;

    std::filesystem::path home;
    // What reading a folder means; must be callable from any thread.
    Read read;

    explicit PersonalFolderAccess(std::filesystem::path homeDirectory = UserFolders::home(),
                                  Read readOperation = nullptr);

    // The six personal folders of `home` as the user has them ("user-dirs.dirs",
    // else the English names), in their fixed order.
    std::vector<std::filesystem::path> folders() const;

    // Reads each folder once, one after another, on the caller's thread.
    void request() const;

    // The default read: lists the folder once and discards the listing and any error.
    static void listDirectory(const std::filesystem::path& path);
};

} // namespace duruzivoza
