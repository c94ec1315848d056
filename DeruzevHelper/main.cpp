// The privileged helper: run as root by the system manager when the
// application connects to its socket, it serves the one purge call to the
// application of its own installation, each call as polkit allows it, and
// ends when idle.
#include "DeruzevHelper/HelperLog.h"
#include "DeruzevHelper/HelperServer.h"
#include "DeruzevHelper/PolkitAuthority.h"
#include "DeruzevHelper/SocketActivation.h"
#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"

#include <filesystem>

int main() {
    using namespace deruzev;
    using namespace deruzev::helper;

    auto team = PrivilegedHelperIdentity::installPrefix();
    if (!team) {
        HelperLog::error("the helper carries no team signature; it trusts nobody and exits");
        return 1;
    }
    auto listener = SocketActivation::listenerFromEnvironment();
    if (!listener) {
        HelperLog::error("the helper was not given its socket by the system manager and exits");
        return 1;
    }
    auto application = std::filesystem::path(*team) / PrivilegedHelperIdentity::applicationRelativePath;
    ListenerDelegate delegate;
    PolkitAuthority authority;
    HelperServer server(*listener, PeerCheck(application), HelperService(), authority, delegate);
    return server.run();
}
