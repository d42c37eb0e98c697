#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"

LUDEX_IMPLEMENT_CLASS(Mesh, NamedObject, 43, "")

namespace
{
    constexpr uint32_t kMeshIDLimit = 1u << 24;
    std::mutex s_MeshIDMutex;
    uint32_t s_NextMeshID = 1;
    dynamic_array<uint32_t>& FreeMeshIDs()
    {
        static dynamic_array<uint32_t> ids(kMemGeometry);
        return ids;
    }
}

uint32_t MeshIDGenerator::Acquire()
{
    std::lock_guard<std::mutex> lock(s_MeshIDMutex);
    dynamic_array<uint32_t>& free = FreeMeshIDs();
    if (!free.empty())
    {
        const uint32_t id = free.back();
        free.pop_back();
        return id;
    }
    return s_NextMeshID < kMeshIDLimit ? s_NextMeshID++ : 0;
}

void MeshIDGenerator::Release(uint32_t id)
{
    if (id == 0)
        return;
    std::lock_guard<std::mutex> lock(s_MeshIDMutex);
    FreeMeshIDs().push_back(id);
}

namespace
{
    template<typename T>
    void Assign(dynamic_array<T>& to, const T* data, uint32_t count)
    {
        to.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(static_cast<void*>(&to[i]), &data[i], sizeof(T));
    }

    template<typename T>
    void CopyChannel(const VertexData& vertexData, int channel, const dynamic_array<T>& from)
    {
        const StridedPointer to = vertexData.GetChannelData(channel, 0);
        for (size_t i = 0; i < from.size(); ++i)
            std::memcpy(to.data + i * to.stride, static_cast<const void*>(&from[i]), sizeof(T));
    }
}

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Positions(kMemGeometry)
    , m_Normals(kMemGeometry)
    , m_Tangents(kMemGeometry)
    , m_Colors(kMemGeometry)
    , m_FloatColors(kMemGeometry)
    , m_Skin(kMemGeometry)
    , m_Indices(kMemGeometry)
    , m_SubMeshes(1, SubMesh(), kMemGeometry)
    , m_Shapes(kMemGeometry)
    , m_BindPose(kMemGeometry)
    , m_BoneNameHashes(kMemGeometry)
    , m_BonesAABB(kMemGeometry)
    , m_VariableBoneCountWeights(kMemGeometry)
    , m_StreamedLayout(kMemGeometry)
    , m_TriangulatedRanges(kMemGeometry)
{
    m_SubMeshes[0].localAABB = AABB::zero;
}

Mesh::~Mesh()
{
    CancelAsyncUpload();
    while (m_FirstUser)
        m_FirstUser->Unlink();
    m_Buffers.DeleteAll();
    DropSharedMeshData();
    m_CollisionMesh.Release();
    MeshIDGenerator::Release(m_MeshID);
}

void Mesh::AwakeFromLoad(int awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (IsVertexDataStreamed())
        FinishAsyncUpload();
    else
        UploadAfterLoad(!m_IsReadable);
    if (!m_StoredCollisionMeshes[0].empty() || !m_StoredCollisionMeshes[1].empty())
    {
        m_CollisionMesh.LoadCooked(m_StoredCollisionMeshes[0], m_StoredCollisionMeshes[1]);
        m_StoredCollisionMeshes[0].clear();
        m_StoredCollisionMeshes[1].clear();
    }
    m_CollisionMesh.Precook(*this);
    if (m_MeshID == 0)
        m_MeshID = MeshIDGenerator::Acquire();
}

void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_StateFlags |= kVerticesDirty;
    if (indicesChanged)
        m_StateFlags |= kIndicesDirty;
    if (indicesChanged || (changedChannels & (1u << kVertexPosition)) != 0)
    {
        m_BonesAABB.clear();
        m_CollisionMesh.MarkChanged();
    }
    NotifyUsers(kOnDidModifyMesh);
}

void Mesh::MarkDynamic()
{
    if (IsDynamic())
        return;
    m_StateFlags |= kDynamic;
    SetChannelsDirty(GetChannelMask(), true);
}

