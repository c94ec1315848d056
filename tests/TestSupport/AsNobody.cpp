#include "TestSupport/AsNobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duruzivoza::test {

std::optional<std::string> runAsNobody(const std::function<std::string()>& work) {
    constexpr int couldNotDrop = 2;
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(couldNotDrop);
        }
        std::string answer = work();
        const char* data = answer.data();
        std::size_t left = answer.size();
        while (left > 0) {
            ssize_t written = ::write(channel[1], data, left);
            if (written <= 0) {
                ::_exit(3);
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    ssize_t received = 0;
    while ((received = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(received));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return answer;
}

} // namespace duruzivoza::test
