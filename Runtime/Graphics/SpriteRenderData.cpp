/*
 * Builds, stores and uploads the mesh that a sprite is drawn with. The generators write a quad or
 * a tessellated outline into a reference-counted mesh block, GenerateUVs fills texcoord0 from the
 * positions, and UpdateGPUBuffers copies streams and indices to the GPU. The block is unshared
 * before a write, so a job holding a reference keeps the old contents. Two flags link the steps:
 * new geometry sets uvDirty and buffersDirty, new UVs clear the first and set the second, and an
 * upload clears the second. Transfer goes through the small mirror structs and drops a mesh that
 * fails its checks.
 */
#include "Runtime/Graphics/SpriteRenderData.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Graphics/SpriteDataAccess.h"
#include "Runtime/Graphics/SpriteUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    // Binds a reference, so a read lands directly in the caller's vector. It must not outlive the
    // vector it wraps.
    struct SpriteRDVector4Field
    {
        Vector4f& value;
        LUDEX_DECLARE_SERIALIZE(Vector4f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.x, "x");
            transfer.Transfer(value.y, "y");
            transfer.Transfer(value.z, "z");
            transfer.Transfer(value.w, "w");
        }
    };

    struct SpriteRDVector3
    {
        float x = 0, y = 0, z = 0;
        LUDEX_DECLARE_SERIALIZE(Vector3f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
        }
    };

    // The extent is half the box's size: a box from 0 to 4 on one axis has center 2 and extent 2.
    struct SpriteRDAABB
    {
        SpriteRDVector3 center, extent;
        LUDEX_DECLARE_SERIALIZE(AABB)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(center, "m_Center");
            transfer.Transfer(extent, "m_Extent");
        }
    };

    // Stands between SubMesh and the stored form. The names and their order here define the
    // storage, so SubMesh can change in memory without changing stored data; the copies in
    // Transfer and StoreSpriteRDSubMeshes must then be kept in step.
    struct SpriteRDSubMesh
    {
        uint32_t firstByte = 0, indexCount = 0;
        int32_t topology = 0;
        uint32_t baseVertex = 0, firstVertex = 0, vertexCount = 0;
        SpriteRDAABB localAABB;
        LUDEX_DECLARE_SERIALIZE(SubMesh)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(firstByte, "firstByte");
            transfer.Transfer(indexCount, "indexCount");
            transfer.Transfer(topology, "topology");
            transfer.Transfer(baseVertex, "baseVertex");
            transfer.Transfer(firstVertex, "firstVertex");
            transfer.Transfer(vertexCount, "vertexCount");
            transfer.Transfer(localAABB, "localAABB");
            // Version 1 kept a strip flag instead of the topology.
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                // Flag 0 becomes topology 0 and any other value topology 1. When the flag is
                // absent, the topology read above is kept.
                if (transfer.IsOldVersion(1))
                {
                    uint32_t isTriStrip = 0;
                    transfer.Transfer(isTriStrip, "isTriStrip");
                    if (transfer.DidReadLastProperty())
                        topology = isTriStrip != 0 ? 1 : 0;
                }
            }
        }
    };

    // A vertex of the first stored form: position, and a UV up to version 1.
    struct SpriteRDOldVertex
    {
        SpriteRDVector3 pos;
        // Stays zero unless version 1 data supplies it, so ConvertSpriteRDVersion1 has a defined
        // UV to copy in either case.
        float uv[2] = {0.0f, 0.0f};
        LUDEX_DECLARE_SERIALIZE(SpriteVertex)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(pos, "pos");
            if (transfer.IsOldVersion(1))
            {
                Vector2f value(uv[0], uv[1]);
                Vector2fField field{value};
                transfer.Transfer(field, "uv");
                uv[0] = value.x;
                uv[1] = value.y;
            }
        }
    };

    // Holds a BoneWeights4 and nothing else, because Transfer hands an array of these to
    // SetChannelData as raw blend data. Another member would shift each element after the first.
    struct SpriteRDBoneWeights
    {
        BoneWeights4 value = {};
        LUDEX_DECLARE_SERIALIZE(BoneWeights4)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The stored form lists four weights and then four indices as eight separate
            // properties, so each element needs a name of its own.
            static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
            static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.weight[i], kWeights[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.boneIndex[i], kIndices[i]);
        }
    };

    // Replaces the block's submeshes, so none survives from an earlier read.
    void StoreSpriteRDSubMeshes(SharedMeshData& mesh, const dynamic_array<SpriteRDSubMesh>& stored)
    {
        mesh.subMeshes.clear();
        for (const SpriteRDSubMesh& s : stored)
        {
            SubMesh subMesh;
            subMesh.firstByte = s.firstByte;
            subMesh.indexCount = s.indexCount;
            subMesh.topology = s.topology;
            subMesh.baseVertex = s.baseVertex;
            subMesh.firstVertex = s.firstVertex;
            subMesh.vertexCount = s.vertexCount;
            subMesh.localAABB = AABB(Vector3f(s.localAABB.center.x, s.localAABB.center.y, s.localAABB.center.z),
                Vector3f(s.localAABB.extent.x, s.localAABB.extent.y, s.localAABB.extent.z));
            mesh.subMeshes.push_back(subMesh);
        }
    }

    // The first stored form's vertices and indices as a position and texcoord0 mesh with one submesh.
    void ConvertSpriteRDVersion1(SharedMeshData& mesh, const dynamic_array<SpriteRDOldVertex>& vertices,
        const dynamic_array<uint16_t>& indices)
    {
        const uint32_t vertexCount = uint32_t(vertices.size());
        // The old form has 16-bit indices, so 6 of them fill 12 bytes, the size the copy below
        // uses.
        mesh.indexFormat = kIndexFormat16;
        mesh.ResizeIndices16(uint32_t(indices.size()));
        std::memcpy(mesh.indexBuffer.data(), indices.data(), indices.size() * 2);
        mesh.ResizeSpriteVertices(vertexCount);
        VertexData& vd = mesh.vertexData;
        // Channel pointers are taken after the resize, which may move the vertex storage. Stepping
        // by the stride works whether or not the two channels are interleaved.
        const StridedPointer positions = vd.GetChannelData(kVertexPosition, 0);
        const StridedPointer uvs = vd.GetChannelData(kVertexTexCoord0, 0);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const float p[3] = {vertices[v].pos.x, vertices[v].pos.y, vertices[v].pos.z};
            std::memcpy(positions.data + size_t(v) * positions.stride, p, sizeof(p));
            std::memcpy(uvs.data + size_t(v) * uvs.stride, vertices[v].uv, sizeof(vertices[v].uv));
        }
        // One submesh covers the whole mesh. Transfer must not replace it with the list it could
        // not read, which is what subMeshesRead guards against.
        mesh.subMeshes.resize_initialized(1);
        mesh.subMeshes[0] = SubMesh();
        mesh.subMeshes[0].indexCount = uint32_t(indices.size());
        mesh.subMeshes[0].vertexCount = vertexCount;
    }
}

