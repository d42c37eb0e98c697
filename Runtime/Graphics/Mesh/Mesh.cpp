#include "Runtime/Graphics/Mesh/Mesh.h"

#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(Mesh, NamedObject, 43, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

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
    , m_UVs{dynamic_array<Vector2f>(kMemGeometry), dynamic_array<Vector2f>(kMemGeometry),
          dynamic_array<Vector2f>(kMemGeometry), dynamic_array<Vector2f>(kMemGeometry)}
    , m_Indices(kMemGeometry)
{
}

Mesh::~Mesh()
{
    while (m_FirstUser)
        m_FirstUser->Unlink();
    DropSharedMeshData();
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

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Mesh)

void Mesh::Clear(bool keepVertexLayout)
{
    // The channels exist while they hold one entry per vertex, so the layout has nothing to keep.
    (void)keepVertexLayout;
    DropSharedMeshData();
    m_Positions.clear();
    m_Normals.clear();
    m_Tangents.clear();
    m_Colors.clear();
    for (dynamic_array<Vector2f>& uv : m_UVs)
        uv.clear();
    m_Indices.clear();
    m_Bounds = AABB::zero;
}

void Mesh::SetPositions(const Vector3f* data, uint32_t count)
{
    DropSharedMeshData();
    Assign(m_Positions, data, count);
}
void Mesh::SetNormals(const Vector3f* data, uint32_t count)
{
    DropSharedMeshData();
    Assign(m_Normals, data, count);
}
void Mesh::SetTangents(const Vector4f* data, uint32_t count)
{
    DropSharedMeshData();
    Assign(m_Tangents, data, count);
}
void Mesh::SetColors(const ColorRGBA32* data, uint32_t count)
{
    DropSharedMeshData();
    Assign(m_Colors, data, count);
}
void Mesh::SetUVs(int channel, const Vector2f* data, uint32_t count)
{
    if (channel >= 0 && channel < kUVChannelCount)
    {
        DropSharedMeshData();
        Assign(m_UVs[channel], data, count);
    }
}

bool Mesh::SetTriangles(const int32_t* indices, uint32_t count)
{
    const uint32_t vertexCount = GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] < 0 || uint32_t(indices[i]) >= vertexCount)
            return false;
    DropSharedMeshData();
    m_Indices.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        m_Indices[i] = uint32_t(indices[i]);
    return true;
}

void Mesh::RecalculateBounds()
{
    DropSharedMeshData();
    if (m_Positions.empty())
    {
        m_Bounds = AABB::zero;
        return;
    }
    MinMaxAABB box;
    for (const Vector3f& p : m_Positions)
        box.Encapsulate(p);
    m_Bounds = box.ToAABB();
}

SharedMeshData* Mesh::CreateSharedMeshData() const
{
    SharedMeshData* data = SharedMeshData::Create(kMemGeometry);
    const uint32_t count = GetVertexCount();
    uint32_t channels = 0;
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
    }
    data->vertexData.Resize(count, channels, kVertexChannelsAll & ~channels, kVertexStreamsAllInStream0,
        kDefaultChannelFormats);
    if (count != 0)
    {
        CopyChannel(data->vertexData, kVertexPosition, m_Positions);
        if (channels & (1u << kVertexNormal))
            CopyChannel(data->vertexData, kVertexNormal, m_Normals);
        if (channels & (1u << kVertexTangent))
            CopyChannel(data->vertexData, kVertexTangent, m_Tangents);
        if (channels & (1u << kVertexColor))
            CopyChannel(data->vertexData, kVertexColor, m_Colors);
        for (int uv = 0; uv < kUVChannelCount; ++uv)
            if (channels & (1u << (kVertexTexCoord0 + uv)))
                CopyChannel(data->vertexData, kVertexTexCoord0 + uv, m_UVs[uv]);
    }
    const bool small = count <= 65536;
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
    data->subMeshes.resize_initialized(1);
    data->subMeshes[0] = SubMesh();
    data->subMeshes[0].indexCount = uint32_t(m_Indices.size());
    data->subMeshes[0].vertexCount = count;
    data->subMeshes[0].localAABB = m_Bounds;
    return data;
}
