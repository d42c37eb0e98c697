// The mesh's vertex channels: layout changes in any format and dimension, the channel setters and
// converting readers, and the skin queries with their caches.
#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshPositions.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr ChannelFormat kFloat2{kVertexFormatFloat32, 2};
    constexpr ChannelFormat kFloat3{kVertexFormatFloat32, 3};
    constexpr ChannelFormat kFloat4{kVertexFormatFloat32, 4};
    constexpr ChannelFormat kBytes4{kVertexFormatUNorm8, 4};
    constexpr ChannelFormat kIndices4{kVertexFormatSInt32, 4};

    // The default formats with one channel replaced, for calls that add just that channel.
    ChannelFormats FormatsWith(int channel, ChannelFormat format)
    {
        ChannelFormats formats = kDefaultChannelFormats;
        formats.channels[channel] = format;
        return formats;
    }

    // T must be laid out exactly as the format says, such as Vector3f for three floats, because
    // the values are written into the array as raw memory. The result is empty when the channel or
    // the vertex data is missing.
    template<typename T>
    dynamic_array<T> ReadChannel(const VertexData& data, int channel, ChannelFormat format)
    {
        dynamic_array<T> out(kMemGeometry);
        if (!data.HasChannel(channel) || data.GetData() == nullptr)
            return out;
        out.resize_initialized(data.GetVertexCount());
        ExtractChannel(data, channel, format, out.data());
        return out;
    }
}

StridedPointer GetTypedChannelData(const Mesh& mesh, int channel, VertexChannelFormat format, int minimumDimension)
{
    return GetTypedChannelData(mesh.GetVertexData(), channel, format, minimumDimension);
}

// The step through which resizing, adding and removing channels all pass. Shared geometry is
// dropped first, so other holders keep the old vertices. A channel in both masks stays: present
// 0111, remove 0010 and add 1000 give 1101.
void Mesh::ChangeVertexLayout(uint32_t count, uint32_t add, uint32_t remove, const ChannelFormats& formats)
{
    DropSharedMeshData();
    const uint32_t mask = (m_VertexData.GetChannelMask() & ~remove) | add;
    // How channels are spread over streams depends on the variable bone weights and blend shapes
    // as they are now, so callers change those before coming here.
    const VertexStreamsLayout layout = DefaultStreamSplit(mask, !m_VariableBoneCountWeights.IsEmpty(),
        !m_Shapes.channels.empty(), m_VertexData.GetStreamsLayout());
    m_VertexData.Resize(count, add, remove, layout, formats);
    // The skin channels may have changed, so the cached index goes back to -1, meaning not
    // computed.
    m_MaxBoneIndex = -1;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels)
{
    // Present channels keep their formats, added ones take the default.
    ChannelFormats formats = kDefaultChannelFormats;
    // Handing each present channel its own format keeps the format check in the other overload
    // from finding a difference, so no channel is laid out anew for that reason.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (m_VertexData.HasChannel(c))
            formats.channels[c] = {m_VertexData.GetChannel(c).format,
                uint8_t(m_VertexData.GetChannel(c).GetDimension())};
    ResizeVertices(count, channels, formats);
}

// Makes the channel set exactly the given one. A channel that stays but changes format or
// dimension is put in the add mask, so that it is laid out again in the new format.
void Mesh::ResizeVertices(uint32_t count, uint32_t channels, const ChannelFormats& formats)
{
    const uint32_t present = m_VertexData.GetChannelMask();
    channels &= kVertexChannelsAll;
    uint32_t add = channels & ~present;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = m_VertexData.GetChannel(c);
        if ((channels & present & (1u << c)) != 0 &&
            (info.format != formats.channels[c].format || info.GetDimension() != (formats.channels[c].dimension & 0xF)))
            add |= 1u << c;
    }
    const uint32_t remove = present & ~channels;
    // Nothing to do when count, channels and formats all match. A layout with vertices but no data
    // still goes on, so that the resize can supply the memory.
    if (count == GetVertexCount() && add == 0 && remove == 0 && (count == 0 || m_VertexData.GetData() != nullptr))
        return;
    const uint32_t previous = GetVertexCount();
    ChangeVertexLayout(count, add, remove, formats);
    // The variable weights are kept per vertex outside the vertex data, so they have to follow the
    // new count.
    if (count != previous && !m_VariableBoneCountWeights.IsEmpty())
        m_VariableBoneCountWeights.Resize(previous, count);
    m_StateFlags |= kVerticesDirty;
}

