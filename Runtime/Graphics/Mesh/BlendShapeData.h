// A mesh's blend shapes: sparse per-vertex deltas, the frames that own runs of them, the named
// channels that own runs of frames, and each frame's full weight ("BlendShapeData").
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

// "Vector3f" as the mesh's stored records write it.
struct MeshVector3Field
{
    // Held by reference, so reading through this wrapper writes straight into the caller's vector.
    // The wrapper must not outlive that vector.
    Vector3f& value;
    LUDEX_DECLARE_SERIALIZE(Vector3f)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
};

// The index names a mesh vertex, not the record's place in the array. Within one frame's run the
// records must ascend by index, because FindBlendShapeVertex finds them by binary search.
struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;
    LUDEX_DECLARE_SERIALIZE(BlendShapeVertex)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MeshVector3Field v{vertex}, n{normal}, t{tangent};
        transfer.Transfer(v, "vertex");
        transfer.Transfer(n, "normal");
        transfer.Transfer(t, "tangent");
        transfer.Transfer(index, "index");
    }
};

struct MeshBlendShape
{
    // A position in BlendShapeData::vertices, not a mesh vertex number: firstVertex 10 with
    // vertexCount 4 owns records 10 to 13.
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    LUDEX_DECLARE_SERIALIZE(MeshBlendShape)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        // The two flags can leave the stream off its alignment, so it is padded before the next
        // record.
        transfer.Align();
    }
};

struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    // The first of frameCount consecutive entries in both shapes and fullWeights: frameIndex 4
    // with frameCount 3 means frames 4, 5 and 6.
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    LUDEX_DECLARE_SERIALIZE(MeshBlendShapeChannel)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    // Parallel to shapes: entry i is the channel weight at which frame i applies in full. Within
    // one channel the values are expected to rise, since the sampling divides by the gap between
    // neighbours.
    dynamic_array<float> fullWeights;

    explicit BlendShapeData(MemLabelId label) : vertices(label), shapes(label), channels(label), fullWeights(label) {}
    bool IsEmpty() const { return vertices.empty() && shapes.empty() && channels.empty() && fullWeights.empty(); }
    void Clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }

    LUDEX_DECLARE_SERIALIZE(BlendShapeData)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A transfer that goes by position depends on this order and on the alignment after each
        // array, so changing either changes how stored data is read.
        transfer.Transfer(vertices, "vertices");
        transfer.Align();
        transfer.Transfer(shapes, "shapes");
        transfer.Align();
        transfer.Transfer(channels, "channels");
        transfer.Align();
        transfer.Transfer(fullWeights, "fullWeights");
        transfer.Align();
    }
};
