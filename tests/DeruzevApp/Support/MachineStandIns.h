#pragma once

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "Modules/AIPermissions/PermissionStoreReading.h"
#include "Modules/Docker/DockerClientParts.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Uninstaller/KeychainInventory.h"
#include "Modules/Uninstaller/SecretServiceReading.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Platform/ProcessProbe.h"
#include "Platform/UnixStreamSockets.h"
#include "Platform/VolumeSource.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/Processes/ProcessList.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Store/Modules/ModuleSettings.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

// What the security and uninstaller modules read of the machine, made as the
// live composition makes it but over the home folder, environment and root
// the module hands in (a test's generated ones) and the settings' root: the
// security audit of this user, the installed applications of the data folders
// with this program's own identifier, a keychain without items, this
// system's code signing (which reads no signature), its process table, its
// mounted volumes and container-engine clients over this system's sockets
// (the module finds the engine over the settings' home and environment).
inline void giveMachineStandIns(ModuleSettings& settings) {
    settings.processes = duruzivoza::ProcessList("/proc", duruzivoza::ProcessProbe::live());
    settings.dockerAPI = duruzivoza::DockerClientParts::socketClients(duruzivoza::UnixStreamSockets::live());
    settings.codeSigning = duruzivoza::CodeSigning::live();
    settings.volumes = duruzivoza::VolumeSource::live();
    settings.securityAudit =
        [](const std::filesystem::path& home, const std::map<std::string, std::string>& environment,
           const std::filesystem::path& systemRoot, std::shared_ptr<const duruzivoza::CommandRunning> runner) {
            return std::make_shared<const duruzivoza::SecurityCleaner>(
                home, systemRoot, static_cast<std::uint32_t>(::getuid()),
                duruzivoza::LinuxStartupSources(
                    duruzivoza::LinuxStartupSources::places(home, systemRoot, environment),
                    duruzivoza::ProgramSignatureProbe::reader(home, duruzivoza::CodeSigning::live())),
                duruzivoza::XdgLocations(home, systemRoot, environment), std::move(runner));
        };
    settings.linuxApplications = [root = settings.systemRoot](const std::filesystem::path& home,
                                                              const std::map<std::string, std::string>& environment) {
        duruzivoza::LinuxApplicationSource source{
            duruzivoza::XdgLocations(home, root, environment), {}, nullptr, ::geteuid() == 0, {}};
        source.ownIdentifier = std::string(PrivilegedHelperIdentity::appIdentifier);
        return source;
    };
    settings.keychain = [] { return std::vector<duruzivoza::KeychainEntry>{}; };
}

// Nobody answers on the session bus: neither the permission store nor the
// keyring can be read.
struct NoPermissionStore final : duruzivoza::PermissionStoreReading {
    std::optional<std::vector<duruzivoza::PermissionStoreEntry>> lookup(const std::string&,
                                                                        const std::string&) const override {
        return std::nullopt;
    }
};
struct NoKeyring final : duruzivoza::SecretServiceReading {
    std::optional<std::vector<duruzivoza::SecretServiceItem>> items() const override { return std::nullopt; }
};

inline void giveNoSessionBus(ModuleSettings& settings) {
    settings.permissionStore = [] { return std::make_shared<NoPermissionStore>(); };
    settings.secretService = [] { return std::make_shared<NoKeyring>(); };
}

} // namespace deruzev::test