void Mesh::AddChannels(uint32_t channels)
{
    AddChannels(channels, kDefaultChannelFormats);
}

// Runs even for channels that are present already: SetChannel relies on this to change a channel's
// format. Marking the vertices dirty is left to the caller.
void Mesh::AddChannels(uint32_t channels, const ChannelFormats& formats)
{
    ChangeVertexLayout(GetVertexCount(), channels & kVertexChannelsAll, 0, formats);
}

void Mesh::RemoveChannels(uint32_t channels)
{
    // Leaves early when none of the channels is present, which spares the shared geometry from
    // being dropped for nothing.
    if ((m_VertexData.GetChannelMask() & channels) != 0)
        ChangeVertexLayout(GetVertexCount(), 0, channels & kVertexChannelsAll, kDefaultChannelFormats);
}

void Mesh::ExtractChannel(int channel, ChannelFormat format, void* out) const
{
    ::ExtractChannel(m_VertexData, channel, format, out);
}

// Shared geometry is dropped before writing, so other holders do not see the new values. data must
// hold one element per vertex. The dirty flags are up to the caller.
void Mesh::InsertChannel(int channel, ChannelFormat format, const void* data)
{
    DropSharedMeshData();
    ::InsertChannel(m_VertexData, channel, format, data);
}

dynamic_array<Vector3f> Mesh::GetPositions() const
{
    return ReadChannel<Vector3f>(m_VertexData, kVertexPosition, kFloat3);
}
dynamic_array<Vector3f> Mesh::GetNormals() const
{
    return ReadChannel<Vector3f>(m_VertexData, kVertexNormal, kFloat3);
}
dynamic_array<Vector4f> Mesh::GetTangents() const
{
    return ReadChannel<Vector4f>(m_VertexData, kVertexTangent, kFloat4);
}
// Converts to four bytes whatever the stored format, so a float channel loses precision and range
// here; GetFloatColors reads the same channel as floats.
dynamic_array<ColorRGBA32> Mesh::GetColors() const
{
    return ReadChannel<ColorRGBA32>(m_VertexData, kVertexColor, kBytes4);
}
dynamic_array<ColorRGBAf> Mesh::GetFloatColors() const
{
    return ReadChannel<ColorRGBAf>(m_VertexData, kVertexColor, kFloat4);
}
// Yields two components per vertex, even when SetUVs stored three or four. An index out of range
// gives an empty array.
dynamic_array<Vector2f> Mesh::GetUVs(int channel) const
{
    if (channel < 0 || channel >= kUVChannelCount)
        return dynamic_array<Vector2f>(kMemGeometry);
    return ReadChannel<Vector2f>(m_VertexData, kVertexTexCoord0 + channel, kFloat2);
}

// Reads the fixed skin channels only; variable bone weights are not consulted. Without the index
// channel the result is empty, while a missing weight channel is made up for below.
dynamic_array<BoneWeights4> Mesh::GetBoneWeights() const
{
    dynamic_array<BoneWeights4> out(kMemGeometry);
    const uint32_t count = GetVertexCount();
    if (!m_VertexData.HasChannel(kVertexBlendIndices) || m_VertexData.GetData() == nullptr)
        return out;
    dynamic_array<float> weights(size_t(count) * 4, 0.0f, kMemTempAlloc);
    dynamic_array<int32_t> indices(size_t(count) * 4, 0, kMemTempAlloc);
    const bool hasWeights = m_VertexData.HasChannel(kVertexBlendWeight);
    if (hasWeights)
        ::ExtractChannel(m_VertexData, kVertexBlendWeight, kFloat4, weights.data());
    ::ExtractChannel(m_VertexData, kVertexBlendIndices, kIndices4, indices.data());
    out.resize_initialized(count);
    for (uint32_t v = 0; v < count; ++v)
        for (int i = 0; i < 4; ++i)
        {
            // Without weights the first influence takes the whole vertex.
            out[v].weight[i] = hasWeights ? weights[v * 4 + i] : (i == 0 ? 1.0f : 0.0f);
            out[v].boneIndex[i] = indices[v * 4 + i];
        }
    return out;
}