uint32_t Mesh::GetChannelMask() const
{
    const uint32_t count = GetVertexCount();
    if (count == 0)
        return m_ClearedLayout;
    uint32_t mask = 1u << kVertexPosition;
    mask |= m_Normals.size() == count ? 1u << kVertexNormal : 0;
    mask |= m_Tangents.size() == count ? 1u << kVertexTangent : 0;
    mask |= m_Colors.size() == count ? 1u << kVertexColor : 0;
    for (int uv = 0; uv < kUVChannelCount; ++uv)
        mask |= m_UVs[uv].size() == count ? 1u << (kVertexTexCoord0 + uv) : 0;
    mask |= m_Skin.size() == count ? uint32_t(kVertexChannelsSkin) : 0u;
    return mask;
}

int32_t Mesh::GetMaxBoneIndex() const
{
    const uint32_t count = GetVertexCount();
    if (!m_VariableBoneCountWeights.IsEmpty())
        return m_VariableBoneCountWeights.GetMaxBoneIndex(count);
    if (m_Skin.empty())
        return -1;
    int32_t largest = -1;
    for (const BoneWeights4& w : m_Skin)
        for (int32_t bone : w.boneIndex)
        {
            if (bone < 0)
                return -2;
            largest = std::max(largest, bone);
        }
    return largest;
}

void Mesh::UpdateBonesAABB()
{
    if (m_BonesAABB.size() == m_BindPose.size())
        return;
    const int32_t maxBone = GetMaxBoneIndex();
    if (maxBone < 0 || uint32_t(maxBone) >= m_BindPose.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Bone index is not within the number of bones.");
        m_BonesAABB.clear();
        return;
    }
    const uint32_t count = GetVertexCount();
    // Each vertex's box over its base position and every blend shape displacement of it.
    dynamic_array<MinMaxAABB> vertexBoxes(count, MinMaxAABB(), kMemTempAlloc);
    for (uint32_t v = 0; v < count; ++v)
        vertexBoxes[v].Encapsulate(m_Positions[v]);
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
        if (delta.index < count)
            vertexBoxes[delta.index].Encapsulate(m_Positions[delta.index] + delta.vertex);
    m_BonesAABB.clear();
    m_BonesAABB.resize_initialized(m_BindPose.size(), MinMaxAABB());
    auto add = [&](uint32_t bone, uint32_t vertex) {
        if (bone >= m_BindPose.size() || vertex >= count)
            return;
        m_BonesAABB[bone].Encapsulate(m_BindPose[bone].MultiplyPoint3(vertexBoxes[vertex].GetMin()));
        m_BonesAABB[bone].Encapsulate(m_BindPose[bone].MultiplyPoint3(vertexBoxes[vertex].GetMax()));
    };
    if (!m_VariableBoneCountWeights.IsEmpty())
    {
        dynamic_array<dynamic_array<int32_t>> lists(kMemTempAlloc);
        m_VariableBoneCountWeights.BuildBoneVertexLists(lists, count);
        for (uint32_t bone = 0; bone < lists.size(); ++bone)
            for (int32_t vertex : lists[bone])
                add(bone, uint32_t(vertex));
        return;
    }
    for (uint32_t v = 0; v < m_Skin.size() && v < count; ++v)
        for (int i = 0; i < 4; ++i)
            if (m_Skin[v].weight[i] > 0.0f)
                add(uint32_t(m_Skin[v].boneIndex[i]), v);
}

int32_t Mesh::GetSkinInfluenceCount() const
{
    if (!m_VariableBoneCountWeights.IsEmpty())
        return 255;
    return m_Skin.empty() ? 0 : 4;
}

void MeshUserNode::Unlink()
{
    if (mesh == nullptr)
        return;
    if (previous)
        previous->next = next;
    else
        mesh->m_FirstUser = next;
    if (next)
        next->previous = previous;
    mesh = nullptr;
    previous = next = nullptr;
}

void Mesh::AddUser(MeshUserNode& node)
{
    if (node.mesh == this)
        return;
    node.Unlink();
    node.mesh = this;
    node.next = m_FirstUser;
    if (m_FirstUser)
        m_FirstUser->previous = &node;
    m_FirstUser = &node;
}

size_t Mesh::GetUserCount() const
{
    size_t count = 0;
    for (const MeshUserNode* n = m_FirstUser; n; n = n->next)
        ++count;
    return count;
}