// Starts with a mesh block of its own, so the generators have something to fill. A uvTransform of
// (1, 0, 1, 0) is scale 1 and offset 0 on both axes, until a generator sets the real mapping.
SpriteRenderData::SpriteRenderData(MemLabelId ownerLabel)
    : label(ownerLabel)
    , secondaryTextures(kMemSprites)
    , textureRect(0.0f, 0.0f, 0.0f, 0.0f)
    , textureRectOffset(0.0f, 0.0f)
    , atlasRectOffset(-1.0f, -1.0f)
    , uvTransform(1.0f, 0.0f, 1.0f, 0.0f)
    , downscaleMultiplier(1.0f)
    , settingsRaw(0)
    , uvDirty(true)
    , buffersDirty(true)
    , m_Mesh(SharedMeshData::Create(kMemSprites))
    , m_VertexDeclaration(nullptr)
    , m_IndexBuffer(nullptr)
    , m_VertexBuffers{}
{
}

SpriteRenderData::~SpriteRenderData()
{
    Release();
}

// Gives up this object's reference; the block lives on while another holder has one. Nulling the
// pointer keeps a second call, such as the destructor's, from dropping the reference twice, and
// lets UnshareData make a new block later.
void SpriteRenderData::Release()
{
    ReleaseGPUBuffers();
    if (m_Mesh)
        m_Mesh->Release();
    m_Mesh = nullptr;
}

// The mesh itself stays, so the next UpdateGPUBuffers can refill the buffers from it.
void SpriteRenderData::InvalidateBuffers()
{
    ReleaseGPUBuffers();
    uvDirty = true;
    buffersDirty = true;
}