// Splits each vertex's weights and indices into two arrays, because channels are inserted one at a
// time. data must hold one entry per vertex, which SetBoneWeights checks before the call.
void Mesh::StoreBoneWeights(const BoneWeights4* data)
{
    const uint32_t count = GetVertexCount();
    AddChannels(kVertexChannelsSkin);
    dynamic_array<float> weights(size_t(count) * 4, kMemTempAlloc);
    dynamic_array<int32_t> indices(size_t(count) * 4, kMemTempAlloc);
    for (uint32_t v = 0; v < count; ++v)
    {
        // 16 bytes are the four floats of one vertex; the next line copies its four 32-bit indices
        // the same way.
        std::memcpy(&weights[v * 4], data[v].weight, 16);
        std::memcpy(&indices[v * 4], data[v].boneIndex, 16);
    }
    InsertChannel(kVertexBlendWeight, kFloat4, weights.data());
    InsertChannel(kVertexBlendIndices, kIndices4, indices.data());
}

// Shared path of the normal, tangent, colour and UV setters. Null data or a zero count removes the
// channel and counts as success, so the setters mark the channel dirty in that case too. A wrong
// count leaves the mesh as it was.
bool Mesh::SetChannel(int channel, ChannelFormat format, const void* data, uint32_t count, const char* name)
{
    if (data == nullptr || count == 0)
    {
        RemoveChannels(1u << channel);
        return true;
    }
    if (count != GetVertexCount())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", name);
        return false;
    }
    // Added in the caller's format first, so the insert below finds the channel laid out just as
    // the data is.
    AddChannels(1u << channel, FormatsWith(channel, format));
    InsertChannel(channel, format, data);
    return true;
}

// Tells whether every index, with its sub-mesh's base vertex added, stays below count. Index 90
// with base vertex 20 refers to vertex 110 and fails for a count of 100. A sub-mesh without index
// data passes.
bool Mesh::IndicesFitVertices(uint32_t count) const
{
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        const uint32_t* indices = SubMeshIndices(subMesh);
        for (uint32_t i = 0; indices != nullptr && i < subMesh.indexCount; ++i)
            if (uint64_t(indices[i]) + subMesh.baseVertex >= count)
                return false;
    }
    return true;
}

// Sets the positions and, unlike the other setters, also the vertex count. Every other channel is
// resized along with them.
bool Mesh::SetVertices(const Vector3f* data, uint32_t count)
{
    if (data == nullptr)
        count = 0;
    const uint32_t previous = GetVertexCount();
    // Only shrinking can leave an index without its vertex, so the scan over all indices is
    // skipped otherwise. It runs before any change, so a refusal leaves the mesh intact.
    if (count < previous && !IndicesFitVertices(count))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
            "triangles array.");
        return false;
    }
    const uint32_t position = 1u << kVertexPosition;
    const uint32_t channels = GetChannelMask() | position;
    ResizeVertices(count, channels);
    // Grown from a non-zero count, the other channels follow: new colours are white, everything else
    // zero. From no vertices (a layout a clear kept) they stay as the resize left them, zero. Float
    // colours get 1.0: bytes of 0xFF would be NaN.
    if (previous != 0 && count > previous)
    {
        m_VertexData.ClearVertices(previous, count - previous, channels & ~position);
        if (m_VertexData.HasChannel(kVertexColor) &&
            m_VertexData.GetChannel(kVertexColor).format != kVertexFormatUNorm8)
        {
            // The whole channel is read as floats, the new tail set to white and everything
            // written back. Growing from 4 to 6 vertices changes only vertices 4 and 5.
            dynamic_array<ColorRGBAf> colors = ReadChannel<ColorRGBAf>(m_VertexData, kVertexColor, kFloat4);
            for (uint32_t v = previous; v < count; ++v)
                colors[v] = ColorRGBAf(1, 1, 1, 1);
            InsertChannel(kVertexColor, kFloat4, colors.data());
        }
    }
    if (count != 0)
        InsertChannel(kVertexPosition, kFloat3, data);
    SetChannelsDirty(position, false);
    // Done after the positions are in. With an unchanged count the old bounds stay, so a caller
    // that moves vertices in place has to recalculate them itself.
    if (count != previous)
        RecalculateBounds();
    return true;
}