void Mesh::WillDestroy()
{
    // Each entry leaves before its owner hears of it, so a handler may unlink or relink freely.
    while (MeshUserNode* node = m_FirstUser)
    {
        Object* owner = node->owner;
        node->Unlink();
        if (owner)
        {
            MessageArgument argument(this, TypeOf<Mesh>());
            GetMessageHandler().SendMessage(owner, kOnDidModifyMeshDelete, argument);
        }
    }
    CancelAsyncUpload();
    ReleaseGpuBuffers();
    Super::WillDestroy();
}

void Mesh::DropSharedMeshData()
{
    if (m_SharedMeshData)
        m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
}

SharedMeshData* Mesh::AcquireSharedMeshData()
{
    if (!m_SharedMeshData)
        m_SharedMeshData = CreateSharedMeshData();
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

void Mesh::NotifyUsers(MessageIdentifier& message)
{
    MessageArgument argument;
    for (MeshUserNode* node = m_FirstUser; node;)
    {
        MeshUserNode* next = node->next;
        if (node->owner)
            GetMessageHandler().SendMessage(node->owner, message, argument);
        node = next;
    }
}

void Mesh::Clear(bool keepVertexLayout)
{
    const uint32_t previousChannels = GetChannelMask();
    const bool floatColors = m_ClearedFloatColors || (!m_FloatColors.empty() && GetVertexCount() != 0);
    ClearGeometry();
    if (keepVertexLayout)
    {
        m_ClearedLayout = previousChannels;
        m_ClearedFloatColors = floatColors && (previousChannels & (1u << kVertexColor)) != 0;
    }
    m_Shapes.Clear();
    m_Bounds = AABB::zero;
    SetChannelsDirty(previousChannels, true);
}

void Mesh::ClearGeometry()
{
    DropSharedMeshData();
    m_Positions.clear();
    m_Normals.clear();
    m_Tangents.clear();
    m_Colors.clear();
    m_FloatColors.clear();
    for (dynamic_array<Vector2f>& uv : m_UVs)
        uv.clear();
    m_Skin.clear();
    m_ClearedLayout = 0;
    m_ClearedFloatColors = false;
    m_Indices.clear();
    m_SubMeshes.resize_initialized(1);
    m_SubMeshes[0] = SubMesh();
    m_StreamedLayout.SetChannelsAndCount(VertexChannelsInfo{}, 0);
}

bool Mesh::IndicesFitVertices(uint32_t count) const
{
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        const uint32_t first = subMesh.firstByte / 4;
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
            if (uint64_t(m_Indices[first + i]) + subMesh.baseVertex >= count)
                return false;
    }
    return true;
}

bool Mesh::SetVertices(const Vector3f* data, uint32_t count)
{
    if (data == nullptr)
        count = 0;
    const uint32_t previous = GetVertexCount();
    if (count < previous && !IndicesFitVertices(count))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
            "triangles array.");
        return false;
    }
    DropSharedMeshData();
    Assign(m_Positions, data, count);
    // Other channels follow the vertex count (also those a clear kept): new colours are white,
    // everything else zero.
    const uint32_t kept = previous == 0 && count != 0 ? m_ClearedLayout : 0u;
    if ((previous != 0 && count != previous) || kept != 0)
    {
        const auto follow = [count, kept](auto& channel, auto fill, uint32_t bits) {
            if (!channel.empty() || (bits != 0 && (kept & bits) == bits))
                channel.resize_initialized(count, fill);
        };
        const uint32_t color = 1u << kVertexColor;
        follow(m_Normals, Vector3f(0, 0, 0), 1u << kVertexNormal);
        follow(m_Tangents, Vector4f(0, 0, 0, 0), 1u << kVertexTangent);
        follow(m_Colors, ColorRGBA32(255, 255, 255, 255), color);
        follow(m_FloatColors, ColorRGBAf(1, 1, 1, 1), m_ClearedFloatColors ? color : 0u);
        for (int uv = 0; uv < kUVChannelCount; ++uv)
            follow(m_UVs[uv], Vector2f(0, 0), 1u << (kVertexTexCoord0 + uv));
        follow(m_Skin, BoneWeights4{}, kVertexChannelsSkin);
    }
    if (count != 0)
    {
        m_ClearedLayout = 0;
        m_ClearedFloatColors = false;
    }
    SetChannelsDirty(1u << kVertexPosition, false);
    if (count != previous)
        RecalculateBounds();
    return true;
}

