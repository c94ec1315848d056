#include "Live/Live.h"

#include "Modules/BrowserPrivacy/RunningApplications.h"
#include "Modules/Cache/CommandRunner.h"
#include "Modules/Docker/DockerEndpointResolver.h"
#include "Modules/Docker/DockerSocketTransport.h"
#include "Modules/Memory/RunningPrograms.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/Trash.h"

namespace duruzivoza::Live {

namespace fs = std::filesystem;

std::shared_ptr<const CommandRunning> commandRunner() { return CommandRunner::shared(); }

RemovalCallRunner::DockerTransportSource containerEngine() {
    return RemovalCallRunner::resolvingDocker(&DockerEndpointResolver::live, &socketTransport);
}

std::shared_ptr<const DockerTransport> socketTransport(const std::string& socketPath, double timeout) {
    return std::make_shared<const DockerSocketTransport>(socketPath, timeout);
}

RemoverParts removerParts() {
    RemoverParts parts;
    parts.moveToTrash = [trash = Trash::live()](const fs::path& path) -> std::optional<fs::path> {
        return trash->moveToTrash(path);
    };
    parts.deletePermanently = [deletion = PermanentDeletion()](const fs::path& path) { return deletion.remove(path); };
    return parts;
}

RemovalRunnerParts removalRunnerParts() {
    RemovalRunnerParts parts;
    parts.remover = Remover(removerParts());
    parts.programsUnder = [programs = RunningPrograms()](const fs::path& folder) { return programs.status(folder); };
    parts.applicationStatus = [applications = RunningApplications()](std::string_view bundlePath) {
        return applications.status(bundlePath);
    };
    return parts;
}

std::shared_ptr<const RemovalCallRunner> removalCalls() {
    return std::make_shared<const RemovalCallRunner>(commandRunner(), containerEngine());
}

FinderTrash finderTrash() { return FinderTrash::throughTrash(Trash::live()); }

} // namespace duruzivoza::Live