bool Mesh::SetNormals(const Vector3f* data, uint32_t count)
{
    const bool set = SetChannel(kVertexNormal, kFloat3, data, count, "normals");
    if (set)
        SetChannelsDirty(1u << kVertexNormal, false);
    return set;
}

bool Mesh::SetTangents(const Vector4f* data, uint32_t count)
{
    const bool set = SetChannel(kVertexTangent, kFloat4, data, count, "tangents");
    if (set)
        SetChannelsDirty(1u << kVertexTangent, false);
    return set;
}

bool Mesh::SetColors(const ColorRGBA32* data, uint32_t count)
{
    const bool set = SetChannel(kVertexColor, kBytes4, data, count, "colors");
    if (set)
        SetChannelsDirty(1u << kVertexColor, false);
    return set;
}

bool Mesh::SetColors(const ColorRGBAf* data, uint32_t count)
{
    const bool set = SetChannel(kVertexColor, kFloat4, data, count, "colors");
    if (set)
        SetChannelsDirty(1u << kVertexColor, false);
    return set;
}

bool Mesh::SetUVs(int channel, const Vector2f* data, uint32_t count)
{
    // Passes the vectors on as plain floats, two per vertex. Null stays null and so removes the
    // channel.
    return SetUVs(channel, data != nullptr ? data->GetPtr() : nullptr, 2, count);
}

bool Mesh::SetUVs(int channel, const float* data, int dimension, uint32_t count)
{
    static const char* const kMeshUVNames[kUVChannelCount] = {"uv", "uv2", "uv3", "uv4", "uv5", "uv6", "uv7", "uv8"};
    // Tested before the channel picks a name from the table and a bit for the mask. A bad channel
    // or dimension is refused without a message.
    if (channel < 0 || channel >= kUVChannelCount || dimension < 1 || dimension > 4)
        return false;
    const int attribute = kVertexTexCoord0 + channel;
    const bool set = SetChannel(attribute, ChannelFormat{kVertexFormatFloat32, uint8_t(dimension)}, data, count,
        kMeshUVNames[channel]);
    if (set)
        SetChannelsDirty(1u << attribute, false);
    return set;
}

bool Mesh::SetBoneWeights(const BoneWeights4* data, uint32_t count)
{
    // No weights: the skin channels go without marking the vertices or telling the users.
    if (data == nullptr || count == 0)
    {
        RemoveChannels(kVertexChannelsSkin);
        return true;
    }
    if (count != GetVertexCount())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
            "array.");
        return false;
    }
    // The caches and the variable weights go before the new weights are stored. Variable weights
    // take precedence in the skin queries, so leaving them would hide the new ones, and the stream
    // split made while storing depends on whether they exist.
    ClearSkinCaches();
    m_VariableBoneCountWeights.GetData().clear();
    StoreBoneWeights(data);
    SetChannelsDirty(kVertexChannelsSkin, false);
    return true;
}

void Mesh::ClearSkinCaches()
{
    // A new geometry block starts with empty weight caches; holders keep the old one.
    DropSharedMeshData();
    // Empty boxes no longer match the number of bind poses, which is what makes UpdateBonesAABB
    // compute them again.
    m_BonesAABB.clear();
    m_MaxBoneIndex = -1;
    m_Buffers.DeleteSkinAuxiliaryBuffers();
}

// The result is cached: -1 stands for not computed and is also returned for a mesh without skin
// data, and -2 means a negative index was found. Bone indices 3, 0, 7 and 1 give 7.
int32_t Mesh::GetMaxBoneIndex() const
{
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex;
    const uint32_t count = GetVertexCount();
    if (!m_VariableBoneCountWeights.IsEmpty())
        return m_MaxBoneIndex = m_VariableBoneCountWeights.GetMaxBoneIndex(count);
    if (!m_VertexData.HasChannel(kVertexBlendIndices) || m_VertexData.GetData() == nullptr)
        return -1;
    // Reads as many components as the channel stores, so the scan sees no made-up indices.
    const int dimension = m_VertexData.GetChannel(kVertexBlendIndices).GetDimension();
    dynamic_array<int32_t> indices(size_t(count) * dimension, 0, kMemTempAlloc);
    ::ExtractChannel(m_VertexData, kVertexBlendIndices, ChannelFormat{kVertexFormatSInt32, uint8_t(dimension)},
        indices.data());
    int32_t largest = -1;
    for (int32_t bone : indices)
    {
        if (bone < 0)
            return m_MaxBoneIndex = -2;
        largest = std::max(largest, bone);
    }
    return m_MaxBoneIndex = largest;
}

