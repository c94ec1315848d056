#pragma once

#include "Modules/Cache/CommandRunning.h"
#include "Modules/Docker/DockerEndpointResolver.h"
#include "Modules/Docker/DockerTransport.h"
#include "Removal/RemovalCallRunning.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace duruzivoza {

// The RemovalCallRunning that acts: programs run through a command runner,
// engine requests go over a transport found afresh for every request, so a
// change of DOCKER_HOST, of the current Docker context or of the socket counts
// at the next call. Live::removalCalls() builds it with the live runner and
// engine. Holds no mutable state; safe to use from several threads at once.
class RemovalCallRunner final : public RemovalCallRunning {
public:
    // Finds the engine and opens a transport to it, or throws (the resolver's
    // or the transport's error). Called once per engine request, from any thread.
    using DockerTransportSource = std::function<std::shared_ptr<const DockerTransport>()>;
    // Opens a transport over the socket at a path with a time-out in seconds.
    using DockerTransportFactory =
        std::function<std::shared_ptr<const DockerTransport>(const std::string& socketPath, double timeout)>;
    // Builds the endpoint resolver to ask; called once per engine request.
    using DockerResolverFactory = std::function<DockerEndpointResolver()>;

    // The read and write time-out of every engine request made for a removal.
    static constexpr double dockerTimeout = 10;

    // Both are required (std::invalid_argument otherwise).
    RemovalCallRunner(std::shared_ptr<const CommandRunning> commands, DockerTransportSource resolveDocker);

    const std::shared_ptr<const CommandRunning>& commands() const { return commands_; }
    const DockerTransportSource& resolveDocker() const { return resolveDocker_; }

    // A program: its exit code 0 is success, whatever it wrote; any other code
    // throws CommandError::failed with the executable's path, the code and
    // the standard error; a launch failure passes out unchanged.
    // An engine call: the path is checked first (anything that could change
    // the request is refused with DockerTransportError::unsafePath before the
    // engine is even looked for), then sent; a status from 200 to 299 is
    // success, any other throws DockerTransportError::refused; a success is
    // what its answer says (effectOf).
    RemovalCallEffect perform(const RemovalCall& call) const override;

    // Lists the containers, in any state, that mount the volume, through a
    // client without an API version. Any failure is logged on the removal
    // channel and answered false.
    bool isUnattached(const std::string& volume) const override;

    // Lists every container, in any state, through a client without an API
    // version, and looks for one made from the image. Any failure is logged
    // and answered false.
    bool isImageUnused(const std::string& image) const override;

    // The image's repository tags from its inspection; empty when the engine
    // answers 404; any other failure is logged and answered absent.
    std::optional<std::vector<std::string>> imageReferences(const std::string& image) const override;

    // What the answer to a successful call says it did: `untaggedOnly` for
    // an image removal whose answer is a list of entries none of which says
    // "Deleted"; `done` for everything else (an answer that cannot be read
    // included: the engine's status said it succeeded).
    static RemovalCallEffect effectOf(const DockerCall& call, std::string_view body);

    // The message of a refusal: the "message" text of a JSON object body when
    // it is not empty, else the status written as a decimal number.
    static std::string refusalMessage(std::int64_t status, std::string_view body);

    // A transport source that resolves the endpoint with a fresh resolver on
    // every call and opens the factory's transport over its socket path with
    // `dockerTimeout`.
    static DockerTransportSource resolvingDocker(DockerResolverFactory resolver, DockerTransportFactory transport);

private:
    void performCommand(const RemovalCommand& command) const;
    RemovalCallEffect performDocker(const DockerCall& call) const;

    std::shared_ptr<const CommandRunning> commands_;
    DockerTransportSource resolveDocker_;
};

} // namespace duruzivoza
