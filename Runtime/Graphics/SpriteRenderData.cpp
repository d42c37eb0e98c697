#include "Runtime/Graphics/SpriteRenderData.h"

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SpriteUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    const uint32_t kSpriteRDChannels = (1u << kVertexPosition) | (1u << kVertexTexCoord0);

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
            transfer.Transfer(firstByte, "firstByte");
            transfer.Transfer(indexCount, "indexCount");
            transfer.Transfer(topology, "topology");
            transfer.Transfer(baseVertex, "baseVertex");
            transfer.Transfer(firstVertex, "firstVertex");
            transfer.Transfer(vertexCount, "vertexCount");
            transfer.Transfer(localAABB, "localAABB");
        }
    };

    struct SpriteRDMatrix
    {
        float m[16] = {};
        LUDEX_DECLARE_SERIALIZE(Matrix4x4f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21",
                "e22", "e23", "e30", "e31", "e32", "e33"};
            for (int i = 0; i < 16; ++i)
                transfer.Transfer(m[i], kNames[i]);
        }
    };

    struct SpriteRDChannel
    {
        uint8_t stream = 0, offset = 0, format = 0, dimension = 0;
        LUDEX_DECLARE_SERIALIZE(ChannelInfo)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(stream, "stream");
            transfer.Transfer(offset, "offset");
            transfer.Transfer(format, "format");
            transfer.Transfer(dimension, "dimension");
        }
    };

    // Channels a reader may be handed: used ones name a stream, a known format and 1 to 4 components.
    bool SpriteRDChannelsValid(const VertexChannelsInfo& channels)
    {
        for (const ChannelInfo& channel : channels.channels)
        {
            if (!channel.IsUsed())
                continue;
            if (channel.stream >= kVertexStreamCount || channel.format >= kVertexFormatCount ||
                channel.GetDimension() < 1 || channel.GetDimension() > 4)
                return false;
        }
        return true;
    }

    // The stored "VertexData" (version 3): count, 14 channel records, then the raw bytes. A read whose
    // channels are unknown or whose bytes cannot hold its vertices leaves no vertices and clears `valid`.
    struct SpriteRDVertexDataField
    {
        VertexData& data;
        bool valid = true;
        LUDEX_DECLARE_SERIALIZE(VertexData)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            uint32_t vertexCount = data.GetVertexCount();
            transfer.Transfer(vertexCount, "m_VertexCount", 1);
            dynamic_array<SpriteRDChannel> channels(kMemTempAlloc);
            if constexpr (!TransferFunction::kIsReading)
            {
                channels.resize_initialized(kVertexChannelCount);
                for (int c = 0; c < kVertexChannelCount; ++c)
                {
                    const ChannelInfo& info = data.GetChannel(c);
                    channels[c] = SpriteRDChannel{info.stream, info.offset, info.format, info.dimension};
                }
            }
            transfer.Transfer(channels, "m_Channels", 1);
            transfer.Align();
            if constexpr (TransferFunction::kIsReading)
            {
                VertexChannelsInfo info = {};
                for (size_t c = 0; c < channels.size() && c < size_t(kVertexChannelCount); ++c)
                    info.channels[c] = ChannelInfo{channels[c].stream, channels[c].offset, channels[c].format,
                        channels[c].dimension};
                data.FreeData();
                valid = SpriteRDChannelsValid(info);
                data.SetChannelsAndCount(valid ? info : VertexChannelsInfo{}, valid ? vertexCount : 0);
            }
            int32_t byteCount = data.GetData() != nullptr ? int32_t(data.GetDataSize()) : 0;
            transfer.TransferTypelessDataHeader(byteCount, "m_DataSize", 1);
            if constexpr (TransferFunction::kIsReading)
            {
                const uint64_t needed = data.GetDataSize();
                if (!valid || byteCount < 0 || uint64_t(byteCount) < needed)
                {
                    valid = false;
                    data.SetChannelsAndCount(VertexChannelsInfo{}, 0);
                    transfer.TransferTypelessDataData(byteCount, nullptr);
                    return;
                }
                if (byteCount != 0)
                    data.AllocateData(uint64_t(byteCount));
            }
            transfer.TransferTypelessDataData(byteCount, data.GetData());
        }
    };
}

SpriteRenderData::SpriteRenderData(MemLabelId ownerLabel)
    : label(ownerLabel)
    , secondaryTextures(ownerLabel)
    , textureRect(0.0f, 0.0f, 0.0f, 0.0f)
    , uvTransform(0.0f, 0.0f, 0.0f, 0.0f)
    , downscaleMultiplier(1.0f)
    , settingsRaw(0)
    , uvDirty(false)
    , uploadDirty(false)
    , m_Mesh(nullptr)
{
}

SpriteRenderData::~SpriteRenderData()
{
    ReleaseMesh();
}

void SpriteRenderData::ReleaseMesh()
{
    if (m_Mesh)
        m_Mesh->Release();
    m_Mesh = nullptr;
}

