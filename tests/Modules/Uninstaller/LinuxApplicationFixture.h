#pragma once

#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "TestSupport/TemporaryFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace duruzivoza::test {

// A generated system root and home folder with desktop entries, programs and
// a Debian package database, for the readers of installed applications.
class LinuxApplicationTree {
public:
    LinuxApplicationTree() {
        folder_.folder("root/usr/bin");
        folder_.folder("home/user");
    }

    std::filesystem::path root() const { return folder_ / "root"; }
    std::filesystem::path home() const { return folder_ / "home/user"; }
    const TemporaryFolder& folder() const { return folder_; }

    // Writes a file below the root or the home ("~/…").
    std::filesystem::path write(const std::string& place, const std::string& contents = {}) const {
        return folder_.write(relative(place), contents);
    }
    std::filesystem::path path(const std::string& place) const { return folder_ / relative(place); }

    std::filesystem::path program(const std::string& place) const {
        auto file = write(place, "#!/bin/sh\n");
        ::chmod(file.c_str(), 0755);
        return file;
    }

    // A desktop entry of type Application with the given lines after Type.
    std::filesystem::path entry(const std::string& place, const std::string& lines) const {
        return write(place, "[Desktop Entry]\nType=Application\n" + lines + "\n");
    }

    // One installed package in the status file and its file list.
    void package(const std::string& name, const std::string& version, const std::vector<std::string>& files,
                 const std::string& extra = {}, const std::string& listName = {},
                 const std::string& state = "install ok installed") {
        status_ += "Package: " + name + "\nStatus: " + state + "\n" + extra + "Version: " + version +
                   "\nDescription: a package\n continued line\n\n";
        write("/var/lib/dpkg/status", status_);
        std::string list = "/.\n";
        for (const auto& file : files) {
            list += file + "\n";
        }
        write("/var/lib/dpkg/info/" + (listName.empty() ? name : listName) + ".list", list);
    }

    XdgLocations locations(std::map<std::string, std::string> environment = {}) const {
        return XdgLocations(home(), root(), std::move(environment));
    }

    LinuxApplications scan(std::map<std::string, std::string> environment = {}) const {
        const auto packages = DebianPackageDatabase::read(root());
        return LinuxApplications::scan(locations(std::move(environment)), packages);
    }

private:
    std::string relative(const std::string& place) const {
        if (place.starts_with("~/")) {
            return "home/user/" + place.substr(2);
        }
        return "root" + place;
    }

    TemporaryFolder folder_;
    std::string status_;
};

} // namespace duruzivoza::test
