#pragma once

#include "Platform/FileSystemCalls.h"
#include "Platform/HeldSocketFile.h"
#include "Removal/RemovalCallRunning.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"
#include "Services/ContainerEngine/DockerTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace duruzivoza {

// The RemovalCallRunning that acts: programs run through a command runner,
// engine requests go over a connection to the engine. On its own it finds
// the engine afresh for every request; the runner a removal run takes
// (forRun()) finds it once, at the run's first engine request, and keeps the
// socket file found then for the whole run. Live::removalCalls() builds it
// with the live runner and engine. Safe to use from several threads at once.
class RemovalCallRunner final : public RemovalCallRunning {
public:
    // The engine requests go to: a transport, and the socket file it reaches
    // (held open while the connection lives); no socket file when it is not
    // known which one the transport reaches.
    struct DockerConnection {
        std::shared_ptr<const DockerTransport> transport;
        std::shared_ptr<const HeldSocketFile> socket;
    };
    // Finds the engine and opens a connection to it, or throws (the
    // resolver's or the transport's error). Called from any thread.
    using DockerConnectionSource = std::function<DockerConnection()>;
    // The same without the socket file: engine calls that name the engine
    // they were scanned on are then never made.
    using DockerTransportSource = std::function<std::shared_ptr<const DockerTransport>()>;
    // Opens a transport to a held socket file with a time-out in seconds.
    using DockerTransportFactory = std::function<std::shared_ptr<const DockerTransport>(
        std::shared_ptr<const HeldSocketFile> socket, double timeout)>;
    // Builds the endpoint resolver to ask; called once per connection.
    using DockerResolverFactory = std::function<DockerEndpointResolver()>;

    // The read and write time-out of every engine request made for a removal.
    static constexpr double dockerTimeout = 10;

    // The commands and the engine are required (std::invalid_argument
    // otherwise). `files` examines the folders an engine names (its data
    // folder, a volume's data folder), the entry itself, never a link's
    // target.
    RemovalCallRunner(std::shared_ptr<const CommandRunning> commands, DockerConnectionSource connectDocker,
                      std::shared_ptr<const FileSystemCalls> files = FileSystemCalls::shared());
    RemovalCallRunner(std::shared_ptr<const CommandRunning> commands, DockerTransportSource resolveDocker,
                      std::shared_ptr<const FileSystemCalls> files = FileSystemCalls::shared());

    const std::shared_ptr<const CommandRunning>& commands() const { return commands_; }
    const DockerConnectionSource& connectDocker() const { return connectDocker_; }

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

    // The image's repository tags from its inspection; absent when the
    // engine answers 404 (no image) and when it cannot be asked (logged).
    std::optional<std::vector<std::string>> imageReferences(const std::string& image) const override;

    // A runner whose connection is made once, at its first engine request,
    // and then kept (with its socket file held open) for every later one; a
    // connection that could not be made fails every later request the same
    // way.
    std::shared_ptr<const RemovalCallRunning> forRun() const override;

    // The engine's information answer through the socket reached now gives
    // the id, data folder and name the call's row was scanned with, and the
    // data folder examined now is the one examined then
    // (DockerEngineIdentity::isSameEngine): the same socket file, or a new
    // one at the same path (the engine restarted). A new socket file at
    // another path is another engine and is not asked. A connection without
    // a known socket file is never the scanned engine.
    bool isScannedEngine(const DockerCall& call) const override;

    // The engine's record of the call's volume ("GET /volumes/<name>",
    // without an API version), its data folder examined through `files`,
    // against the volume the row was scanned as: `gone` when the engine
    // answers 404, `another` (logged) when it is not the same volume. Any
    // other failure to ask passes out as it is.
    VolumeStanding volumeStanding(const DockerCall& call) const override;

    // What the answer to a successful call says it did: `untaggedOnly` for
    // an image removal whose answer is a list of entries none of which says
    // "Deleted"; for a build-cache prune ("POST /build/prune") its
    // "SpaceReclaimed", `nothingReclaimed` when it deleted no record and
    // reclaimed nothing, and 0 bytes when the answer does not say; `done`
    // for everything else (an image answer that cannot be read included:
    // the engine's status said it succeeded).
    static RemovalCallEffect effectOf(const DockerCall& call, std::string_view body);

    // What a build-cache prune's answer says it reclaimed (see effectOf).
    static RemovalCallEffect pruneEffect(std::string_view body);

    // The message of a refusal: the "message" text of a JSON object body when
    // it is not empty, else the status written as a decimal number.
    static std::string refusalMessage(std::int64_t status, std::string_view body);

    // A connection source that resolves the endpoint with a fresh resolver
    // on every call, holds the socket file the endpoint's path leads to
    // (failing as a connection to it would when it cannot be opened) and
    // opens the factory's transport to it with `dockerTimeout`.
    static DockerConnectionSource resolvingDocker(DockerResolverFactory resolver, DockerTransportFactory transport);

private:
    void performCommand(const RemovalCommand& command) const;
    RemovalCallEffect performDocker(const DockerCall& call) const;
    std::shared_ptr<const DockerTransport> transport() const;

    std::shared_ptr<const CommandRunning> commands_;
    DockerConnectionSource connectDocker_;
    std::shared_ptr<const FileSystemCalls> files_;
};

} // namespace duruzivoza
