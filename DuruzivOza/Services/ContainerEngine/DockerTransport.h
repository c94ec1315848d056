#pragma once

#include "Model/DockerCall.h"
#include "Services/ContainerEngine/DockerResponse.h"

#include <string_view>

namespace duruzivoza {

// How requests reach the container engine. Every operation blocks its thread
// for one exchange and throws DockerTransportError when it fails; the status
// of the answer is not judged here.
class DockerTransport {
public:
    virtual ~DockerTransport() = default;

    // A "GET" of the path (already encoded and versioned by the caller).
    virtual DockerResponse get(std::string_view path) const = 0;
    // A "DELETE" or "POST" of the path, without a body.
    virtual DockerResponse send(DockerCall::Verb verb, std::string_view path) const = 0;
};

} // namespace duruzivoza
