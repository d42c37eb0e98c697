// libFuzzer's entry points for the one fuzz program: the target is the one named by LUDEX_FUZZ_TARGET,
// or by the program's own name ("fuzz_<Name>", the links the build makes to it).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Testing/Fuzz/FuzzTargetTable.h"

namespace
{
    const FuzzTarget* s_Target = nullptr;

    const char* TargetName(const char* program)
    {
        if (const char* chosen = std::getenv("LUDEX_FUZZ_TARGET"))
            return chosen;
        const char* slash = std::strrchr(program, '/');
        const char* base = slash ? slash + 1 : program;
        return std::strncmp(base, "fuzz_", 5) == 0 ? base + 5 : base;
    }
}

// Fontconfig keeps its configuration and caches for the life of the process (the font targets load it).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* name = TargetName(*argc > 0 ? (*argv)[0] : "");
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, name) == 0)
            s_Target = &kFuzzTargets[i];
    if (!s_Target)
    {
        std::fprintf(stderr,
            "no fuzz target \"%s\"; run the program as fuzz_<Name> or set LUDEX_FUZZ_TARGET to one of:\n", name);
        for (size_t i = 0; i < kFuzzTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", kFuzzTargets[i].name);
        std::exit(2);
    }
    return s_Target->start ? s_Target->start(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return s_Target->run(data, size);
}
