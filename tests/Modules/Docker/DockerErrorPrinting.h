/*
 * Writes the two Docker error types as text through PrintTo functions, which GoogleTest finds by
 * argument-dependent lookup; they must therefore stay in the namespace of the errors they print.
 */
#pragma once

#include "Services/ContainerEngine/DockerAPIError.h"
#include "Services/ContainerEngine/DockerTransportError.h"

#include <ostream>

namespace duruzivoza {

// Readable failure messages in test output.
inline void PrintTo(const DockerTransportError& error, std::ostream* out) {
    *out << error.what() << "(path/message \"" << error.path() << "\", errno " << error.errnoValue() << ", status "
         << error.status() << ", malformation " << DockerTransportError::rawValue(error.malformation()) << ")";
}

inline void PrintTo(const DockerAPIError& error, std::ostream* out) {
    *out << error.what() << "(\"" << error.path() << "\", \"" << error.detail() << "\")";
}

} // namespace duruzivoza