// Gives the influences per vertex as 0, 1, 2 or 4, with three stored ones counted as four.
// Variable weights and any other dimension give 255.
int32_t Mesh::GetSkinInfluenceCount() const
{
    if (!m_VariableBoneCountWeights.IsEmpty())
        return 255;
    switch (m_VertexData.GetChannel(kVertexBlendIndices).GetDimension())
    {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3:
        case 4: return 4;
        default: return 255;
    }
}

// Computes a box for each bone around the vertices it influences, in the space its bind pose maps
// to. Bones without vertices keep the default box.
void Mesh::UpdateBonesAABB()
{
    // Equal sizes mean the boxes are current, so whatever changes the skin must clear them. A mesh
    // without bind poses also leaves here.
    if (m_BonesAABB.size() == m_BindPose.size())
        return;
    const int32_t maxBone = GetMaxBoneIndex();
    // Catches both negative results, no skin data and a bad index, as well as a bone beyond the
    // bind poses: index 30 fails with 30 poses. The boxes are left empty, so the next call tries
    // again.
    if (maxBone < 0 || uint32_t(maxBone) >= m_BindPose.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Bone index is not within the number of bones.");
        m_BonesAABB.clear();
        return;
    }
    const MeshPositions positions(m_VertexData);
    const uint32_t count = positions.size();
    // Each vertex's box over its base position and every blend shape displacement of it.
    dynamic_array<MinMaxAABB> vertexBoxes(count, MinMaxAABB(), kMemTempAlloc);
    for (uint32_t v = 0; v < count; ++v)
        vertexBoxes[v].Encapsulate(positions[v]);
    // A displacement is relative to the base position, so the two are added. Entries for vertices
    // beyond the count are skipped.
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
        if (delta.index < count)
            vertexBoxes[delta.index].Encapsulate(positions[delta.index] + delta.vertex);
    m_BonesAABB.clear();
    m_BonesAABB.resize_initialized(m_BindPose.size(), MinMaxAABB());
    auto add = [&](uint32_t bone, uint32_t vertex) {
        // Both values come in unsigned, so a negative index turns into a huge one and fails the
        // same test.
        if (bone >= m_BindPose.size() || vertex >= count)
            return;
        m_BonesAABB[bone].Encapsulate(m_BindPose[bone].MultiplyPoint3(vertexBoxes[vertex].GetMin()));
        m_BonesAABB[bone].Encapsulate(m_BindPose[bone].MultiplyPoint3(vertexBoxes[vertex].GetMax()));
    };
    if (!m_VariableBoneCountWeights.IsEmpty())
    {
        dynamic_array<dynamic_array<int32_t>> lists(kMemTempAlloc);
        // The lists are indexed by bone and hold vertex numbers, the reverse of the per-vertex
        // loop used for fixed weights.
        m_VariableBoneCountWeights.BuildBoneVertexLists(lists, count);
        for (uint32_t bone = 0; bone < lists.size(); ++bone)
            for (int32_t vertex : lists[bone])
                add(bone, uint32_t(vertex));
        return;
    }
    const dynamic_array<BoneWeights4> skin = GetBoneWeights();
    const int influences = GetSkinInfluenceCount();
    // The result always has four slots per vertex, while the influence count can be 255, hence the
    // second bound of 4. Slots with no weight are left out so that unused ones do not enlarge the
    // box of the bone they name.
    for (uint32_t v = 0; v < skin.size() && v < count; ++v)
        for (int i = 0; i < influences && i < 4; ++i)
            // With one influence every vertex counts.
            if (influences == 1 || skin[v].weight[i] > 0.0f)
                add(uint32_t(skin[v].boneIndex[i]), v);
}