// Makes no copy. What the caller reads stays fixed because writers unshare first; a write through
// m_Mesh without that would change data under a running job.
SharedMeshData* SpriteRenderData::AcquireSharedMeshData() const
{
    if (m_Mesh)
        m_Mesh->AddRef();
    return m_Mesh;
}

// May replace m_Mesh, so pointers taken earlier from GetSharedMesh or from its vertex channels can
// be stale afterwards and must be fetched again.
void SpriteRenderData::UnshareData()
{
    if (m_Mesh == nullptr)
        m_Mesh = SharedMeshData::Create(kMemSprites);
    else
        m_Mesh = SharedMeshData::Unshare(m_Mesh);
}

// Unsharing comes before the extra reference. The other way round, the caller's own reference
// would count as another holder and force a copy.
SharedMeshData* SpriteRenderData::AcquireUniqueMeshData()
{
    UnshareData();
    return AcquireSharedMeshData();
}

// The returned reference adds no count: it holds until this object releases or replaces its mesh.
SharedMeshData& SpriteRenderData::GetWritableMesh()
{
    UnshareData();
    return *m_Mesh;
}

// The source must not lie inside secondaryTextures, because the resize may move or drop it before
// the copy. A count of 0 empties the list without reading first.
void SpriteRenderData::AssignSecondaryTextures(const SecondarySpriteTexture* first, size_t count)
{
    secondaryTextures.resize_initialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        secondaryTextures[i].name = first[i].name;
        secondaryTextures[i].texture = first[i].texture;
    }
}

Texture2D* SpriteRenderData::ResolveTexture() const
{
    return ResolveTextureReference(texture);
}

// Searches the object map and falls back to IDToPointer when the map gives no object. Id 0 is the
// null reference.
Texture2D* SpriteRenderData::ResolveTextureReference(const PPtr<Texture2D>& reference)
{
    const int32_t id = reference.GetInstanceID();
    if (id == 0)
        return nullptr;
    Object* object = nullptr;
    if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
        if (auto* entry = map->find_value(id))
            object = entry->second;
    if (object == nullptr)
        object = Object::IDToPointer(id);
    // A stored reference may name an object of another class.
    return dynamic_ludex_cast<Texture2D>(object);
}

// Positions are pixels from the pivot divided by pixelsPerUnit, and uvTransform undoes that with a
// scale and an offset per axis. For rect (10, 20, 64, 32), pivotOffset (8, 4) and 100 pixels per
// unit, the left edge is (-32 - 8) / 100 = -0.4 and the x offset is 10 + 32 + 8 = 50; -0.4 * 100 +
// 50 gives 10, the rectangle's left edge again.
void SpriteRenderData::GenerateQuad(const Rectf& rect, const Vector2f& pivotOffset, float pixelsPerUnit)
{
    const float hw = rect.width / 2.0f, hh = rect.height / 2.0f;
    uvTransform = Vector4f(pixelsPerUnit, rect.x + hw + pivotOffset.x, pixelsPerUnit, rect.y + hh + pivotOffset.y);
    SharedMeshData* mesh = AcquireUniqueMeshData();
    mesh->ResizeSpriteVertices(4);
    VertexData& vd = mesh->vertexData;
    // No pixels per unit would make every corner infinite or NaN: the quad collapses to the pivot instead.
    auto unit = [pixelsPerUnit](float pixels) { return pixelsPerUnit != 0.0f ? pixels / pixelsPerUnit : 0.0f; };
    const float corners[4][2] = {{-hw, hh}, {hw, hh}, {-hw, -hh}, {hw, -hh}};
    const StridedPointer positions = vd.GetChannelData(kVertexPosition, 0);
    const StridedPointer uvs = vd.GetChannelData(kVertexTexCoord0, 0);
    for (int v = 0; v < 4; ++v)
    {
        const float p[3] = {unit(corners[v][0] - pivotOffset.x), unit(corners[v][1] - pivotOffset.y), 0.0f};
        std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
        // Placeholder UVs: uvDirty is set at the end, and GenerateUVs writes the real ones.
        std::memset(uvs.data + v * uvs.stride, 0, 2 * sizeof(float));
    }
    // The triangles share the diagonal from top-right to bottom-left, and both run clockwise with
    // y up, so they face the same way.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->indexFormat = kIndexFormat16;
    mesh->ResizeIndices16(6);
    std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
    mesh->subMeshes.resize_initialized(1);
    mesh->subMeshes[0] = SubMesh();
    mesh->subMeshes[0].indexCount = 6;
    mesh->subMeshes[0].vertexCount = 4;
    // Drops the reference from AcquireUniqueMeshData. If it were kept, the next write would find
    // the block shared and copy it.
    mesh->Release();
    uvDirty = buffersDirty = true;
}

