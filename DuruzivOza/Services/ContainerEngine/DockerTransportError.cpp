#include "Services/ContainerEngine/DockerTransportError.h"

#include "Support/Localization.h"

#include <cstring>

namespace duruzivoza {
namespace {

// strerror_r comes in a GNU form (returning the text) and an XSI form
// (returning 0 and filling the buffer); these pick the text from either.
[[maybe_unused]] const char* messageFrom(const char* result, const char*) { return result; }
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

// The C library's message for an error number.
std::string systemMessage(std::int32_t errnoValue) {
    char buffer[256] = {};
    const char* text = messageFrom(::strerror_r(errnoValue, buffer, sizeof buffer), buffer);
    return text == nullptr ? "Unknown error " + std::to_string(errnoValue) : std::string(text);
}

} // namespace

std::string_view DockerTransportError::rawValue(Malformation malformation) {
    switch (malformation) {
    case Malformation::noHeaderEnd:
        return "noHeaderEnd";
    case Malformation::noStatusLine:
        return "noStatusLine";
    case Malformation::chunkLength:
        return "chunkLength";
    case Malformation::chunkTruncated:
        return "chunkTruncated";
    }
    return {};
}

std::optional<DockerTransportError::Malformation> DockerTransportError::malformationFromRawValue(std::string_view raw) {
    for (auto malformation : {Malformation::noHeaderEnd, Malformation::noStatusLine, Malformation::chunkLength,
                              Malformation::chunkTruncated}) {
        if (rawValue(malformation) == raw) {
            return malformation;
        }
    }
    return std::nullopt;
}

std::string DockerTransportError::detail(Malformation malformation) {
    switch (malformation) {
    case Malformation::noHeaderEnd:
        return L("docker.error.no_header_end");
    case Malformation::noStatusLine:
        return L("docker.error.no_status_line");
    case Malformation::chunkLength:
        return L("docker.error.chunk_size");
    case Malformation::chunkTruncated:
        return L("docker.error.chunk_truncated");
    }
    return {};
}

DockerTransportError DockerTransportError::socketPathTooLong(std::string path) {
    DockerTransportError error(Kind::socketPathTooLong);
    error.text_ = std::move(path);
    return error;
}

DockerTransportError DockerTransportError::connectionFailed(std::string path, std::int32_t errnoValue) {
    DockerTransportError error(Kind::connectionFailed);
    error.text_ = std::move(path);
    error.errnoValue_ = errnoValue;
    return error;
}

DockerTransportError DockerTransportError::transferFailed(std::int32_t errnoValue) {
    DockerTransportError error(Kind::transferFailed);
    error.errnoValue_ = errnoValue;
    return error;
}

DockerTransportError DockerTransportError::malformedResponse(Malformation malformation) {
    DockerTransportError error(Kind::malformedResponse);
    error.malformation_ = malformation;
    return error;
}

DockerTransportError DockerTransportError::refused(std::int64_t status, std::string message) {
    DockerTransportError error(Kind::refused);
    error.status_ = status;
    error.text_ = std::move(message);
    return error;
}

DockerTransportError DockerTransportError::unsafePath(std::string path) {
    DockerTransportError error(Kind::unsafePath);
    error.text_ = std::move(path);
    return error;
}

std::string DockerTransportError::description() const {
    switch (kind_) {
    case Kind::socketPathTooLong:
        return L("docker.error.socket_path_too_long", text_);
    case Kind::connectionFailed:
        return L("docker.error.connection_failed", text_, systemMessage(errnoValue_));
    case Kind::transferFailed:
        return L("docker.error.transfer_failed", systemMessage(errnoValue_));
    case Kind::malformedResponse:
        return L("docker.error.malformed_response", detail(malformation_));
    case Kind::refused:
        return L("docker.error.refused", status_, text_);
    case Kind::unsafePath:
        return L("docker.error.unsafe_path", text_);
    }
    return {};
}

const char* DockerTransportError::what() const noexcept {
    switch (kind_) {
    case Kind::socketPathTooLong:
        return "DockerTransportError.socketPathTooLong";
    case Kind::connectionFailed:
        return "DockerTransportError.connectionFailed";
    case Kind::transferFailed:
        return "DockerTransportError.transferFailed";
    case Kind::malformedResponse:
        return "DockerTransportError.malformedResponse";
    case Kind::refused:
        return "DockerTransportError.refused";
    case Kind::unsafePath:
        return "DockerTransportError.unsafePath";
    }
    return "DockerTransportError";
}

bool operator==(const DockerTransportError& a, const DockerTransportError& b) {
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
    case DockerTransportError::Kind::socketPathTooLong:
    case DockerTransportError::Kind::unsafePath:
        return a.text_ == b.text_;
    case DockerTransportError::Kind::connectionFailed:
        return a.text_ == b.text_ && a.errnoValue_ == b.errnoValue_;
    case DockerTransportError::Kind::transferFailed:
        return a.errnoValue_ == b.errnoValue_;
    case DockerTransportError::Kind::malformedResponse:
        return a.malformation_ == b.malformation_;
    case DockerTransportError::Kind::refused:
        return a.status_ == b.status_ && a.text_ == b.text_;
    }
    return false;
}

} // namespace duruzivoza
