#include "DeruzevHelper/PolkitAuthority.h"

#include "DeruzevHelper/HelperLog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <systemd/sd-bus.h>

namespace deruzev::helper {
namespace {

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

Authority::Verdict unavailable(const std::string& what, const std::string& why) {
    return {Authority::Answer::unavailable, what + ": " + why};
}

std::string errorText(const sd_bus_error* error) {
    std::string text = error != nullptr && error->name != nullptr ? error->name : "";
    if (error != nullptr && error->message != nullptr) {
        text += text.empty() ? "" : ": ";
        text += error->message;
    }
    return text;
}

// An error reply, said as what it is: the authority's own error, no
// authority on the bus, or no answer (a timeout, or a connection that ended).
Authority::Verdict errorVerdict(const sd_bus_error* error) {
    auto text = errorText(error);
    if (sd_bus_error_has_names(error, SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT)) {
        return unavailable("the authority did not answer", text);
    }
    if (sd_bus_error_has_names(error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        return unavailable("no authority on the system bus", text);
    }
    return unavailable("the authority answered with an error", text);
}

Authority::Verdict readVerdict(sd_bus_message* reply) {
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        return errorVerdict(sd_bus_message_get_error(reply));
    }
    int authorised = 0;
    int challenge = 0;
    int result = sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "bba{ss}");
    if (result > 0) {
        result = sd_bus_message_read(reply, "bb", &authorised, &challenge);
    }
    if (result <= 0) {
        return unavailable("the authority's answer is unreadable",
                           HelperLog::errorText(result < 0 ? -result : EBADMSG));
    }
    if (authorised != 0) {
        return {Authority::Answer::authorised, ""};
    }
    return {Authority::Answer::notAuthorised, challenge != 0 ? "the authority asks for a password" : "not authorised"};
}

// One call under way. Its slot belongs to the bus; whichever way the slot
// ends (the reply, a timeout, the connection dropped) the destroy callback
// frees this, answering `unavailable` if no reply came.
struct Call {
    Authority::Done done;
    bool answered = false;
};

int replied(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* call = static_cast<Call*>(userdata);
    call->answered = true;
    call->done(readVerdict(reply));
    return 0;
}

void callEnded(void* userdata) {
    std::unique_ptr<Call> call(static_cast<Call*>(userdata));
    if (!call->answered) {
        call->done(unavailable("the authority did not answer", "the connection to the system bus ended"));
    }
}

std::uint64_t monotonicMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
}

// The thread's connection to the system bus: opened when a check needs it,
// dropped when it breaks.
class BusLink {
public:
    BusLink() = default;
    ~BusLink() { drop(); }
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // The open connection, or absent with why not.
    sd_bus* open(std::string& why) {
        if (bus_ != nullptr && sd_bus_is_open(bus_) <= 0) {
            drop();
        }
        if (bus_ == nullptr) {
            int result = sd_bus_open_system(&bus_);
            if (result < 0) {
                bus_ = nullptr;
                why = HelperLog::errorText(-result);
            }
        }
        return bus_;
    }

    // Dispatches what the bus received; drops a broken connection.
    void process() {
        while (bus_ != nullptr) {
            int result = sd_bus_process(bus_, nullptr);
            if (result < 0) {
                drop();
                return;
            }
            if (result == 0) {
                return;
            }
        }
    }

    // Closing frees the calls' slots: each still without a reply is answered
    // `unavailable` then.
    void drop() {
        if (bus_ != nullptr) {
            sd_bus_close(bus_);
            sd_bus_unref(bus_);
            bus_ = nullptr;
        }
    }

    // What to wait for: the bus's descriptor and events, and the time of its
    // next timeout in milliseconds (-1: none).
    bool waitFor(pollfd& watched, int& timeout) const {
        timeout = -1;
        if (bus_ == nullptr) {
            return false;
        }
        int descriptor = sd_bus_get_fd(bus_);
        int events = sd_bus_get_events(bus_);
        if (descriptor < 0 || events < 0) {
            return false;
        }
        watched = {descriptor, static_cast<short>(events), 0};
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
            auto now = monotonicMicroseconds();
            timeout = until <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, 60'000));
        }
        return true;
    }

private:
    sd_bus* bus_ = nullptr;
};

} // namespace

PolkitAuthority::PolkitAuthority(std::string action)
    : action_(std::move(action)), wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { serve(); });
}