template<typename T>
bool Mesh::SetChannel(dynamic_array<T>& to, const T* data, uint32_t count, const char* name, uint32_t channels)
{
    if (data == nullptr || count == 0)
    {
        to.clear();
        m_ClearedLayout &= ~channels;
        return true;
    }
    if (count != GetVertexCount())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", name);
        return false;
    }
    Assign(to, data, count);
    return true;
}

bool Mesh::SetNormals(const Vector3f* data, uint32_t count)
{
    DropSharedMeshData();
    const bool set = SetChannel(m_Normals, data, count, "normals", 1u << kVertexNormal);
    if (set)
        SetChannelsDirty(1u << kVertexNormal, false);
    return set;
}
bool Mesh::SetTangents(const Vector4f* data, uint32_t count)
{
    DropSharedMeshData();
    const bool set = SetChannel(m_Tangents, data, count, "tangents", 1u << kVertexTangent);
    if (set)
        SetChannelsDirty(1u << kVertexTangent, false);
    return set;
}
bool Mesh::SetColors(const ColorRGBA32* data, uint32_t count)
{
    DropSharedMeshData();
    const bool set = SetChannel(m_Colors, data, count, "colors", 1u << kVertexColor);
    if (set)
    {
        m_FloatColors.clear();
        SetChannelsDirty(1u << kVertexColor, false);
    }
    return set;
}
bool Mesh::SetColors(const ColorRGBAf* data, uint32_t count)
{
    DropSharedMeshData();
    const bool set = SetChannel(m_FloatColors, data, count, "colors", 1u << kVertexColor);
    if (set)
    {
        m_Colors.resize_initialized(m_FloatColors.size());
        for (size_t i = 0; i < m_FloatColors.size(); ++i)
            m_Colors[i] = m_FloatColors[i].ToColorRGBA32();
        SetChannelsDirty(1u << kVertexColor, false);
    }
    return set;
}
bool Mesh::SetUVs(int channel, const Vector2f* data, uint32_t count)
{
    return SetUVs(channel, data != nullptr ? data->GetPtr() : nullptr, 2, count);
}

bool Mesh::SetUVs(int channel, const float* data, int dimension, uint32_t count)
{
    static const char* const kMeshUVNames[kUVChannelCount] = {"uv", "uv2", "uv3", "uv4", "uv5", "uv6", "uv7", "uv8"};
    if (channel < 0 || channel >= kUVChannelCount || dimension < 1 || dimension > 4)
        return false;
    const char* name = kMeshUVNames[channel];
    if (data != nullptr && count != 0 && count == GetVertexCount() && dimension != 2)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Mesh.%s: texture coordinates of dimension %d are not supported, the mesh keeps two components; the "
            "channel is left unchanged.",
            name, dimension);
        return false;
    }
    DropSharedMeshData();
    // Below: no data, two components, or a count the message refuses.
    const bool set = SetChannel(m_UVs[channel], reinterpret_cast<const Vector2f*>(data), count, name,
        1u << (kVertexTexCoord0 + channel));
    if (set)
        SetChannelsDirty(1u << (kVertexTexCoord0 + channel), false);
    return set;
}

