// Feeds arbitrary bytes to the boot.config parser and the command line: the first part of the
// input is the file text, the rest (split at NUL bytes) the arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // File texts in the forms the player writes and reads, then arguments after the 0x01 byte.
    fuzz_support::Seeds BootConfigSeeds()
    {
        using fuzz_support::Bytes;
        using namespace std::string_literals;
        // The s suffix carries the length, so the NULs between arguments stay in the seed. The
        // last literal is split before "1" because \0 followed by 1 would be read as a single
        // octal escape.
        return {
            Bytes(
                "gfx-enable-gfx-jobs=1\ngfx-enable-native-gfx-jobs=\nwait-for-native-debugger=0\nscripting-runtime-version=latest\n"),
            Bytes("headless\n  key = value with spaces  \r\nkey=second\n=novalue\nlast"),
            Bytes(
                "preload-manager-thread-stack-size=524288\nplayer-connection-debug=1\x01-batchmode\0-key\0value\0-nographics"s),
            Bytes("2019.2.18f1\x01-logFile\0-\0-player-connection-debug\0"
                  "1"s),
        };
    }
}

LUDEX_FUZZ_SEEDS(BootConfigSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* split = static_cast<const char*>(std::memchr(bytes, '\x01', size));
    // Without a 0x01 byte the whole input is file text and there are no arguments.
    size_t textLength = split ? size_t(split - bytes) : size;
    std::string text(bytes, textLength);

    std::vector<std::string> args;
    if (split)
    {
        const char* p = split + 1;
        const char* end = bytes + size;
        // The test is p <= end so that an empty tail still gives an argument: "a" and a NUL after
        // the 0x01 byte give "a" and "", and a 0x01 at the very end gives one "". When no NUL is
        // left, stop is end and p becomes end + 1, which ends the loop.
        while (p <= end)
        {
            const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
            const char* stop = nul ? nul : end;
            args.emplace_back(p, size_t(stop - p));
            p = stop + 1;
        }
    }
    // The pointers lead into the strings of args, so they are taken only once args has stopped
    // growing.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());

    BootConfigData config;
    config.InitFromText(argv.data(), int(argv.size()), text.c_str());
    for (const std::string& a : args)
    {
        config.HasKey(a.c_str());
        config.GetValue(a.c_str(), 1);
        BootConfigParameter<bool>(a.c_str(), false, &config).Get();
        BootConfigParameter<int32_t>(a.c_str(), 0, &config).Get();
        BootConfigParameter<uint32_t>(a.c_str(), 0, &config).Get();
    }

    ParseCommandLine(int(argv.size()), argv.data());
    if (!args.empty())
    {
        GetCommandLineValues(args[0].c_str());
        GetCommandLineValue(args.back().c_str());
    }
    IsHeadless();
    // The strings behind argv die when this function returns, so an empty command line is parsed
    // before that.
    ParseCommandLine(0, nullptr);

    LudexVersion version(text.c_str());
    (void)version;
    return 0;
}
