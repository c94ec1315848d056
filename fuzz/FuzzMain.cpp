// One libFuzzer program: the target named when it was built.
#include "FuzzTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    deruzev::fuzz::prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const deruzev::fuzz::Target* const chosen = deruzev::fuzz::target(DERUZEV_FUZZ_TARGET);
    if (chosen == nullptr) {
        std::fprintf(stderr, "fuzz: no target named %s\n", DERUZEV_FUZZ_TARGET);
        std::abort();
    }
    chosen->run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