bool Mesh::SetBoneWeights(const BoneWeights4* data, uint32_t count)
{
    DropSharedMeshData();
    // No weights: the skin channels go without marking the vertices or telling the users.
    if (data == nullptr || count == 0)
        return SetChannel(m_Skin, data, count, "boneWeights", kVertexChannelsSkin);
    const bool set = SetChannel(m_Skin, data, count, "boneWeights", kVertexChannelsSkin);
    if (set)
        SetChannelsDirty(kVertexChannelsSkin, false);
    return set;
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t baseVertex,
    uint32_t flags)
{
    const bool mayBeNull = (flags & kIndicesSourceMayBeNull) != 0;
    const bool source16 = (flags & kIndicesSource16Bit) != 0;
    if (indices == nullptr && count != 0 && !mayBeNull)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= m_SubMeshes.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kTopologyTriangles && count % 3 != 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    auto sourceAt = [&](uint32_t i) -> uint32_t {
        if (source16)
            return static_cast<const uint16_t*>(indices)[i];
        return static_cast<const uint32_t*>(indices)[i];
    };
    // 16-bit indices would wrap around to other vertices.
    if (indices != nullptr && !mayBeNull && m_IndexFormat == kIndexFormat16 && !source16)
        for (uint32_t i = 0; i < count; ++i)
            if (sourceAt(i) > 0xFFFFu)
            {
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                    "Failed setting triangles. Index %u does not fit the mesh's 16-bit index format.", sourceAt(i));
                return false;
            }
    if (indices != nullptr && (flags & (kIndicesSourceMayBeNull | kIndicesSkipRangeCheck)) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
            if (uint64_t(sourceAt(i)) + baseVertex >= vertexCount)
            {
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                    "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: "
                    "%d, VertexCount: %d",
                    int(count), int(vertexCount));
                return false;
            }
    }
    DropSharedMeshData();
    SubMesh& target = m_SubMeshes[subMesh];
    const uint32_t first = target.firstByte / 4;
    const uint32_t oldCount = target.indexCount;
    if (count > oldCount)
        m_Indices.insert(m_Indices.begin() + first + oldCount, size_t(count - oldCount), uint32_t(0));
    else if (count < oldCount)
        m_Indices.erase(m_Indices.begin() + first, m_Indices.begin() + first + (oldCount - count));
    target.indexCount = count;
    target.topology = topology;
    for (size_t s = subMesh + 1; s < m_SubMeshes.size(); ++s)
        m_SubMeshes[s].firstByte = m_SubMeshes[s - 1].firstByte + m_SubMeshes[s - 1].indexCount * 4;
    if (indices != nullptr && !mayBeNull)
        for (uint32_t i = 0; i < count; ++i)
            m_Indices[first + i] = sourceAt(i);
    target.baseVertex = baseVertex;
    if ((flags & kIndicesSpanWholeMesh) != 0)
    {
        m_SubMeshes[0].baseVertex = baseVertex;
        m_SubMeshes[0].firstVertex = 0;
        m_SubMeshes[0].vertexCount = GetVertexCount();
        m_SubMeshes[0].localAABB = m_Bounds;
    }
    else
    {
        RecalculateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesDontRecalculateBounds) == 0)
        {
            RecalculateSubMeshBounds(subMesh);
            NotifyUsers(kOnDidModifyMeshBounds);
        }
    }
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetTriangles(const int32_t* indices, uint32_t count)
{
    return SetIndices(indices, count, 0, kTopologyTriangles, 0, kIndicesInvalidateCollision);
}

bool Mesh::SetIndexFormat(int32_t format)
{
    if (format != kIndexFormat16 && format != kIndexFormat32)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Unknown mesh index format %i", int(format));
        return false;
    }
    if (format == m_IndexFormat)
        return true;
    DropSharedMeshData();
    m_Indices.clear();
    m_SubMeshes.resize_initialized(1);
    m_SubMeshes[0] = SubMesh();
    m_SubMeshes[0].localAABB = AABB::zero;
    m_IndexFormat = format;
    return true;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    DropSharedMeshData();
    if (count == 0)
    {
        m_Indices.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < m_SubMeshes.size())
    {
        m_Indices.resize_uninitialized(m_SubMeshes[count].firstByte / 4);
        m_SubMeshes.resize_initialized(count);
        return;
    }
    const uint32_t end = uint32_t(m_Indices.size() * 4);
    while (m_SubMeshes.size() < count)
    {
        SubMesh added;
        added.firstByte = end;
        added.localAABB = AABB::zero;
        m_SubMeshes.push_back(added);
    }
    if (recalculateBounds)
        RecalculateBounds();
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t subMesh)
{
    SubMesh& target = m_SubMeshes[subMesh];
    if (target.indexCount == 0)
    {
        target.baseVertex = target.firstVertex = target.vertexCount = 0;
        return;
    }
    const uint32_t* begin = m_Indices.data() + target.firstByte / 4;
    const auto [low, high] = std::minmax_element(begin, begin + target.indexCount);
    target.firstVertex = *low;
    target.vertexCount = *high - *low + 1;
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    SubMesh& target = m_SubMeshes[subMesh];
    if (target.indexCount == 0)
    {
        target.localAABB = AABB::zero;
        return;
    }
    MinMaxAABB box;
    const uint32_t* begin = m_Indices.data() + target.firstByte / 4;
    for (uint32_t i = 0; i < target.indexCount; ++i)
    {
        const uint64_t vertex = uint64_t(begin[i]) + target.baseVertex;
        if (vertex < m_Positions.size())
            box.Encapsulate(m_Positions[size_t(vertex)]);
    }
    target.localAABB = box.IsValid() ? box.ToAABB() : AABB::zero;
}

