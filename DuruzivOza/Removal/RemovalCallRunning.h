#pragma once

#include "Model/RemovalCall.h"

#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What a call that succeeded did, as far as its answer tells.
enum class RemovalCallEffect {
    // Done as asked.
    done,
    // An image removal the engine answered by only taking the name away:
    // the image stays (child images are built on it), and nothing was freed.
    untaggedOnly,
};

// Performs the removal steps that are calls rather than paths: an external
// program run or a request to the local container engine. The removal runner
// holds one of these; tests give it a fake. Both operations are synchronous
// and may be called from any thread.
class RemovalCallRunning {
public:
    virtual ~RemovalCallRunning() = default;

    // Runs one call and answers what it did when it succeeded: for an image
    // removal the engine's answer (its list of "Untagged" and "Deleted"
    // entries) is read, and one that deletes nothing is `untaggedOnly`;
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

    // The repository tags that name the image (an id) now; empty when the
    // engine no longer has the image; absent when the question cannot be
    // answered. Never throws.
    virtual std::optional<std::vector<std::string>> imageReferences(const std::string& image) const {
        (void)image;
        return std::nullopt;
    }
};

} // namespace duruzivoza
