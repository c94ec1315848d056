#include "DeruzevHelper/PolkitAuthority.h"

#include "DeruzevHelper/HelperLog.h"

#include <memory>
#include <systemd/sd-bus.h>

namespace deruzev::helper {
namespace {

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
public:
    BusError() = default;
    ~BusError() { sd_bus_error_free(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    sd_bus_error* get() { return &error_; }
    std::string text(int result) const {
        if (sd_bus_error_is_set(&error_) != 0) {
            std::string out = error_.name != nullptr ? error_.name : "";
            if (error_.message != nullptr) {
                out += out.empty() ? "" : ": ";
                out += error_.message;
            }
            return out;
        }
        return HelperLog::errorText(-result);
    }

private:
    // SD_BUS_ERROR_NULL spelled out: its compound literal is not C++.
    sd_bus_error error_{nullptr, nullptr, 0};
};

Authority::Verdict unavailable(const std::string& what, const std::string& why) {
    return {Authority::Answer::unavailable, what + ": " + why};
}

} // namespace

PolkitAuthority::PolkitAuthority(std::string action, std::chrono::milliseconds timeout)
    : action_(std::move(action)), timeout_(timeout) {}

Authority::Verdict PolkitAuthority::check(const Subject& subject) {
    sd_bus* opened = nullptr;
    int result = sd_bus_open_system(&opened);
    if (result < 0) {
        return unavailable("the system bus is unreachable", HelperLog::errorText(-result));
    }
    Bus bus(opened);

    sd_bus_message* created = nullptr;
    result = sd_bus_message_new_method_call(bus.get(), &created, "org.freedesktop.PolicyKit1",
                                            "/org/freedesktop/PolicyKit1/Authority",
                                            "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
    if (result < 0) {
        return unavailable("the authority could not be asked", HelperLog::errorText(-result));
    }
    Message request(created);
    const auto pid = static_cast<std::uint32_t>(subject.pid);
    const auto uid = static_cast<std::int32_t>(subject.uid);
    const std::uint64_t startTicks = subject.startTicks;
    // The pidfd names the very process whatever becomes of its pid; pid and
    // start time name it for an authority that does not take pidfds.
    if (subject.pidfd >= 0 && sd_bus_can_send(bus.get(), SD_BUS_TYPE_UNIX_FD) > 0) {
        result = sd_bus_message_append(request.get(), "(sa{sv})", "unix-process", 4, "pidfd", "h", subject.pidfd, "pid",
                                       "u", pid, "start-time", "t", startTicks, "uid", "i", uid);
    } else {
        result = sd_bus_message_append(request.get(), "(sa{sv})", "unix-process", 3, "pid", "u", pid, "start-time", "t",
                                       startTicks, "uid", "i", uid);
    }
    if (result >= 0) {
        // No details, no user interaction (flags 0), no cancellation id.
        result = sd_bus_message_append(request.get(), "sa{ss}us", action_.c_str(), 0, 0U, "");
    }
    if (result < 0) {
        return unavailable("the authority could not be asked", HelperLog::errorText(-result));
    }

    BusError error;
    sd_bus_message* answered = nullptr;
    auto timeout = static_cast<std::uint64_t>(std::chrono::microseconds(timeout_).count());
    result = sd_bus_call(bus.get(), request.get(), timeout, error.get(), &answered);
    if (result < 0) {
        return unavailable("the authority did not answer", error.text(result));
    }
    Message reply(answered);
    int authorised = 0;
    int challenge = 0;
    result = sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_STRUCT, "bba{ss}");
    if (result > 0) {
        result = sd_bus_message_read(reply.get(), "bb", &authorised, &challenge);
    }
    if (result <= 0) {
        return unavailable("the authority's answer is unreadable",
                           HelperLog::errorText(result < 0 ? -result : EBADMSG));
    }
    if (authorised != 0) {
        return {Answer::authorised, ""};
    }
    return {Answer::notAuthorised, challenge != 0 ? "the authority asks for a password" : "not authorised"};
}

} // namespace deruzev::helper