void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude,
    Rectf& outTextureRect, bool isPolygon, const dynamic_array<dynamic_array<Vector2f>>* customOutline,
    float pixelsPerUnit, float detail)
{
    // GenerateOutline gets a non-const pointer, so it works on a copy and the caller's outline
    // stays untouched.
    SpriteOutlines outlines(kMemTempAlloc);
    if (customOutline)
        outlines = *customOutline;
    SharedMeshData& mesh = GetWritableMesh();
    SpriteUtility::GenerateOutline(texture, rect, offset, 0, true, extrude, 1, isPolygon, pixelsPerUnit, detail,
        &outlines, &mesh, &outTextureRect, &uvTransform);
    // Each of these conditions means that the outline gave no triangles. GenerateQuad also
    // overwrites the uvTransform passed to GenerateOutline, so mesh and mapping remain a pair.
    if (mesh.indexBuffer.empty() || mesh.subMeshes.empty() || mesh.subMeshes[0].indexCount == 0)
    {
        mesh.subMeshes.clear();
        // The quad covers the whole rectangle: an outline's bounds would no longer describe it.
        outTextureRect = Rectf(0.0f, 0.0f, rect.width, rect.height);
        GenerateQuad(rect, offset, pixelsPerUnit);
    }
    uvDirty = buffersDirty = true;
}

// An early return for a missing texture or mesh, or for the skip bit, leaves uvDirty as it was, so
// a later call can still do the work.
void SpriteRenderData::GenerateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect)
{
    if (!uvDirty && !force)
        return;
    Texture2D* resolved = ResolveTexture();
    if (resolved == nullptr || m_Mesh == nullptr)
        return;
    if ((settingsRaw & kSettingsSkipUVUpdate) && !force)
        return;
    // Reached with the bit set only on a forced call, which ends the exemption: afterwards a stale
    // flag is enough to recompute.
    settingsRaw &= ~kSettingsSkipUVUpdate;
    // The UVs are written through a raw channel pointer although vd is const, so the block must be
    // private first.
    SharedMeshData* mesh = AcquireUniqueMeshData();
    const VertexData& vd = mesh->vertexData;
    StridedPointer uvs = {nullptr, 1};
    StridedPointer positions = {nullptr, 1};
    if (vd.HasChannel(kVertexTexCoord0) && vd.GetData() != nullptr)
        uvs = vd.GetChannelData(kVertexTexCoord0, 0);
    if (vd.HasChannel(kVertexPosition) && vd.GetData() != nullptr)
        positions = vd.GetChannelData(kVertexPosition, 0);
    // A mesh lacking either channel gets no UVs, yet uvDirty still clears, so it is not tried
    // again on each call.
    if (uvs.data != nullptr && positions.data != nullptr)
        SpriteUtility::GenerateUVs(SpriteStreamPointer{uvs.data, uvs.stride}, vd.GetVertexCount(),
            SpriteStreamPointer{positions.data, positions.stride}, texture, pivot, spriteRect, uvTransform, textureRect,
            downscaleMultiplier, textureRectOffset, GetPackingRotation());
    mesh->Release();
    uvDirty = false;
    buffersDirty = true;
}

void SpriteRenderData::UpdateGPUBuffers()
{
    if (!buffersDirty)
        return;
    ReleaseGPUBuffers();
    CreateGPUBuffers();
    buffersDirty = false;
}

namespace
{
    void MakeSpriteGPUBuffer(GfxBuffer*& slot, uint64_t size, uint32_t stride, uint32_t target, const void* data,
        const char* name)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = stride;
        desc.target = target;
        desc.usage = 0;
        MeshBuffers::UpdateOrCreate(slot, desc, data, false, name);
    }
}

void SpriteRenderData::ReleaseGPUBuffers()
{
    MeshBuffers::Delete(m_IndexBuffer);
    for (GfxBuffer*& buffer : m_VertexBuffers)
        MeshBuffers::Delete(buffer);
}

