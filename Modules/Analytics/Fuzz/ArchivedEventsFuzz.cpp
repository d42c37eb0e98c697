// Archived event containers read from disk: the event lines in chunks, the session, format and
// progress files, the folder-name helpers, and a second archive of what was read. The mutation test
// is EventContainerTest.MutatedArchivesNeverCrash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/Analytics/Tests/ArchiveFuzzInput.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool ArchivedEventsFuzzStarted()
    {
        static bool started = [] {
            fuzz_engine::StartCore();
            CreateVirtualFileSystem();
            return true;
        }();
        return started;
    }

    fuzz_support::Seeds ArchivedEventsFuzzSeeds()
    {
        return {
            fuzz_support::Bytes(
                "(s)|{\"a\":1}\n(g)|2\n{\"x\":1}\n(5){\"y\":2}\n\x01{\"a\":1}\x01"
                "2\x01"
                "1"),
            fuzz_support::Bytes(
                "(12)\n(x)abc\n(s)abc\n(4294967296)z\nlast\x01\x01"
                "3|http://127.0.0.1/e\x01-5"),
            fuzz_support::Bytes(
                "\n\n\n\x01\x01\x01"
                "99999999999")};
    }
}

LUDEX_FUZZ_SEEDS(ArchivedEventsFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ArchivedEventsFuzzStarted() && !ArchiveFuzz::RunArchiveFuzzInput(data, size))
        std::abort();
    return 0;
}
