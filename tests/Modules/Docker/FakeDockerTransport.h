/*
 * Stands in for the engine in tests that need no real connection. A test first fills the tables
 * with answer and fail, then hands the object to the code under test; get and send both end in
 * perform, which logs the request and looks up its path. One mutex guards the tables and the log,
 * so requests may come from several threads.
 */
#pragma once

#include "Services/ContainerEngine/DockerTransport.h"
#include "Services/ContainerEngine/DockerTransportError.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duruzivoza::test {

// A transport that answers from a table without any socket: per path a
// response or a transport error; paths nobody set get 404 with an engine-style
// message. Records every request as "VERB path".
class FakeDockerTransport : public DockerTransport {
public:
    void answer(const std::string& path, std::int64_t status, std::string body,
                std::map<std::string, std::string> headers = {}) {
        std::lock_guard lock(mutex_);
        answers_[path] = DockerResponse{status, std::move(headers), std::move(body)};
    }
    void fail(const std::string& path, DockerTransportError error) {
        // Replaces an earlier error for the path. It also outranks an answer set for it, before or
        // after, because perform looks at failures first.
        std::lock_guard lock(mutex_);
        failures_.insert_or_assign(path, std::move(error));
    }

    // Returns a copy, so the caller can go through it while further requests are logged.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    DockerResponse get(std::string_view path) const override { return perform("GET", path); }
    DockerResponse send(DockerCall::Verb verb, std::string_view path) const override {
        return perform(std::string(DockerCall::rawValue(verb)), path);
    }

private:
    DockerResponse perform(const std::string& verb, std::string_view path) const {
        std::lock_guard lock(mutex_);
        // Logged before the lookup, so requests that fail or find nothing show up too. The verb
        // goes into the log alone: GET and DELETE on one path share the same answer.
        requests_.push_back(verb + " " + std::string(path));
        if (auto failure = failures_.find(std::string(path)); failure != failures_.end()) {
            throw failure->second;
        }
        if (auto found = answers_.find(std::string(path)); found != answers_.end()) {
            return found->second;
        }
        return DockerResponse{404, {}, R"({"message":"page not found"})"};
    }

    // Mutable, like the log, because the transport's request methods are const yet have to lock
    // and record.
    mutable std::mutex mutex_;
    std::map<std::string, DockerResponse> answers_;
    std::map<std::string, DockerTransportError> failures_;
    mutable std::vector<std::string> requests_;
};

} // namespace duruzivoza::test