PolkitAuthority::~PolkitAuthority() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    std::uint64_t one = 1;
    (void)::write(wakeup_, &one, sizeof one);
    thread_.join();
    if (wakeup_ >= 0) {
        ::close(wakeup_);
    }
}

void PolkitAuthority::check(const Subject& subject, std::chrono::milliseconds timeLeft, Done done) {
    Asked asked{subject, std::chrono::steady_clock::now() + timeLeft, std::move(done)};
    // The pidfd is only borrowed: the call is made on another thread, later.
    asked.subject.pidfd = subject.pidfd >= 0 ? ::fcntl(subject.pidfd, F_DUPFD_CLOEXEC, 0) : -1;
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(std::move(asked));
    }
    std::uint64_t one = 1;
    (void)::write(wakeup_, &one, sizeof one);
}

void PolkitAuthority::serve() {
    BusLink link;
    auto send = [&](Asked& asked) -> std::optional<Verdict> {
        auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(asked.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return unavailable("the authority was not asked", "the request's time ran out first");
        }
        std::string why;
        sd_bus* bus = link.open(why);
        if (bus == nullptr) {
            return unavailable("the system bus is unreachable", why);
        }
        sd_bus_message* created = nullptr;
        int result = sd_bus_message_new_method_call(bus, &created, "org.freedesktop.PolicyKit1",
                                                    "/org/freedesktop/PolicyKit1/Authority",
                                                    "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
        if (result < 0) {
            return unavailable("the authority could not be asked", HelperLog::errorText(-result));
        }
        Message request(created);
        const auto& subject = asked.subject;
        const auto pid = static_cast<std::uint32_t>(subject.pid);
        const auto uid = static_cast<std::int32_t>(subject.uid);
        const std::uint64_t startTicks = subject.startTicks;
        // The pidfd names the very process whatever becomes of its pid; pid
        // and start time name it for an authority that does not take pidfds.
        if (subject.pidfd >= 0 && sd_bus_can_send(bus, SD_BUS_TYPE_UNIX_FD) > 0) {
            result = sd_bus_message_append(request.get(), "(sa{sv})", "unix-process", 4, "pidfd", "h", subject.pidfd,
                                           "pid", "u", pid, "start-time", "t", startTicks, "uid", "i", uid);
        } else {
            result = sd_bus_message_append(request.get(), "(sa{sv})", "unix-process", 3, "pid", "u", pid, "start-time",
                                           "t", startTicks, "uid", "i", uid);
        }
        if (result >= 0) {
            // No details, no user interaction (flags 0), no cancellation id.
            result = sd_bus_message_append(request.get(), "sa{ss}us", action_.c_str(), 0, 0U, "");
        }
        if (result < 0) {
            return unavailable("the authority could not be asked", HelperLog::errorText(-result));
        }
        auto call = std::make_unique<Call>(Call{std::move(asked.done), false});
        sd_bus_slot* slot = nullptr;
        result = sd_bus_call_async(bus, &slot, request.get(), replied, call.get(),
                                   static_cast<std::uint64_t>(std::max<std::int64_t>(left.count(), 1)));
        if (result < 0) {
            asked.done = std::move(call->done);
            link.drop();
            return unavailable("the authority could not be asked", HelperLog::errorText(-result));
        }
        // From here the bus owns the slot, and the slot the call.
        sd_bus_slot_set_destroy_callback(slot, callEnded);
        sd_bus_slot_set_floating(slot, 1);
        sd_bus_slot_unref(slot);
        (void)call.release();
        return std::nullopt;
    };

    for (;;) {
        std::deque<Asked> batch;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            batch.swap(asked_);
            stopping = stopping_;
        }
        for (auto& asked : batch) {
            std::optional<Verdict> failed;
            if (stopping) {
                failed = unavailable("the authority was not asked", "the helper is ending");
            } else {
                failed = send(asked);
            }
            if (asked.subject.pidfd >= 0) {
                ::close(asked.subject.pidfd);
            }
            if (failed) {
                asked.done(std::move(*failed));
            }
        }
        if (stopping) {
            // Every call still under way is answered as its slot goes.
            link.drop();
            return;
        }
        link.process();

        pollfd watched[2] = {{wakeup_, POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        bool busWatched = link.waitFor(watched[1], timeout);
        if (::poll(watched, busWatched ? 2 : 1, timeout) < 0 && errno != EINTR) {
            link.drop();
        }
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t ignored = 0;
            (void)::read(wakeup_, &ignored, sizeof ignored);
        }
    }
}

} // namespace deruzev::helper