void SpriteRenderData::CreateGPUBuffers()
{
    if (m_Mesh == nullptr)
        return;
    const VertexData& vd = m_Mesh->vertexData;
    const uint32_t vertexCount = vd.GetData() != nullptr ? vd.GetVertexCount() : 0;
    // The loop ends at the first stream with neither data nor a buffer, so it relies on used
    // streams being numbered from 0 without a gap. A stream of 4 vertices with a 20-byte stride
    // takes 80 bytes.
    for (int s = 0; s < int(kVertexStreamCount); ++s)
    {
        const StreamInfo& stream = vd.GetStream(s);
        if (vertexCount != 0 && stream.channelMask != 0)
            MakeSpriteGPUBuffer(m_VertexBuffers[s], uint64_t(stream.stride) * vertexCount, stream.stride,
                kGfxBufferTargetVertex, vd.GetData() + stream.offset, "Sprite-Mesh-VB");
        else if (m_VertexBuffers[s] != nullptr)
            MeshBuffers::Delete(m_VertexBuffers[s]);
        else
            break;
    }
    m_VertexDeclaration = GetGfxDevice().GetVertexDeclaration(vd.GetChannels());
    // Another index format counts as 0 indices, so no buffer is made from data that two bytes per
    // index would misread.
    const size_t indexCount = m_Mesh->indexFormat == kIndexFormat16 ? m_Mesh->indexBuffer.size() / 2 : 0;
    if (indexCount > 0)
        MakeSpriteGPUBuffer(m_IndexBuffer, uint64_t(indexCount) * 2, 2, kGfxBufferTargetIndex,
            m_Mesh->indexBuffer.data(), "Sprite-Mesh-IB");
    else
        MeshBuffers::Delete(m_IndexBuffer);
}

