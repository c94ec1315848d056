#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace deruzev::PrivilegedHelperIdentity {

// The application's identifier; also the subsystem of the helper's log lines.
inline constexpr std::string_view appIdentifier = "com.zelbrantovik.deruzev";
// The name the helper is reached by; also the helper's own identifier.
inline constexpr std::string_view machServiceName = "com.zelbrantovik.deruzev.helper";
// The name of the helper's job: its two systemd units are this name followed
// by ".socket" and ".service".
inline constexpr std::string_view label = machServiceName;

// Where the system manager listens for the helper (socket activation).
inline constexpr std::string_view socketPath = "/run/deruzev/helper.sock";

// The unit files, installed under "<prefix>/lib/systemd/system/".
std::string socketUnit();
std::string serviceUnit();
inline constexpr std::string_view unitFolder = "lib/systemd/system";

// Where the two programs lie below their installation prefix.
inline constexpr std::string_view applicationRelativePath = "bin/Deruzev";
inline constexpr std::string_view helperRelativePath = "libexec/deruzev/DeruzevHelper";

// The programs the installation's polkit actions name (pkexec picks the
// action by the program it runs): each checks its arguments and runs one
// fixed administrator command. Action "<appIdentifier>.install-helper":
// enabling (or starting) the helper's socket unit.
inline constexpr std::string_view enableHelperRelativePath = "libexec/deruzev/deruzev-enable-helper";
// Action "<appIdentifier>.maintenance": the maintenance tasks' administrator batch.
inline constexpr std::string_view maintenanceRelativePath = "libexec/deruzev/deruzev-maintenance";
// Action "<appIdentifier>.remove-package": dpkg --remove of that one
// package, which removes nothing while another package depends on it; a
// package on hold, essential, protected or of priority required or important
// is refused before dpkg runs.
inline constexpr std::string_view removePackageRelativePath = "libexec/deruzev/deruzev-remove-package";

// The requirement each side makes of its peer, written as an identifier and
// a team: `identifier "X" and anchor apple generic and certificate
// leaf[subject.OU] = "Y"`. Here the team is an installation prefix; the
// helper turns its requirement into the peer check on every connection.
std::string clientRequirement(std::string_view team);
std::string helperRequirement(std::string_view team);

// The running program's trusted installation prefix, which is
// /proc/self/exe less the program's relative path above. Only a trustworthy
// installation has one: the executable and every folder from its own up to
// the prefix must belong to root and be writable by no one else (a folder
// that another user may write lets that user swap the program). Absent for
// anything else, never an empty text.
std::optional<std::string> installPrefix();

// The same for a given executable path (tests).
std::optional<std::string> installPrefix(const std::filesystem::path& executable);

// Whether `path` belongs to root and no one else may write it, read without
// following a final symbolic link.
bool isRootOnly(const std::filesystem::path& path);

// lstat(2): answers 0 and fills the facts, or -1 with errno set.
using FileStatus = std::function<int(const std::filesystem::path&, struct stat&)>;

// `relativePath` below the `installation` prefix (one that installPrefix()
// gave) when it is a regular file that belongs to root and no one else may
// write, in folders (up to the prefix) of the same kind; absent otherwise.
std::optional<std::filesystem::path> installedProgram(std::string_view installation, std::string_view relativePath,
                                                      const FileStatus& fileStatus);
// The same below this program's own installation prefix; absent without one (a build
// folder, a copy in a home folder).
std::optional<std::filesystem::path> installedProgram(std::string_view relativePath);

} // namespace deruzev::PrivilegedHelperIdentity
