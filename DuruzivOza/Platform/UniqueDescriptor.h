#pragma once

#include <unistd.h>

#include <cerrno>

namespace duruzivoza {

// An open file descriptor, closed when the object goes.
class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : descriptor_(other.release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

    // Closes the current descriptor (if any) and takes another.
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = descriptor;
    }
    int release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Closes now and answers the errno of a failed close, 0 otherwise (a
    // failed close can be the first report of a failed write).
    int close() {
        if (descriptor_ < 0) {
            return 0;
        }
        int result = ::close(release());
        return result == 0 ? 0 : errno;
    }

private:
    int descriptor_ = -1;
};

} // namespace duruzivoza