SharedMeshData& SpriteRenderData::GetWritableMesh()
{
    if (m_Mesh == nullptr)
        m_Mesh = SharedMeshData::Create(label);
    else
        m_Mesh = SharedMeshData::Unshare(m_Mesh);
    return *m_Mesh;
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit)
{
    uvTransform = Vector4f(pixelsPerUnit, rect.x + rect.width / 2.0f + offset.x, pixelsPerUnit,
        rect.y + rect.height / 2.0f + offset.y);
    SharedMeshData& mesh = GetWritableMesh();
    VertexData& vd = mesh.vertexData;
    vd.Resize(4, kSpriteRDChannels, kVertexChannelsAll & ~kSpriteRDChannels, kVertexStreamsAllInStream0,
        kDefaultChannelFormats);
    const float scale = pixelsPerUnit != 0.0f ? 1.0f / pixelsPerUnit : 0.0f;
    const float hw = rect.width / 2.0f, hh = rect.height / 2.0f;
    const float corners[4][2] = {{-hw, hh}, {hw, hh}, {-hw, -hh}, {hw, -hh}};
    const StridedPointer positions = vd.GetChannelData(kVertexPosition, 0);
    for (int v = 0; v < 4; ++v)
    {
        const float p[3] = {(corners[v][0] - offset.x) * scale, (corners[v][1] - offset.y) * scale, 0.0f};
        std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh.indexFormat = kIndexFormat16;
    mesh.indexBuffer.resize_uninitialized(sizeof(indices));
    std::memcpy(mesh.indexBuffer.data(), indices, sizeof(indices));
    mesh.subMeshes.resize_initialized(1);
    mesh.subMeshes[0] = SubMesh();
    mesh.subMeshes[0].indexCount = 6;
    mesh.subMeshes[0].vertexCount = 4;
    MarkChanged();
}

void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude,
    Rectf& outTextureRect, bool isPolygon, const dynamic_array<dynamic_array<Vector2f>>* customOutline,
    float pixelsPerUnit, float detail)
{
    SpriteOutlines outlines(kMemTempAlloc);
    if (customOutline)
        outlines = *customOutline;
    SharedMeshData& mesh = GetWritableMesh();
    SpriteUtility::GenerateOutline(texture, rect, offset, 0, true, extrude, 1, isPolygon, pixelsPerUnit, detail,
        &outlines, &mesh, &outTextureRect, &uvTransform);
    if (mesh.subMeshes.empty() || mesh.subMeshes[0].indexCount == 0)
    {
        outTextureRect = Rectf(0.0f, 0.0f, rect.width, rect.height);
        GenerateQuadMesh(rect, offset, pixelsPerUnit);
    }
    MarkChanged();
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvDirty && !force)
        return;
    if (settingsRaw & kSettingsSkipUVUpdate)
    {
        settingsRaw &= ~kSettingsSkipUVUpdate;
        return;
    }
    if (m_Mesh && m_Mesh->vertexData.HasChannel(kVertexTexCoord0) && m_Mesh->vertexData.HasChannel(kVertexPosition))
    {
        SharedMeshData& mesh = GetWritableMesh();
        const StridedPointer positions = mesh.vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer uvs = mesh.vertexData.GetChannelData(kVertexTexCoord0, 0);
        SpriteUtility::GenerateUVs(SpriteStreamPointer{uvs.data, uvs.stride}, mesh.vertexData.GetVertexCount(),
            SpriteStreamPointer{positions.data, positions.stride}, texture, pivot, rect, uvTransform, textureRect,
            downscaleMultiplier, textureRectOffset, GetPackingRotation());
    }
    uvDirty = false;
    uploadDirty = true;
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(secondaryTextures, "secondaryTextures");
    if (transfer.IsRemapPPtrTransfer())
        return;

    SharedMeshData* mesh = TransferFunction::kIsReading ? &GetWritableMesh() : m_Mesh;
    SharedMeshData empty(label);
    if (mesh == nullptr)
        mesh = &empty;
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
            subMeshes.push_back(stored);
        }
    }
    transfer.Transfer(subMeshes, "m_SubMeshes");
    transfer.Transfer(mesh->indexBuffer, "m_IndexBuffer");
    transfer.Align();
    SpriteRDVertexDataField vertexField{mesh->vertexData};
    transfer.Transfer(vertexField, "m_VertexData");
    dynamic_array<SpriteRDMatrix> bindPoses(kMemTempAlloc);
    transfer.Transfer(bindPoses, "m_Bindpose");
    transfer.Align();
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
        mesh->subMeshes.clear();
        mesh->indexFormat = kIndexFormat16;
        for (const SpriteRDSubMesh& s : subMeshes)
        {
            SubMesh subMesh;
            subMesh.firstByte = s.firstByte;
            subMesh.indexCount = s.indexCount;
            subMesh.topology = s.topology;
            subMesh.baseVertex = s.baseVertex;
            subMesh.firstVertex = s.firstVertex;
            subMesh.vertexCount = s.vertexCount;
            mesh->subMeshes.push_back(subMesh);
        }
        meshRefused = !vertexField.valid || !IsMeshConsistent();
        if (meshRefused)
        {
            ReleaseMesh();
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
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, indices + i, sizeof(index));
        if (index >= vertexCount)
            return false;
    }
    for (const SubMesh& s : mesh.subMeshes)
    {
        if (s.firstByte % 2 != 0 || uint64_t(s.firstByte) + uint64_t(s.indexCount) * 2 > mesh.indexBuffer.size())
            return false;
    }
    return true;
}

template void SpriteRenderData::Transfer<StreamedWriteTransfer>(StreamedWriteTransfer&);
template void SpriteRenderData::Transfer<StreamedReadTransfer>(StreamedReadTransfer&);
template void SpriteRenderData::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void SpriteRenderData::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);
template void SpriteRenderData::Transfer<SafeBinaryRead>(SafeBinaryRead&);
