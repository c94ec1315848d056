// A child for the memory tab's tests: holds the given number of megabytes of
// private memory (every page written), says "ready" and waits until it is
// signalled or its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    auto* held = static_cast<unsigned char*>(std::malloc(size));
    if (held == nullptr) {
        return 1;
    }
    for (std::size_t at = 0; at < size; ++at) {
        held[at] = static_cast<unsigned char>(at * 31 + 7);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    volatile unsigned char keep = held[size / 2];
    (void)keep;
    std::free(held);
    return 0;
}
