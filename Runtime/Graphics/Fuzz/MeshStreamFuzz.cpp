// Streamed reads of a mesh from arbitrary bytes, plain, compressed and with its vertex data in a
// resource file alike; what was kept is written (compressed again when it was), read back, and its
// plain form must then write the same bytes after another read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/StreamedMeshWriter.h"

namespace
{
    Mesh* ProduceFuzzMesh()
    {
        return static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    struct MeshFuzzState
    {
        Mesh* first;
        Mesh* second;
    };

    MeshFuzzState& MeshFuzzTarget()
    {
        static MeshFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            return MeshFuzzState{ProduceFuzzMesh(), ProduceFuzzMesh()};
        }();
        return state;
    }

    // A skinned quad pair with two sub-meshes, written plain, 32-bit and at each compression level.
    fuzz_support::Seeds MeshSeeds()
    {
        fuzz_support::Seeds seeds;
        MeshFuzzTarget();
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
        const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
        const Vector2f uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
        const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}, {0, 0, 0, 0}};
        const BoneWeights4 skin[] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
            {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, 3}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}};
        const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
        const uint32_t quad[] = {1, 2, 3, 4};
        for (int form = 0; form < 5; ++form)
        {
            Mesh* mesh = ProduceFuzzMesh();
            if (form == 1)
                mesh->SetIndexFormat(kIndexFormat32);
            mesh->SetVertices(positions, 5);
            mesh->SetNormals(normals, 5);
            mesh->SetUVs(0, uvs, 5);
            mesh->SetColors(colors, 5);
            mesh->SetBoneWeights(skin, 5);
            mesh->SetSubMeshCount(2, false);
            mesh->SetTriangles(triangles, 6);
            mesh->SetIndices(quad, 4, 1, Mesh::kTopologyQuads, 0, 0);
            mesh->SetMeshCompression(uint8_t(form >= 2 ? form - 1 : 0));
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            WriteObjectToVector(*mesh, bytes);
            seeds.emplace_back(bytes.begin(), bytes.end());
            // The vertex data in a resource file: the object keeps the layout without bytes.
            if (form < 2)
            {
                std::vector<uint8_t> resource;
                seeds.push_back(WriteStreamedMeshBytes(*mesh, "mesh.resS", resource));
            }
            Object::DestroyObject(mesh);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(MeshSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeshFuzzState& state = MeshFuzzTarget();
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    ReadObjectFromVector(state.first, input);
    // Compression is lossy on every write, so stability is checked on the plain form of what the
    // compressed one gave.
    dynamic_array<uint8_t> once(kMemTempAlloc), twice(kMemTempAlloc), thrice(kMemTempAlloc);
    WriteObjectToVector(*state.first, once);
    ReadObjectFromVector(state.second, once);
    state.second->SetMeshCompression(0);
    WriteObjectToVector(*state.second, twice);
    ReadObjectFromVector(state.first, twice);
    WriteObjectToVector(*state.first, thrice);
    if (twice.size() != thrice.size() || std::memcmp(twice.data(), thrice.data(), twice.size()) != 0)
    {
        std::fprintf(stderr, "mesh write-read-write is not stable (%zu and %zu bytes)\n", twice.size(), thrice.size());
        std::abort();
    }
    return 0;
}
