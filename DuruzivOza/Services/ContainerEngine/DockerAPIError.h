#pragma once

#include "Support/EngineError.h"

#include <string>

namespace duruzivoza {

// A successful answer of the engine that is not the JSON it should be.
class DockerAPIError : public EngineError {
public:
    // `path` is the request path without the version prefix; `detail` says
    // what the decoder found wrong.
    static DockerAPIError notJSON(std::string path, std::string detail) {
        return DockerAPIError(std::move(path), std::move(detail));
    }

    const std::string& path() const { return path_; }
    const std::string& detail() const { return detail_; }

    std::string description() const override;
    const char* what() const noexcept override { return "DockerAPIError.notJSON"; }

    friend bool operator==(const DockerAPIError& a, const DockerAPIError& b) {
        return a.path_ == b.path_ && a.detail_ == b.detail_;
    }

private:
    DockerAPIError(std::string path, std::string detail) : path_(std::move(path)), detail_(std::move(detail)) {}
    std::string path_;
    std::string detail_;
};

} // namespace duruzivoza
