#pragma once

#include "Model/RemovalCall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What a call that succeeded did, as far as its answer tells.
struct RemovalCallEffect {
    enum class Kind {
        // Done as asked.
        done,
        // An image removal the engine answered by only taking the name away:
        // the image stays (child images are built on it), and nothing was
        // freed.
        untaggedOnly,
        // A prune that says how many bytes it reclaimed (`reclaimedBytes`).
        reclaimed,
        // A prune that found nothing to remove: nothing was done.
        nothingReclaimed,
    };

    Kind kind = Kind::done;
    std::int64_t reclaimedBytes = 0;

    static const RemovalCallEffect done;
    static const RemovalCallEffect untaggedOnly;
    static const RemovalCallEffect nothingReclaimed;
    static constexpr RemovalCallEffect reclaimed(std::int64_t bytes) {
        return RemovalCallEffect{Kind::reclaimed, bytes < 0 ? 0 : bytes};
    }

    friend bool operator==(const RemovalCallEffect&, const RemovalCallEffect&) = default;
};

inline constexpr RemovalCallEffect RemovalCallEffect::done{RemovalCallEffect::Kind::done, 0};
inline constexpr RemovalCallEffect RemovalCallEffect::untaggedOnly{RemovalCallEffect::Kind::untaggedOnly, 0};
inline constexpr RemovalCallEffect RemovalCallEffect::nothingReclaimed{RemovalCallEffect::Kind::nothingReclaimed, 0};

// Performs the removal steps that are calls rather than paths: an external
// program run or a request to the local container engine. The removal runner
// holds one of these; tests give it a fake. Both operations are synchronous
// and may be called from any thread.
class RemovalCallRunning {
public:
    virtual ~RemovalCallRunning() = default;

    // Runs one call and answers what it did when it succeeded: for an image
    // removal the engine's answer (its list of "Untagged" and "Deleted"
    // entries) is read, and one that deletes nothing is `untaggedOnly`; a
    // build-cache prune answers what it reclaimed, or `nothingReclaimed`;
    // every other success is `done`. Throws otherwise, with an EngineError
    // whose description the runner shows:
    // - a program that cannot be started: the command runner's
    //   CommandError::launchFailed, unchanged;
    // - a program that exits with a code other than 0: CommandError::failed
    //   (executable, exit code, standard error);
    // - an engine that cannot be found or reached: the resolver's or the
    //   transport's error, unchanged;
    // - an engine answer outside 200-299: DockerTransportError::refused
    //   (status, the answer's message or else the status as text).
    virtual RemovalCallEffect perform(const RemovalCall& call) const = 0;

    // Whether the container engine lists no container, in any state, that
    // mounts the named volume. False when one does, and false when the
    // question cannot be answered (the failure is logged): an unanswered
    // check counts as attached. Never throws.
    virtual bool isUnattached(const std::string& volume) const = 0;

    // Whether the container engine lists no container, in any state, made
    // from the image (an id). False when one is, and false when the question
    // cannot be answered: an unanswered check counts as in use. Never throws.
    virtual bool isImageUnused(const std::string& image) const {
        (void)image;
        return false;
    }

    // The repository tags that name the image (an id) now, empty for an
    // image without a name; absent when the engine no longer has the image
    // or the question cannot be answered. Never throws.
    virtual std::optional<std::vector<std::string>> imageReferences(const std::string& image) const {
        (void)image;
        return std::nullopt;
    }

    // The runner one removal run uses: the container engine is found once,
    // when the run first needs it, and every engine request of the run goes
    // to the very socket found then. The default is this runner itself (not
    // owned: the caller keeps this one alive for the run).
    virtual std::shared_ptr<const RemovalCallRunning> forRun() const {
        return std::shared_ptr<const RemovalCallRunning>(std::shared_ptr<const RemovalCallRunning>(), this);
    }

    // Whether the container engine this runner reaches is the one the call's
    // row was scanned on (DockerCall::engine); a call that names no engine
    // needs no check. Throws what keeps the engine from being found, reached
    // or asked (the resolver's or the transport's error, a refusal, an answer
    // that cannot be read), so that the step fails with that reason. A runner
    // that cannot tell answers false for a call that names an engine.
    virtual bool isScannedEngine(const DockerCall& call) const { return !call.engine.has_value(); }

    // What the container engine holds now under the name of the volume a
    // call removes (DockerCall::volume).
    enum class VolumeStanding {
        // The volume the call's row was scanned as, or a call that names no
        // volume (nothing to check).
        scanned,
        // Another volume of that name: made again since the scan (or its
        // data folder changed), or one this runner cannot tell from another.
        another,
        // No volume of that name.
        gone,
    };

    // Whether the volume a call removes is still the one its row was scanned
    // as (DockerVolumeIdentity::isSameVolume); a call that names no volume
    // needs no check. Throws what keeps the engine from being reached or
    // asked, so that the step fails with that reason. A runner that cannot
    // tell answers `another` for a call that names a volume.
    virtual VolumeStanding volumeStanding(const DockerCall& call) const {
        return call.volume ? VolumeStanding::another : VolumeStanding::scanned;
    }
};

} // namespace duruzivoza
