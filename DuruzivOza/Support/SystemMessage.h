#pragma once

#include <string>

namespace duruzivoza {

// The C library's message for an error number ("Permission denied"), read
// with the thread-safe strerror_r; the number's digits when there is none.
std::string systemMessage(int errnoValue);

} // namespace duruzivoza