bool Mesh::GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out, bool applyBaseVertex) const
{
    out.clear();
    if (subMesh >= m_SubMeshes.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting indices. Submesh index is out of bounds.");
        return false;
    }
    const SubMesh& source = m_SubMeshes[subMesh];
    const uint32_t* begin = m_Indices.data() + source.firstByte / 4;
    out.assign(begin, begin + source.indexCount);
    if (applyBaseVertex)
        for (uint32_t& index : out)
            index += source.baseVertex;
    return true;
}

bool Mesh::AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    if (subMesh >= m_SubMeshes.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
        return false;
    }
    const SubMesh& source = m_SubMeshes[subMesh];
    if (source.topology != kTopologyTriangles && source.topology != kTopologyTriangleStrip &&
        source.topology != kTopologyQuads)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh topology is lines or points.");
        return false;
    }
    const uint32_t* begin = m_Indices.data() + source.firstByte / 4;
    const size_t start = out.size();
    if (source.topology == kTopologyTriangles)
        out.insert(out.end(), begin, begin + source.indexCount);
    else if (source.topology == kTopologyTriangleStrip)
        AppendStripAsTriangles(begin, source.indexCount, out);
    else
        for (uint32_t q = 0; q + 4 <= source.indexCount; q += 4)
        {
            const uint32_t quad[6] = {begin[q], begin[q + 1], begin[q + 2], begin[q], begin[q + 2], begin[q + 3]};
            out.insert(out.end(), quad, quad + 6);
        }
    if (applyBaseVertex)
        for (size_t i = start; i < out.size(); ++i)
            out[i] += source.baseVertex;
    return true;
}

bool Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    out.clear();
    return AppendTriangles(out, subMesh, applyBaseVertex);
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
        AppendTriangles(out, s, true);
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        const uint32_t n = subMesh.indexCount;
        switch (subMesh.topology)
        {
            case kTopologyTriangles: total += n / 3; break;
            case kTopologyTriangleStrip: total += n < 2 ? 0 : n - 2; break;
            case kTopologyQuads: total += (n / 2) & ~1u; break;
            case kTopologyLines: total += n / 2; break;
            case kTopologyLineStrip: total += n == 0 ? 0 : n - 1; break;
            case kTopologyPoints: total += n; break;
            default: break;
        }
    }
    return total;
}

void Mesh::RecalculateBounds()
{
    DropSharedMeshData();
    if (m_Positions.empty())
        m_Bounds = AABB::zero;
    else
    {
        MinMaxAABB box;
        for (const Vector3f& p : m_Positions)
            box.Encapsulate(p);
        // Every blend shape's displaced position counts too.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
            if (delta.index < m_Positions.size())
                box.Encapsulate(m_Positions[delta.index] + delta.vertex);
        m_Bounds = box.ToAABB();
    }
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
        RecalculateSubMeshBounds(s);
    NotifyUsers(kOnDidModifyMeshBounds);
}

void Mesh::SetBounds(const AABB& bounds)
{
    DropSharedMeshData();
    m_Bounds = bounds;
    NotifyUsers(kOnDidModifyMeshBounds);
}

