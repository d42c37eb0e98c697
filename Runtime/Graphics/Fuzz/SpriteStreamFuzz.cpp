// Streamed reads of a Sprite from arbitrary bytes, then the work a renderer does with what was
// kept: UVs, bounds, every index's position, the node, and a write back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/SpriteFixtureWriter.h"

namespace
{
    // Both objects are created once and kept for the process. The sprite is the target of every
    // read, while the texture only serves the second seed.
    struct SpriteFuzzState
    {
        Sprite* sprite;
        Texture2D* texture;
    };

    SpriteFuzzState& SpriteTarget()
    {
        // Runs once, on the first call from either the seeds or an input. Type registration and
        // the runtime type table come before the two Produce calls, which look classes up by type.
        static SpriteFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            SpriteFuzzState s;
            s.sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            // A readable 32x32 picture with an opaque disc, for tight meshes.
            s.texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            s.texture->InitTexture(32, 32, kTexFormatRGBA32);
            dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
            // Every pixel is assigned below. The disc is centred on (16, 16) with squared radius
            // 100: (25, 16) gives 81 and is opaque, (26, 16) gives 100 and is transparent.
            pixels.resize_initialized(32 * 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    pixels[size_t(y) * 32 + x] = ColorRGBA32(255, 255, 255,
                        (x - 16) * (x - 16) + (y - 16) * (y - 16) < 100 ? 255 : 0);
            s.texture->SetPixels32(0, pixels.data(), int(pixels.size()));
            return s;
        }();
        return state;
    }

    fuzz_support::Seeds SpriteSeeds()
    {
        fuzz_support::Seeds seeds;
        SpriteFuzzState& state = SpriteTarget();
        // The first form sets only a 16x8 rectangle and leaves the rest at the defaults. The
        // second covers the whole disc picture and also sets a mesh type and an atlas tag.
        SpriteFixtureDescription forms[2];
        forms[0].rect = Rectf(0, 0, 16, 8);
        forms[1].texture = state.texture;
        forms[1].rect = Rectf(0, 0, 32, 32);
        forms[1].meshType = 1;
        forms[1].atlasTags = {"ui"};
        for (const SpriteFixtureDescription& form : forms)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            WriteSpriteFixture(form, bytes);
            // Copies the bytes out, because the temporary array ends with this pass of the loop.
            seeds.emplace_back(bytes.begin(), bytes.end());
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(SpriteSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same sprite serves all inputs, so a read starts from the state the previous one left.
    // There is no minimum size, and an empty input is read as well.
    Sprite& sprite = *SpriteTarget().sprite;
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    ReadObjectFromVector(&sprite, input);
    // The sprite is reused, so its buffers are invalidated before PrepareRenderData works on the
    // newly read data.
    sprite.GetRenderData().InvalidateBuffers();
    sprite.PrepareRenderData(true);
    (void)sprite.GetBounds(true, false, true);
    (void)sprite.GetInnerUVs();
    if (const SharedMeshData* mesh = sprite.GetRenderData().GetSharedMesh())
    {
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        float sum = 0.0f;
        // Missing positions end the walk at once. Otherwise each 16-bit index is followed to its
        // vertex without a range check here, so the walk relies on what the sprite kept after
        // reading.
        for (uint32_t i = 0; i < mesh->GetIndexCount() && positions.data; ++i)
        {
            uint16_t index;
            std::memcpy(&index, mesh->indexBuffer.data() + size_t(i) * 2, 2);
            float p[2];
            std::memcpy(p, positions.data + size_t(index) * positions.stride, sizeof(p));
            sum += p[0] + p[1];
        }
        (void)sum;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Writes whatever state the read and the preparation left, which puts the write path through
    // values that came from arbitrary input.
    WriteObjectToVector(sprite, bytes);
    return 0;
}
