// Scripts of a user's game that go wrong, for the tests of how the player ends ("MisbehavingScripts.dll",
// compiled into a test player and a test content builder): one never returns from its Update, one never returns
// from its OnApplicationQuit, one writes through a null pointer, one recurses without end and one aborts. Each
// logs a line first, so that a test knows the game has reached it. The faulting functions are kept out of line,
// so that the crash report names them whatever the optimiser does.
#include <cstdint>
#include <cstdlib>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace MisbehavingScripts
{
    void Note(const char* text)
    {
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    void SpinForEver()
    {
        volatile uint64_t spins = 0;
        for (;;)
            spins = spins + 1;
    }

    struct LoopsForEver : LudexEngine::MonoBehaviour
    {
        void Update()
        {
            Note("LoopsForEver: looping for ever");
            SpinForEver();
        }
    };

    struct QuitsNever : LudexEngine::MonoBehaviour
    {
        int32_t frames;
        void Update()
        {
            if (frames++ == 0)
                Note("QuitsNever: running");
        }
        void OnApplicationQuit()
        {
            Note("QuitsNever: quitting for ever");
            SpinForEver();
        }
    };

    struct NullPointer : LudexEngine::MonoBehaviour
    {
        __attribute__((noinline)) void Update()
        {
            Note("NullPointer: writing through a null pointer");
            volatile int32_t* volatile where = nullptr;
            *where = 1;
        }
    };

    struct Recursion : LudexEngine::MonoBehaviour
    {
        // Never met: the recursion has no end.
        int32_t bottom;
        __attribute__((noinline)) void Update()
        {
            Note("Recursion: descending without end");
            bottom = Descend(1);
        }
        __attribute__((noinline)) int32_t Descend(int32_t depth)
        {
            volatile char locals[128];
            locals[0] = char(depth);
            if (depth == bottom)
                return 0;
            return Descend(depth + 1) + locals[0];
        }
    };

    struct Aborts : LudexEngine::MonoBehaviour
    {
        __attribute__((noinline)) void Update()
        {
            Note("Aborts: aborting");
            std::abort();
        }
    };
}

OSTREL_NAMESPACE(MisbehavingScripts, "MisbehavingScripts.dll")

OSTREL_CLASS(MisbehavingScripts::LoopsForEver, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update)
}

OSTREL_CLASS(MisbehavingScripts::QuitsNever, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(frames, Private)
    OSTREL_METHODS(Update, OnApplicationQuit)
}

OSTREL_CLASS(MisbehavingScripts::NullPointer, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update)
}

OSTREL_CLASS(MisbehavingScripts::Recursion, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(bottom, Private)
    OSTREL_METHODS(Update)
}

OSTREL_CLASS(MisbehavingScripts::Aborts, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update)
}
