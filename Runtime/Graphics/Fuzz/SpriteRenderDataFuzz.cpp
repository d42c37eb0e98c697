// Converting reads of a sprite's render record: the first byte picks the stored form (version 1,
// version 2 with a skin, or the current one), the rest is read against that form's tree; then the
// UV pass and a walk over every index.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/SpriteRenderDataWriter.h"

namespace
{
    // Lives for the whole process. The trees and forms arrays share one index, the stored form,
    // while the single record is read into again by every input.
    struct SpriteRDFuzzState
    {
        SpriteRenderData* record;
        TypeTree* trees[3];
        dynamic_array<uint8_t>* forms[3];
    };

    SpriteRDFuzzState& SpriteRDTarget()
    {
        // A function static, so the setup runs once, on whichever comes first, the seeds or an
        // input. The types are registered and their table built before Object::Produce asks for a
        // Texture2D.
        static SpriteRDFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            SpriteRDFuzzState s;
            s.record = LUDEX_NEW(SpriteRenderData, kMemSprites)(kMemSprites);
            Texture2D* texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            texture->InitTexture(16, 16, kTexFormatRGBA32);
            s.record->texture = PPtr<Texture2D>(texture);
            SpriteRenderData source(kMemSprites);
            source.GenerateQuad(Rectf(0, 0, 16, 8), Vector2f(0, 0), 16.0f);
            // Each writer below fills a tree and a byte array together, so the bytes of form f
            // match the layout described by tree f.
            for (int f = 0; f < 3; ++f)
            {
                s.trees[f] = LUDEX_NEW(TypeTree, kMemTypeTree)();
                s.forms[f] = LUDEX_NEW(dynamic_array<uint8_t>, kMemSprites)(kMemSprites);
            }
            WriteSpriteRenderDataVersion1({{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}}, {0, 1, 2},
                Rectf(0, 0, 16, 8), 0, *s.trees[0], *s.forms[0]);
            WriteSpriteRenderDataVersion2(source,
                std::vector<BoneWeights4>(4, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}}), *s.trees[1], *s.forms[1]);
            WriteSpriteRenderDataCurrent(source, *s.trees[2], *s.forms[2]);
            return s;
        }();
        return state;
    }

    fuzz_support::Seeds SpriteRDSeeds()
    {
        fuzz_support::Seeds seeds;
        SpriteRDFuzzState& state = SpriteRDTarget();
        for (uint8_t f = 0; f < 3; ++f)
        {
            // The leading byte is the form number, which the entry point maps back to the same
            // tree, since f % 3 is f for 0 to 2.
            std::vector<uint8_t> seed(1, f);
            seed.insert(seed.end(), state.forms[f]->begin(), state.forms[f]->end());
            seeds.push_back(seed);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(SpriteRDSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The selector byte is required, but nothing has to follow it: a single byte gives a read of
    // zero bytes.
    if (size < 1)
        return 0;
    SpriteRDFuzzState& state = SpriteRDTarget();
    SpriteRenderData& record = *state.record;
    // Any first byte selects a tree, for example 7 % 3 = 1 for version 2. The record still holds
    // what the previous input left when this read starts.
    ReadSpriteRenderDataConverting(record, *state.trees[data[0] % 3], data + 1, size - 1);
    record.GenerateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 16, 8));
    if (const SharedMeshData* mesh = record.GetSharedMesh())
    {
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        float sum = 0.0f;
        // A mesh without a position channel gives null data, which ends the loop before the first
        // index.
        for (uint32_t i = 0; i < mesh->GetIndexCount() && positions.data; ++i)
        {
            uint16_t index;
            // The index buffer is addressed as bytes with two per index, and memcpy reads them
            // without asking for alignment.
            std::memcpy(&index, mesh->indexBuffer.data() + size_t(i) * 2, 2);
            float p[2];
            // The index is used as stored, with no comparison against the vertex count, so this
            // load depends on the reader having kept only indices that fit the vertex data.
            std::memcpy(p, positions.data + size_t(index) * positions.stride, sizeof(p));
            sum += p[0] + p[1];
        }
        (void)sum;
    }
    return 0;
}
