// The main of every libFuzzer program: it runs the target its program names
// (each program links a one-line file defining deruzevFuzzTarget).
#include "FuzzTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" const char deruzevFuzzTarget[];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    deruzev::fuzz::prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const deruzev::fuzz::Target* const chosen = deruzev::fuzz::target(deruzevFuzzTarget);
    if (chosen == nullptr) {
        std::fprintf(stderr, "fuzz: no target named %s\n", deruzevFuzzTarget);
        std::abort();
    }
    chosen->run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
