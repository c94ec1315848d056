// A stand-in for the system's polkit authority in the real helper's tests: it
// owns "org.freedesktop.PolicyKit1" on a private bus the test started and
// answers CheckAuthorization from a file the test writes.
//
//   FakePolkitAuthority <bus address> <answer file> <record file>
//
// The answer file's first word, read afresh for every call: "yes"
// (authorised), "challenge" (only after a password), "error" (a D-Bus error),
// anything else not authorised. A later word "<uid>=<answer>" answers the
// subjects of that uid instead ("yes 1001=no"). Each call appends one line to the record
// file: "action=<id> flags=<n> kind=<subject kind> pid=<n> start-time=<n>
// uid=<n> pidfd-pid=<n>", a detail the caller did not send left out, and
// pidfd-pid the process the passed pidfd names. Prints "ready" once the name
// is owned; runs until it is ended.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <systemd/sd-bus.h>

namespace {

const char* answerFile = nullptr;
const char* recordFile = nullptr;

std::string smallFile(const std::string& path) {
    std::string text;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return text;
    }
    char buffer[1024];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

long pidOfPidfd(int pidfd) {
    auto text = smallFile("/proc/self/fdinfo/" + std::to_string(pidfd));
    auto at = text.find("\nPid:");
    return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 5, nullptr, 10);
}

// Reads the "(sa{sv})" subject into the record line, and its uid.
int readSubject(sd_bus_message* message, std::string& line, std::string& uid) {
    int result = sd_bus_message_enter_container(message, SD_BUS_TYPE_STRUCT, "sa{sv}");
    if (result <= 0) {
        return result < 0 ? result : -EBADMSG;
    }
    const char* kind = nullptr;
    if ((result = sd_bus_message_read(message, "s", &kind)) < 0) {
        return result;
    }
    line += std::string(" kind=") + kind;
    if ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}")) < 0) {
        return result;
    }
    while ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if ((result = sd_bus_message_read(message, "s", &key)) < 0) {
            return result;
        }
        char type = 0;
        const char* contents = nullptr;
        if ((result = sd_bus_message_peek_type(message, &type, &contents)) < 0) {
            return result;
        }
        if ((result = sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents)) < 0) {
            return result;
        }
        std::string value;
        switch (contents[0]) {
        case 'u': {
            std::uint32_t number = 0;
            result = sd_bus_message_read(message, "u", &number);
            value = std::to_string(number);
            break;
        }
        case 't': {
            std::uint64_t number = 0;
            result = sd_bus_message_read(message, "t", &number);
            value = std::to_string(number);
            break;
        }
        case 'i': {
            std::int32_t number = 0;
            result = sd_bus_message_read(message, "i", &number);
            value = std::to_string(number);
            break;
        }
        case 'h': {
            int pidfd = -1;
            result = sd_bus_message_read(message, "h", &pidfd);
            value = std::to_string(pidOfPidfd(pidfd));
            line += " pidfd-pid=" + value;
            value.clear();
            break;
        }
        default:
            result = sd_bus_message_skip(message, contents);
            value = std::string("type-") + contents;
            break;
        }
        if (result < 0) {
            return result;
        }
        if (!value.empty()) {
            line += std::string(" ") + key + "=" + value;
        }
        if (std::string(key) == "uid") {
            uid = value;
        }
        if ((result = sd_bus_message_exit_container(message)) < 0 ||
            (result = sd_bus_message_exit_container(message)) < 0) {
            return result;
        }
    }
    if (result < 0 || (result = sd_bus_message_exit_container(message)) < 0) {
        return result;
    }
    return sd_bus_message_exit_container(message);
}

int checkAuthorization(sd_bus_message* message, void*, sd_bus_error* error) {
    std::string subject;
    std::string uid;
    int result = readSubject(message, subject, uid);
    if (result < 0) {
        return result;
    }
    const char* action = nullptr;
    if ((result = sd_bus_message_read(message, "s", &action)) < 0 ||
        (result = sd_bus_message_skip(message, "a{ss}")) < 0) {
        return result;
    }
    std::uint32_t flags = 0;
    const char* cancellation = nullptr;
    if ((result = sd_bus_message_read(message, "us", &flags, &cancellation)) < 0) {
        return result;
    }
    std::string line = std::string("action=") + action + " flags=" + std::to_string(flags) + subject + "\n";
    int record = ::open(recordFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (record >= 0) {
        (void)::write(record, line.data(), line.size());
        ::close(record);
    }
    auto answer = smallFile(answerFile);
    auto word = answer.substr(0, answer.find_first_of(" \n"));
    auto forUid = answer.find(" " + uid + "=");
    if (!uid.empty() && forUid != std::string::npos) {
        auto start = forUid + uid.size() + 2;
        word = answer.substr(start, answer.find_first_of(" \n", start) - start);
    }
    if (word == "error") {
        return sd_bus_error_set(error, "org.freedesktop.PolicyKit1.Error.Failed", "the test says no authority");
    }
    int authorised = word == "yes" ? 1 : 0;
    int challenge = word == "challenge" ? 1 : 0;
    return sd_bus_reply_method_return(message, "(bba{ss})", authorised, challenge, 0);
}

const sd_bus_vtable authorityTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})", checkAuthorization,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: FakePolkitAuthority <bus address> <answer file> <record file>\n");
        return 2;
    }
    answerFile = argv[2];
    recordFile = argv[3];
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_negotiate_fds(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        std::fprintf(stderr, "FakePolkitAuthority: cannot reach the bus %s\n", argv[1]);
        return 1;
    }
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/PolicyKit1/Authority",
                                 "org.freedesktop.PolicyKit1.Authority", authorityTable, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.PolicyKit1", 0) < 0) {
        std::fprintf(stderr, "FakePolkitAuthority: cannot serve the authority\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        int result = sd_bus_process(bus, nullptr);
        if (result < 0) {
            return 1;
        }
        if (result > 0) {
            continue;
        }
        if (sd_bus_wait(bus, UINT64_MAX) < 0) {
            return 1;
        }
    }
}
