/*
 * Stores and looks up the atlas data of packed sprites, and defines how an atlas is serialized.
 * Sprites are matched by render-data key, which is built in one place for both adding and finding.
 * The Transfer functions nest: the atlas transfers its map, the map its pairs, and each pair a key
 * and a data record. The order of the calls is the order of the fields in the streamed form, so
 * moving one changes the format.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/SpookyV2.h"

LUDEX_IMPLEMENT_CLASS(SpriteAtlas, NamedObject, 687078895, "U2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)

namespace
{
    // Gives a Vector4f named x, y, z and w fields. It holds a reference, so reading through the
    // wrapper fills the wrapped vector directly.
    struct SpriteAtlasVector4Field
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

    SpriteRenderDataKey SpriteAtlasKeyOf(const Sprite& sprite)
    {
        SpriteRenderDataKey key;
        sprite.GetRenderDataKey(key.guid, key.id);
        return key;
    }
}

// The map is stored as "map" of "pair" elements like the standard maps.
template<>
struct SerializeTraits<SpriteAtlas::RenderDataMap>
{
    static const char* GetTypeString() { return "map"; }
    // An empty map still stores its 32-bit count, hence four bytes.
    static constexpr size_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(SpriteAtlas::RenderDataMap& data, TransferFunction& transfer)
    {
        // The branch must be chosen at compile time, because ReadStreamed accepts no other
        // transfer type.
        if constexpr (std::is_same_v<TransferFunction, StreamedReadTransfer>)
            ReadStreamed(data, transfer);
        else
            transfer.TransferSTLStyleMap(data);
    }

    // A negative stored count reads as an empty map and the fields after it are still read; a count
    // whose elements cannot fit in the bytes left is corrupt, as for any other container.
    static void ReadStreamed(SpriteAtlas::RenderDataMap& data, StreamedReadTransfer& transfer)
    {
        typedef std::pair<SpriteRenderDataKey, SpriteAtlasData> Pair;
        CachedReader& reader = transfer.GetCachedReader();
        int32_t count = 0;
        reader.Read(count);
        // Cleared before the count is examined, so a zero, negative or corrupt count leaves no old
        // entries behind.
        data.clear();
        if (count <= 0)
            return;
        // The product is formed in 64 bits, so a huge count cannot wrap round to a small size and
        // pass the test. Checking first also avoids looping over elements that are not there.
        if (uint64_t(count) * SerializeTraits<Pair>::kMinimumStoredSize > uint64_t(reader.GetRemaining()))
        {
            reader.ReportOutOfBounds();
            return;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            // A fresh pair for each element, so nothing carries over from the one before.
            Pair p{};
            transfer.Transfer(p, "data");
            data.insert(std::move(p));
        }
    }
};

template<class TransferFunction>
void SpriteRenderDataKey::Transfer(TransferFunction& transfer)
{
    // The names first and second match the "pair" type string, so the key has the layout of a
    // standard pair.
    GUIDField first{guid};
    transfer.Transfer(first, "first");
    transfer.Transfer(id, "second");
}

template<class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // The rectangle and vectors go through named wrappers that refer to the members, so the same
    // lines serve reading and writing.
    RectfField rect{textureRect};
    transfer.Transfer(rect, "textureRect");
    Vector2fField rectOffset{textureRectOffset};
    transfer.Transfer(rectOffset, "textureRectOffset");
    Vector2fField atlasOffset{atlasRectOffset};
    transfer.Transfer(atlasOffset, "atlasRectOffset");
    SpriteAtlasVector4Field uv{uvTransform};
    transfer.Transfer(uv, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}

uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    // The fields are copied into a packed buffer so that padding in the key struct cannot reach
    // the hash; two equal keys must hash alike. Bytes 0 to 15 are the GUID, 16 to 23 the id.
    uint8_t bytes[24];
    std::memcpy(bytes, key.guid.data, 16);
    std::memcpy(bytes + 16, &key.id, 8);
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(bytes, sizeof(bytes), &h1, &h2);
    return uint32_t(h1) ^ uint32_t(h1 >> 32) ^ uint32_t(h2) ^ uint32_t(h2 >> 32);
}

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_PackedSprites(label)
    , m_PackedSpriteNamesToIndex(label)
    , m_RenderDataMap(label)
    , m_IsVariant(false)
{
}

SpriteAtlas::~SpriteAtlas() {}

// The result points into the map and belongs to the atlas; it should not be kept across a change
// to the map.
const SpriteAtlasData* SpriteAtlas::FindRenderData(const Sprite& sprite) const
{
    const auto it = m_RenderDataMap.find(SpriteAtlasKeyOf(sprite));
    return it != m_RenderDataMap.end() ? &it->second : nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const
{
    return sprite != nullptr && FindRenderData(*sprite) != nullptr;
}

// Sprites and names are parallel arrays: entry i of one belongs to entry i of the other. Adding a
// sprite twice lengthens both arrays again, while the map keeps the first data, so the map can be
// smaller than the arrays.
void SpriteAtlas::AddPackedSprite(Sprite& sprite, const SpriteAtlasData& data)
{
    m_PackedSprites.push_back(PPtr<Sprite>(&sprite));
    m_PackedSpriteNamesToIndex.push_back(core::string(sprite.GetName()));
    m_RenderDataMap.emplace(SpriteAtlasKeyOf(sprite), data);
}

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackedSprites, "m_PackedSprites");
    transfer.Align();
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
    transfer.Align();
    transfer.Transfer(m_RenderDataMap, "m_RenderDataMap");
    // A remapping pass is concerned with object references. The sprite list and the map, whose
    // records refer to textures, come before this point; the tag and the flag hold none.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Align();
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    // The flag is a single byte, so the stream is padded again after it.
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(SpriteAtlas)