void Mesh::RecalculateNormals()
{
    if (m_Positions.empty())
        return;
    DropSharedMeshData();
    m_Normals.resize_initialized(m_Positions.size(), Vector3f(0, 0, 0));
    std::fill(m_Normals.begin(), m_Normals.end(), Vector3f(0, 0, 0));
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetAllTriangles(triangles);
    const size_t vertexCount = m_Positions.size();
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        const Vector3f face = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
        m_Normals[a] += face;
        m_Normals[b] += face;
        m_Normals[c] += face;
    }
    for (Vector3f& n : m_Normals)
    {
        const float length = Magnitude(n);
        if (length > 0.0f)
            n /= length;
    }
    SetChannelsDirty(1u << kVertexNormal, false);
}

float Mesh::GetMeshMetric(int uvSetIndex) const
{
    if (uvSetIndex == 0 || uvSetIndex == 1)
        return m_MeshMetrics[uvSetIndex];
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid uvSetIndex %d for GetMeshMetric on %s", uvSetIndex, GetName());
    return 1.0f;
}

VertexStreamsLayout Mesh::DefaultStreamSplit(uint32_t channels, bool variableBoneWeights, bool blendShapeChannels,
    const VertexStreamsLayout& current)
{
    if ((channels & (1u << kVertexBlendIndices)) == 0 && !variableBoneWeights && !blendShapeChannels)
        return current;
    const uint8_t attributes = (channels & kVertexChannelsColorAndTexCoords) != 0 ? 1 : 0;
    VertexStreamsLayout layout{};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const uint8_t stream = c <= kVertexTangent ? 0 : c <= kVertexTexCoord7 ? attributes : attributes + 1;
        layout.entries[c] = uint8_t(stream << 4 | c);
    }
    return layout;
}

SharedMeshData* Mesh::CreateSharedMeshData() const
{
    SharedMeshData* data = SharedMeshData::Create(kMemGeometry);
    const uint32_t count = GetVertexCount();
    // Without vertices, the layout a clear kept.
    uint32_t channels = count == 0 ? m_ClearedLayout : 0u;
    if (count != 0)
    {
        channels |= 1u << kVertexPosition;
        if (m_Normals.size() == count)
            channels |= 1u << kVertexNormal;
        if (m_Tangents.size() == count)
            channels |= 1u << kVertexTangent;
        if (m_Colors.size() == count)
            channels |= 1u << kVertexColor;
        for (int uv = 0; uv < kUVChannelCount; ++uv)
            if (m_UVs[uv].size() == count)
                channels |= 1u << (kVertexTexCoord0 + uv);
        if (m_Skin.size() == count)
            channels |= kVertexChannelsSkin;
    }
    const bool floatColors = count != 0 ? m_FloatColors.size() == count : m_ClearedFloatColors;
    ChannelFormats formats = kDefaultChannelFormats;
    if (floatColors)
        formats.channels[kVertexColor] = {kVertexFormatFloat32, 4};
    const VertexStreamsLayout streams = DefaultStreamSplit(channels, !m_VariableBoneCountWeights.IsEmpty(),
        !m_Shapes.channels.empty(), kVertexStreamsAllInStream0);
    data->vertexData.Resize(count, channels, kVertexChannelsAll & ~channels, streams, formats);
    if (count != 0)
    {
        CopyChannel(data->vertexData, kVertexPosition, m_Positions);
        if (channels & (1u << kVertexNormal))
            CopyChannel(data->vertexData, kVertexNormal, m_Normals);
        if (channels & (1u << kVertexTangent))
            CopyChannel(data->vertexData, kVertexTangent, m_Tangents);
        if (floatColors)
            CopyChannel(data->vertexData, kVertexColor, m_FloatColors);
        else if (channels & (1u << kVertexColor))
            CopyChannel(data->vertexData, kVertexColor, m_Colors);
        for (int uv = 0; uv < kUVChannelCount; ++uv)
            if (channels & (1u << (kVertexTexCoord0 + uv)))
                CopyChannel(data->vertexData, kVertexTexCoord0 + uv, m_UVs[uv]);
        if (channels & kVertexChannelsSkin)
            for (uint32_t v = 0; v < count; ++v)
            {
                std::memcpy(data->vertexData.GetChannelData(kVertexBlendWeight, v).data, m_Skin[v].weight, 16);
                std::memcpy(data->vertexData.GetChannelData(kVertexBlendIndices, v).data, m_Skin[v].boneIndex, 16);
            }
    }
    const bool small = m_IndexFormat == kIndexFormat16;
    data->indexFormat = small ? kIndexFormat16 : kIndexFormat32;
    data->indexBuffer.resize_uninitialized(m_Indices.size() * (small ? 2 : 4));
    for (size_t i = 0; i < m_Indices.size(); ++i)
    {
        if (small)
        {
            const uint16_t index = uint16_t(m_Indices[i]);
            std::memcpy(data->indexBuffer.data() + i * 2, &index, 2);
        }
        else
            std::memcpy(data->indexBuffer.data() + i * 4, &m_Indices[i], 4);
    }
    data->subMeshes.resize_initialized(m_SubMeshes.size());
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
    {
        data->subMeshes[i] = m_SubMeshes[i];
        data->subMeshes[i].firstByte = m_SubMeshes[i].firstByte / 4 * (small ? 2 : 4);
    }
    data->bindPoses = m_BindPose;
    data->variableBoneWeights.GetData() = m_VariableBoneCountWeights.GetData();
    return data;
}

