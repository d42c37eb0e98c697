/*
 * Manages the lifetime, copying and resizing of a geometry block shared by reference count. A
 * holder that wants to write calls Unshare first and goes on with the pointer it returns, since
 * its reference to the old block may be gone. The resize methods work in place, so they belong
 * after that step.
 */
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    // The device drops the references that render jobs and dynamic batches took.
    const bool s_SharedMeshDataReleaseInstalled =
        (SetSharedDataReleaseFunctions([](void* data) { static_cast<SharedMeshData*>(data)->Release(); }, nullptr),
            true);
}

SharedMeshData::SharedMeshData(MemLabelId ownerLabel)
    : label(ownerLabel)
    , vertexData(ownerLabel)
    , indexBuffer(ownerLabel)
    , subMeshes(ownerLabel)
    , bindPoses(ownerLabel)
    , variableBoneWeights(ownerLabel)
    , oneBoneWeights(ownerLabel)
    , twoBoneWeights(ownerLabel)
    , fourBoneWeights(ownerLabel)
{
}

SharedMeshData* SharedMeshData::Create(MemLabelId label)
{
    return LUDEX_NEW(SharedMeshData, label)(label);
}

void SharedMeshData::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire and release order makes the other holders' earlier work on the block visible before
    // it is freed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, label);
}

SharedMeshData* SharedMeshData::Unshare(SharedMeshData* data)
{
    if (data == nullptr || data->GetRefCount() == 1)
        return data;
    // The new block starts with one reference, which becomes the caller's. The one, two and four
    // bone caches are not copied and start empty in it.
    SharedMeshData* copy = Create(data->label);
    // The layout is copied even without vertices: a writer of the copy must see the same channels.
    copy->vertexData.CopyFrom(data->vertexData);
    copy->geometryID = data->geometryID;
    copy->formatWord = data->formatWord;
    copy->indexBuffer = data->indexBuffer;
    copy->indexFormat = data->indexFormat;
    copy->subMeshes = data->subMeshes;
    copy->bindPoses = data->bindPoses;
    copy->variableBoneWeights.GetData() = data->variableBoneWeights.GetData();
    // Dropped only after the copying: until then this reference keeps the source alive, even if
    // the other holders let go meanwhile.
    data->Release();
    return copy;
}

uint32_t SharedMeshData::ComputeFormatWord(const VertexData& vertices)
{
    // FNV-1a over the channel descriptions and stream strides.
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
    };
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = vertices.GetChannel(c);
        // Four single bytes in a fixed order leave no padding that could bring stray values into
        // the hash.
        const uint8_t words[4] = {channel.stream, channel.offset, channel.format, channel.dimension};
        mix(words, sizeof(words));
    }
    for (uint32_t s = 0; s < kVertexStreamCount; ++s)
    {
        const uint32_t stride = vertices.GetStream(int(s)).stride;
        mix(&stride, sizeof(stride));
    }
    // Zero stands for no layout, so a hash that happens to be 0 becomes 1.
    return hash != 0 ? hash : 1u;
}

void SharedMeshData::ResizeSpriteVertices(uint32_t n)
{
    constexpr uint32_t kSpriteChannels = (1u << kVertexPosition) | (1u << kVertexTexCoord0);
    // The builders write floats: a kept channel stored in another format is converted as well.
    uint32_t add = 0;
    for (int channel : {int(kVertexPosition), int(kVertexTexCoord0)})
    {
        const ChannelInfo& info = vertexData.GetChannel(channel);
        const ChannelFormat& wanted = kDefaultChannelFormats.channels[channel];
        // Naming a channel that already exists in the add mask is what gets it converted to the
        // default format.
        if (!vertexData.HasChannel(channel) || info.format != wanted.format || info.GetDimension() != wanted.dimension)
            add |= 1u << channel;
    }
    vertexData.Resize(n, add, kVertexChannelsAll & ~kSpriteChannels, kVertexStreamsSplitPositionNormalTangent,
        kDefaultChannelFormats);
}

void SharedMeshData::ResizeIndices16(uint32_t n)
{
    // Six indices take 12 bytes. indexFormat is not set here, so it must already be 16-bit for
    // GetIndexCount to return n.
    const size_t bytes = size_t(n) * 2;
    if (indexBuffer.capacity() < bytes)
        indexBuffer.reserve(bytes);
    indexBuffer.resize_uninitialized(bytes);
}
