#pragma once

#include "Support/EngineError.h"

#include <string>

namespace duruzivoza {

// The engine's address names something other than a Unix socket (a TCP
// address, another scheme, an empty path).
class DockerEndpointError : public EngineError {
public:
    static DockerEndpointError unsupportedHost(std::string host) { return DockerEndpointError(std::move(host)); }

    const std::string& host() const { return host_; }

    std::string description() const override;
    const char* what() const noexcept override { return "DockerEndpointError.unsupportedHost"; }

    friend bool operator==(const DockerEndpointError& a, const DockerEndpointError& b) { return a.host_ == b.host_; }

private:
    explicit DockerEndpointError(std::string host) : host_(std::move(host)) {}
    std::string host_;
};

} // namespace duruzivoza
