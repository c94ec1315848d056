#pragma once

#include <string>

namespace duruzivoza {

// Where the container engine listens: the path of its Unix-domain socket and
// where that path came from.
struct DockerEndpoint {
    // A closed set: a named Docker context, the DOCKER_HOST variable, or the
    // conventional path when neither gave an answer.
    class Source {
    public:
        enum class Kind { context, environment, conventional };

        static Source context(std::string name) { return Source(Kind::context, std::move(name)); }
        static Source environment() { return Source(Kind::environment, {}); }
        static Source conventional() { return Source(Kind::conventional, {}); }

        Kind kind() const { return kind_; }
        // The context's name; empty for the other kinds.
        const std::string& contextName() const { return contextName_; }

        friend bool operator==(const Source&, const Source&) = default;

    private:
        Source(Kind kind, std::string name) : kind_(kind), contextName_(std::move(name)) {}
        Kind kind_;
        std::string contextName_;
    };

    std::string socketPath;
    Source source = Source::conventional();

    friend bool operator==(const DockerEndpoint&, const DockerEndpoint&) = default;
};

} // namespace duruzivoza
