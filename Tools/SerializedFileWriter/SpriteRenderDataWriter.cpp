/*
 * Produces a sprite render record in three stored layouts and reads such bytes back. Each public
 * writer wraps its data in a holder struct whose Transfer lists the fields of one layout.
 * WriteSpriteRecordForm runs that Transfer twice, once to build the type tree and once to write
 * the bytes, which keeps both in the same field order. Reading needs the tree along with the
 * bytes, because the tree describes how they are laid out.
 */
#include "Tools/SerializedFileWriter/SpriteRenderDataWriter.h"

#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Points at the three floats of a vertex instead of copying them, so the vertex must outlive
    // it.
    struct OldSpriteVector3
    {
        float* value;
        static const char* GetTypeString() { return "Vector3f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value[0], "x");
            transfer.Transfer(value[1], "y");
            transfer.Transfer(value[2], "z");
        }
    };

    struct OldSpriteVertexField
    {
        SpriteRenderDataOldVertex vertex = {};
        static const char* GetTypeString() { return "SpriteVertex"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            OldSpriteVector3 pos{vertex.pos};
            transfer.Transfer(pos, "pos");
            // The coordinates go through a local copy, so this Transfer serves building the tree
            // and writing; a value read through it would not reach the vertex.
            Vector2f uv(vertex.uv[0], vertex.uv[1]);
            Vector2fField field{uv};
            transfer.Transfer(field, "uv");
        }
    };

    // Fields that WriteSpriteRenderDataVersion1 does not fill go out with the defaults set here:
    // unset textures, a zero offset, an atlas offset of -1, -1 and a downscale of 1.
    struct OldSpriteRecordVersion1
    {
        PPtr<Texture2D> texture, alphaTexture;
        dynamic_array<SecondarySpriteTexture> secondaryTextures{kMemTempAlloc};
        dynamic_array<OldSpriteVertexField> vertices{kMemTempAlloc};
        dynamic_array<uint16_t> indices{kMemTempAlloc};
        Rectf textureRect;
        Vector2f offset = Vector2f(0, 0), atlas = Vector2f(-1, -1);
        uint32_t settingsRaw = 0;
        float downscale = 1.0f;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(texture, "texture");
            transfer.Transfer(alphaTexture, "alphaTexture");
            transfer.Transfer(secondaryTextures, "secondaryTextures");
            transfer.Transfer(vertices, "vertices");
            transfer.Transfer(indices, "indices");
            // Indices take two bytes each, so 3 of them fill 6 bytes and end off a four-byte
            // boundary; the padding has to come before the rectangle.
            transfer.Align();
            RectfField rect{textureRect};
            transfer.Transfer(rect, "textureRect");
            Vector2fField offsetField{offset};
            transfer.Transfer(offsetField, "textureRectOffset");
            Vector2fField atlasField{atlas};
            transfer.Transfer(atlasField, "atlasRectOffset");
            transfer.Transfer(settingsRaw, "settingsRaw");
            transfer.Transfer(downscale, "downscaleMultiplier");
        }
    };

    struct OldSpriteWeights
    {
        BoneWeights4 value = {};
        static const char* GetTypeString() { return "BoneWeights4"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
            static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
            // The four weights are stored first and the four bone indices after them, so merging
            // the two loops would change the layout.
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.weight[i], kWeights[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(value.boneIndex[i], kIndices[i]);
        }
    };

    struct OldSpriteRecordVersion2
    {
        SpriteRenderData& data;
        dynamic_array<OldSpriteWeights> skin{kMemTempAlloc};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            data.Transfer(transfer);
            // The skin comes after the whole current record, as a field of the same root.
            transfer.Transfer(skin, "m_SourceSkin");
        }
    };

    struct CurrentSpriteRecord
    {
        SpriteRenderData& data;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            data.Transfer(transfer);
        }
    };

    // The holder's Transfer must visit the same fields on both passes, since nothing here compares
    // the tree with the bytes. The root's type name is given explicitly, so holders used as roots
    // need no GetTypeString.
    template<class Holder>
    void WriteSpriteRecordForm(Holder& holder, TypeTree& tree, dynamic_array<uint8_t>& bytes)
    {
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", "SpriteRenderData", &holder, 0);
            holder.Transfer(builder);
            builder.EndTransfer();
        }
        bytes.clear();
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        holder.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
}

void WriteSpriteRenderDataVersion1(const std::vector<SpriteRenderDataOldVertex>& vertices,
    const std::vector<uint16_t>& indices, const Rectf& textureRect, uint32_t settingsRaw, TypeTree& tree,
    dynamic_array<uint8_t>& bytes)
{
    OldSpriteRecordVersion1 record;
    for (const SpriteRenderDataOldVertex& v : vertices)
        record.vertices.push_back(OldSpriteVertexField{v});
    for (uint16_t i : indices)
        record.indices.push_back(i);
    record.textureRect = textureRect;
    record.settingsRaw = settingsRaw;
    WriteSpriteRecordForm(record, tree, bytes);
}

void WriteSpriteRenderDataVersion2(SpriteRenderData& data, const std::vector<BoneWeights4>& skin, TypeTree& tree,
    dynamic_array<uint8_t>& bytes)
{
    OldSpriteRecordVersion2 record{data};
    for (const BoneWeights4& w : skin)
        record.skin.push_back(OldSpriteWeights{w});
    WriteSpriteRecordForm(record, tree, bytes);
    // The tree was built through the current record's Transfer, so its root is marked as version 2
    // afterwards. The root node exists only once WriteSpriteRecordForm has run, and the bytes are
    // not touched.
    tree.data->nodes[0].version = 2;
}

void WriteSpriteRenderDataCurrent(SpriteRenderData& data, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    CurrentSpriteRecord record{data};
    WriteSpriteRecordForm(record, tree, bytes);
}

void ReadSpriteRenderDataConverting(SpriteRenderData& data, const TypeTree& tree, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    MemoryCacheReader source(copy);
    SafeBinaryRead read;
    read.Setup(tree.Root(), 0, int64_t(size), 0, kMemTempAlloc);
    read.InitRead(source);
    // Name and type repeat those WriteSpriteRecordForm gives the root. Any result but 1 returns
    // before a field is read, leaving the record as it was.
    if (read.BeginTransfer("Base", "SpriteRenderData", nullptr, true) != 1)
        return;
    data.Transfer(read);
    read.EndTransfer();
}