void Mesh::CopyGeometryFrom(const Mesh& source)
{
    DropSharedMeshData();
    m_Positions.assign(source.m_Positions.begin(), source.m_Positions.end());
    m_Normals.assign(source.m_Normals.begin(), source.m_Normals.end());
    m_Tangents.assign(source.m_Tangents.begin(), source.m_Tangents.end());
    m_Colors.assign(source.m_Colors.begin(), source.m_Colors.end());
    m_FloatColors.assign(source.m_FloatColors.begin(), source.m_FloatColors.end());
    for (int uv = 0; uv < kUVChannelCount; ++uv)
        m_UVs[uv].assign(source.m_UVs[uv].begin(), source.m_UVs[uv].end());
    m_Skin.assign(source.m_Skin.begin(), source.m_Skin.end());
    m_Shapes.vertices.assign(source.m_Shapes.vertices.begin(), source.m_Shapes.vertices.end());
    m_Shapes.shapes.assign(source.m_Shapes.shapes.begin(), source.m_Shapes.shapes.end());
    m_Shapes.channels = source.m_Shapes.channels;
    m_Shapes.fullWeights.assign(source.m_Shapes.fullWeights.begin(), source.m_Shapes.fullWeights.end());
    m_BindPose.assign(source.m_BindPose.begin(), source.m_BindPose.end());
    m_BoneNameHashes.assign(source.m_BoneNameHashes.begin(), source.m_BoneNameHashes.end());
    m_RootBoneNameHash = source.m_RootBoneNameHash;
    m_BonesAABB.assign(source.m_BonesAABB.begin(), source.m_BonesAABB.end());
    m_VariableBoneCountWeights.GetData() = source.m_VariableBoneCountWeights.GetData();
    m_Indices.assign(source.m_Indices.begin(), source.m_Indices.end());
    m_SubMeshes.assign(source.m_SubMeshes.begin(), source.m_SubMeshes.end());
    m_Bounds = source.m_Bounds;
    m_ClearedLayout = source.m_ClearedLayout;
    m_ClearedFloatColors = source.m_ClearedFloatColors;
    m_IndexFormat = source.m_IndexFormat;
    m_MeshMetrics[0] = source.m_MeshMetrics[0];
    m_MeshMetrics[1] = source.m_MeshMetrics[1];
}

Mesh* Mesh::InstantiateForOwner(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->m_Owner == owner.GetInstanceID())
        return mesh;
    if (!IsWorldPlaying())
        LUDEX_LOG_ERROR_OBJECT(owner.GetInstanceID(),
            "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use "
            "MeshFilter.sharedMesh instead.");
    if (mesh != nullptr && mesh->GetVertexCount() != 0)
    {
        Mesh* copy = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        copy->CopyGeometryFrom(*mesh);
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->m_Owner = owner.GetInstanceID();
        copy->AwakeFromLoad(4);
        return copy;
    }
    if (mesh == nullptr)
        mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Clear(false);
    mesh->SetName(owner.GetName());
    mesh->m_Owner = owner.GetInstanceID();
    mesh->AwakeFromLoad(4);
    return mesh;
}
