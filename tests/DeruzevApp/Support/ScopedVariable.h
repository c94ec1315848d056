#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace deruzev::test {

// Sets an environment variable for a test's span and puts the old value back.
// Set it before any store starts its threads and let it end after they are
// gone: the environment is not safe to change while other threads read it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace deruzev::test
