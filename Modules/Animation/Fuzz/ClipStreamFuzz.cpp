// Streamed reads of animation clips from arbitrary bytes, then sampling of what was accepted.
#include "Modules/Animation/Fuzz/ClipFuzzDriver.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The order matters: the main thread and its memory are set up before the initializers run,
    // and the types are registered and their table built before Produce is asked for a clip.
    AnimationClip* StartClipFuzz()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        kinetra::InitializeMuscleCurveNames();
        return static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    AnimationClip& FuzzClip()
    {
        // Startup runs once, on the first call, whether seeds or an input come first. The same
        // clip then serves later calls.
        static AnimationClip* clip = StartClipFuzz();
        return *clip;
    }
}

LUDEX_FUZZ_SEEDS(clip_fuzz::Seeds(FuzzClip()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The volatile store keeps the sampled sum in use.
    volatile float sink = clip_fuzz::Run(FuzzClip(), data, size);
    (void)sink;
    return 0;
}
