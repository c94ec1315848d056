#pragma once

#include "Model/RemovalCommand.h"
#include "Services/LinuxApplications/LinuxApplication.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One kernel module source DKMS keeps ("var/lib/dkms/<name>/<version>"),
// with the modules built from it for the installed kernels.
struct DkmsModule {
    std::string name;
    std::string version;
    // var/lib/dkms/<name>/<version> under the system root.
    std::filesystem::path folder;
    // Its built modules in lib/modules/<kernel>/updates/dkms (under the
    // system root), in kernel then name order.
    std::vector<std::filesystem::path> builtModules{};

    friend bool operator==(const DkmsModule&, const DkmsModule&) = default;
};

// The kernel modules added through DKMS, read from its tree under the system
// root; nothing is run. DKMS removes them itself ("dkms remove"), so that its
// records and the kernels' module lists stay right: their files are never
// deleted here.
namespace DkmsModules {

inline const std::filesystem::path executable{"/usr/sbin/dkms"};

// Every module and version under var/lib/dkms: real folders only (the
// "kernel-*" links and a version's "source" link are DKMS's own pointers),
// hidden entries and names DKMS would not take skipped, in name then version
// order. The built modules are the files of lib/modules/*/updates/dkms named
// as the files of the version's "<kernel>/<arch>/module" folders. Nothing is
// followed through a link; an unreadable folder gives nothing. Never throws.
std::vector<DkmsModule> read(const std::filesystem::path& systemRoot);

// The modules that belong to `application` (ComponentNameMatch by the
// module's name), in the order given.
std::vector<DkmsModule> of(const std::vector<DkmsModule>& modules, const LinuxApplication& application);

// The source folder DKMS built it from: usr/src/<name>-<version>.
std::filesystem::path sourceFolder(const DkmsModule& module, const std::filesystem::path& systemRoot);

// A name or version DKMS accepts and no program could take for an option:
// letters, digits, ".", "_", "+", "~", ":" and "-", the first a letter or a
// digit.
bool isSafeName(std::string_view text);

// dkms remove <name>/<version> --all, through pkexec unless already root.
// Absent when the name or the version is not safe.
std::optional<RemovalCommand> removal(const DkmsModule& module, bool runsAsRoot);

} // namespace DkmsModules
} // namespace duruzivoza
