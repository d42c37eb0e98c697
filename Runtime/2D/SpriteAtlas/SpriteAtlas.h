// An asset that packs sprites into shared textures: per packed sprite, keyed by the sprite's
// render-data key, the data that redirects its drawing into the atlas page.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class Sprite;
class Texture2D;

// A sprite's render-data key: stored as "pair" of "GUID" and "SInt64".
struct SpriteRenderDataKey
{
    LudexGUID guid;
    int64_t id = 0;

    bool operator==(const SpriteRenderDataKey& o) const { return guid == o.guid && id == o.id; }
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The 128-bit SpookyHash (both seeds 0) of the 24 key bytes, its four words folded by exclusive-or.
struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier = 1.0f;
    // Bits 2 to 5: the packing rotation.
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SpriteAtlas : public NamedObject
{
    LUDEX_DECLARE_OBJECT(SpriteAtlas, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    typedef core::hash_map<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash> RenderDataMap;

    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    // The data stored under the sprite's render-data key, or null.
    const SpriteAtlasData* FindRenderData(const Sprite& sprite) const;
    // Whether the atlas holds data for the sprite; false for a null sprite.
    bool CanBindTo(const Sprite* sprite) const;

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    bool IsVariant() const { return m_IsVariant; }
    void SetIsVariant(bool variant) { m_IsVariant = variant; }
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    const dynamic_array<core::string>& GetPackedSpriteNames() const { return m_PackedSpriteNamesToIndex; }
    const RenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }
    // Adds a packed sprite and its data under its key; an existing key keeps its data.
    void AddPackedSprite(Sprite& sprite, const SpriteAtlasData& data);

private:
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<core::string> m_PackedSpriteNamesToIndex;
    RenderDataMap m_RenderDataMap;
    core::string m_Tag;
    bool m_IsVariant;
};
