// Streamed reads of a SpriteAtlas from arbitrary bytes, then lookups by key and a write back.
#include <cstddef>
#include <cstdint>

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Made once and shared by all runs, so each input is read into an atlas that earlier inputs
    // have already filled.
    struct SpriteAtlasFuzzState
    {
        SpriteAtlas* atlas;
        Sprite* sprite;
    };

    template<class T>
    T* ProduceAtlasFuzzObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    SpriteAtlasFuzzState& SpriteAtlasTarget()
    {
        // Runs once, on the first call, whether that comes from the seeds or from an input. The
        // memory manager and the type table are set up before the two objects are produced.
        static SpriteAtlasFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            SpriteAtlasFuzzState s;
            s.atlas = ProduceAtlasFuzzObject<SpriteAtlas>();
            s.sprite = ProduceAtlasFuzzObject<Sprite>();
            s.sprite->SetName("packed");
            s.sprite->SetRenderDataKey(LudexGUID(1, 2, 3, 4), 5);
            return s;
        }();
        return state;
    }

    fuzz_support::Seeds SpriteAtlasSeeds()
    {
        fuzz_support::Seeds seeds;
        SpriteAtlasFuzzState& state = SpriteAtlasTarget();
        SpriteAtlas* seed = ProduceAtlasFuzzObject<SpriteAtlas>();
        seed->SetTag("ui");
        SpriteAtlasData data;
        data.textureRect = Rectf(0, 0, 16, 16);
        // Gives 1 + 8 = 9, so two separate bit groups of the raw value are non-zero in the seed.
        data.settingsRaw = 1u | (2u << 2);
        // Packs the same sprite that each run looks up, so the seed is built around a key the
        // lookup asks for.
        seed->AddPackedSprite(*state.sprite, data);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*seed, bytes);
        seeds.emplace_back(bytes.begin(), bytes.end());
        Object::DestroyObject(seed);
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(SpriteAtlasSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Comes first because its setup initialises the memory manager before the temporary arrays
    // below allocate.
    SpriteAtlasFuzzState& state = SpriteAtlasTarget();
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    ReadObjectFromVector(state.atlas, input);
    (void)state.atlas->CanBindTo(state.sprite);
    // The lookup may return null; a found record is read through to exercise the pointer as well.
    if (const SpriteAtlasData* found = state.atlas->FindRenderData(*state.sprite))
        (void)found->settingsRaw;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*state.atlas, bytes);
    return 0;
}