// The order of the calls is the stored layout. Object references come first, and a remap pass ends
// after them because the remaining fields hold none.
template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(secondaryTextures, "secondaryTextures");
    transfer.Align();
    if (transfer.IsRemapPPtrTransfer())
        return;

    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    // A read fills the block in place, so it must be private before mesh is taken from m_Mesh.
    // This also gives a released object a block again.
    if constexpr (TransferFunction::kIsReading)
        UnshareData();
    // Takes the mesh's place after Release, so a write still stores the same fields, with empty
    // buffers.
    SharedMeshData empty(kMemSprites);
    SharedMeshData* mesh = m_Mesh != nullptr ? m_Mesh : &empty;
    dynamic_array<SpriteRDSubMesh> subMeshes(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const SubMesh& s : mesh->subMeshes)
        {
            SpriteRDSubMesh stored;
            stored.firstByte = s.firstByte;
            stored.indexCount = s.indexCount;
            stored.topology = s.topology;
            stored.baseVertex = s.baseVertex;
            stored.firstVertex = s.firstVertex;
            stored.vertexCount = s.vertexCount;
            stored.localAABB.center = SpriteRDVector3{s.localAABB.m_Center.x, s.localAABB.m_Center.y,
                s.localAABB.m_Center.z};
            stored.localAABB.extent = SpriteRDVector3{s.localAABB.m_Extent.x, s.localAABB.m_Extent.y,
                s.localAABB.m_Extent.z};
            subMeshes.push_back(stored);
        }
    }
    transfer.Transfer(subMeshes, "m_SubMeshes", 1);
    transfer.Align();
    bool subMeshesRead = true;
    bool currentLayout = true;
    if constexpr (kSafeRead)
    {
        subMeshesRead = transfer.DidReadLastProperty();
        // Version 1 data without m_SubMeshes holds the old vertex and index lists. Version 1 data
        // that has it is read like the later forms.
        currentLayout = !transfer.IsOldVersion(1) || subMeshesRead;
    }
    VertexDataField vertexField{mesh->vertexData};
    if (currentLayout)
    {
        transfer.Transfer(mesh->indexBuffer, "m_IndexBuffer", 1);
        transfer.Align();
        transfer.Transfer(vertexField, "m_VertexData", 1);
        transfer.Transfer(mesh->bindPoses, "m_Bindpose", 1);
        transfer.Align();
        if constexpr (kSafeRead)
        {
            if (transfer.IsOldVersion(2))
            {
                dynamic_array<SpriteRDBoneWeights> skin(kMemDynamicArray);
                transfer.Transfer(skin, "m_SourceSkin");
                // Weights that do not match the vertices are dropped; an empty mesh takes the (empty)
                // blend channels.
                if (vertexField.valid && skin.size() == mesh->vertexData.GetVertexCount())
                    SpriteDataAccess::SetChannelData(*mesh, kVertexBlendWeight, skin.data(), skin.size());
            }
        }
    }
    else if constexpr (kSafeRead)
    {
        dynamic_array<SpriteRDOldVertex> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        if (!vertices.empty() && !indices.empty())
            ConvertSpriteRDVersion1(*mesh, vertices, indices);
    }
    RectfField rectField{textureRect};
    transfer.Transfer(rectField, "textureRect");
    Vector2fField offsetField{textureRectOffset};
    transfer.Transfer(offsetField, "textureRectOffset");
    Vector2fField atlasField{atlasRectOffset};
    transfer.Transfer(atlasField, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    SpriteRDVector4Field uvField{uvTransform};
    transfer.Transfer(uvField, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");

    if constexpr (TransferFunction::kIsReading)
    {
        // Runs before the consistency check, which covers the submeshes too. For the old layout
        // the converted submesh is kept.
        if (subMeshesRead)
            StoreSpriteRDSubMeshes(*mesh, subMeshes);
        // No index format is read, so the 16-bit one is set here; IsMeshConsistent steps two bytes
        // per index without looking at the format.
        mesh->indexFormat = kIndexFormat16;
        // A refused mesh is released, which leaves m_Mesh null, while the textures, rectangles and
        // settings stay as read.
        meshRefused = !vertexField.valid || !IsMeshConsistent();
        if (meshRefused)
            Release();
        else
        {
            // The stored mesh carries its UVs; only the GPU copy is stale.
            ReleaseGPUBuffers();
            buffersDirty = true;
        }
    }
}

// Every index names a vertex, every submesh lies inside the index buffer, and positions are floats.
bool SpriteRenderData::IsMeshConsistent() const
{
    if (m_Mesh == nullptr)
        return true;
    const SharedMeshData& mesh = *m_Mesh;
    const VertexData& vd = mesh.vertexData;
    if (mesh.indexBuffer.size() % 2 != 0)
        return false;
    const uint32_t vertexCount = vd.GetVertexCount();
    if (vertexCount != 0)
    {
        const ChannelInfo& position = vd.GetChannel(kVertexPosition);
        if (!vd.HasChannel(kVertexPosition) || position.format != kVertexFormatFloat32 || position.GetDimension() < 2)
            return false;
        if (vd.HasChannel(kVertexTexCoord0))
        {
            const ChannelInfo& uv = vd.GetChannel(kVertexTexCoord0);
            if (uv.format != kVertexFormatFloat32 || uv.GetDimension() < 2)
                return false;
        }
    }
    const uint32_t indexCount = uint32_t(mesh.indexBuffer.size() / 2);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
    // With 4 vertices, indices 0 to 3 pass and 4 fails. With no vertices, any index fails.
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, indices + i, sizeof(index));
        if (index >= vertexCount)
            return false;
    }
    for (const SubMesh& s : mesh.subMeshes)
    {
        // The 64-bit sum cannot wrap: an indexCount of 0x80000000 is 4294967296 bytes here but
        // would be 0 in 32 bits. In a 12-byte buffer, firstByte 6 with 3 indices ends at 12 and
        // passes; with 4 it ends at 14 and fails. An odd firstByte would split an index.
        if (s.firstByte % 2 != 0 || uint64_t(s.firstByte) + uint64_t(s.indexCount) * 2 > mesh.indexBuffer.size())
            return false;
    }
    return true;
}

// The template's body is in this source, so a transfer type used elsewhere needs its instance here
// to link.
template void SpriteRenderData::Transfer<StreamedWriteTransfer>(StreamedWriteTransfer&);
template void SpriteRenderData::Transfer<StreamedReadTransfer>(StreamedReadTransfer&);
template void SpriteRenderData::Transfer<StreamedRecordReadTransfer>(StreamedRecordReadTransfer&);
template void SpriteRenderData::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void SpriteRenderData::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);
template void SpriteRenderData::Transfer<SafeBinaryRead>(SafeBinaryRead&);
