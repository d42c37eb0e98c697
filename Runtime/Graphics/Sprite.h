// The 2D image asset: a rectangle of a texture with a pivot, a pixels-per-unit scale, nine-slice
// borders, a render mesh and a physics outline. Consumers register as sprite users and are told when
// the sprite changes or goes away.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class RuntimeStaticBase;
class Sprite;
class SpriteAtlas;
class Texture2D;

// Consumers of a sprite; the sprite keeps them in an intrusive list.
class SpriteUser
{
public:
    SpriteUser() = default;
    SpriteUser(const SpriteUser&) = delete;
    SpriteUser& operator=(const SpriteUser&) = delete;

    virtual void OnSpriteDestroyed() = 0;
    virtual void OnSpriteChanged() = 0;
    virtual ~SpriteUser() { DetachFromSprite(); }
    virtual void UpdateSpriteBinding(bool updateBounds) = 0;

    Sprite* GetCurrentSprite() const { return m_CurrentSprite; }
    void SetCurrentSprite(Sprite* sprite) { m_CurrentSprite = sprite; }
    // Joins the users of the current sprite, leaving any other list first.
    void AttachToSprite();
    void DetachFromSprite();
    bool IsAttached() const { return m_ListOwner != nullptr; }

private:
    friend class Sprite;
    Sprite* m_CurrentSprite = nullptr;
    Sprite* m_ListOwner = nullptr;
    SpriteUser* m_Previous = nullptr;
    SpriteUser* m_Next = nullptr;
};

struct SpriteBone
{
    core::string name;
    Vector3f position;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float length = 0.0f;
    int32_t parentId = -1;

    static const char* GetTypeString() { return "SpriteBone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Sprite ids: from 1, a released id is handed out again before new ones (most recent first).
namespace SpriteIDGenerator
{
    uint32_t Acquire();
    void Release(uint32_t id);
    // The runtime static holding the ids ("Rendering", "SpriteIDGenerator").
    RuntimeStaticBase& GetStorage();
}

class Sprite : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Sprite, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum MeshType
    {
        kSpriteMeshTypeFullRect = 0,
        kSpriteMeshTypeTight = 1,
    };

    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    // texture may be null (a quad without UVs). pixelsToUnits at or below 0 keeps the current value.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int meshType,
        const Vector4f& border, bool isPolygon, float pixelsToUnits, float detail,
        const dynamic_array<dynamic_array<Vector2f>>* customOutline,
        const dynamic_array<dynamic_array<Vector2f>>* customPhysicsShape, bool generateFallbackPhysicsShape,
        const dynamic_array<SecondarySpriteTexture>* secondaryTextures);
    // A full-rectangle sprite without a texture.
    void Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        Initialize(nullptr, rect, pivot, 0, kSpriteMeshTypeFullRect, Vector4f(), false, pixelsToUnits, -1.0f, nullptr,
            nullptr, false, nullptr);
    }
    void GeneratePhysicsShape(int alphaTolerance, bool holeDetection, dynamic_array<dynamic_array<Vector2f>>& outlines,
        int extrude, float detail);

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    // Left, bottom, right, top borders of a sliced sprite, in pixels.
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    uint32_t GetSpriteID() const { return m_SpriteID; }
    const dynamic_array<dynamic_array<Vector2f>>& GetPhysicsShape() const { return m_PhysicsShape; }
    const dynamic_array<SpriteBone>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<SpriteBone>& bones) { m_Bones = bones; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    void SetAtlasTags(const dynamic_array<core::string>& tags) { m_AtlasTags = tags; }
    int32_t GetSpriteAtlasID() const { return m_SpriteAtlas; }
    // With lookup allowed, a sprite with tags and no live atlas asks the atlas manager for one;
    // then the atlas's data for this sprite, if any, replaces the render data's texture fields.
    void BindToAtlas(bool allowLookup);
    // Called by the atlas manager when an atlas of one of the sprite's tags arrives.
    void OnAtlasRegistered(SpriteAtlas& atlas);

    // Centre and extents in local units; pivotCentred gives a box round the pivot that holds the
    // sprite under any flip.
    AABB GetBounds(bool flipX = false, bool flipY = false, bool pivotCentred = false) const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    void GetRenderDataKey(LudexGUID& guid, int64_t& id) const
    {
        guid = m_RenderDataKeyGUID;
        id = m_RenderDataKeyID;
    }
    void SetRenderDataKey(const LudexGUID& guid, int64_t id)
    {
        m_RenderDataKeyGUID = guid;
        m_RenderDataKeyID = id;
    }
    // Brings UVs (and, with upload, GPU buffers) up to date; false without a texture unless the
    // settings keep such sprites.
    bool PrepareRenderData(bool upload);
    bool IsRenderDataCurrent() const { return !m_RD.uvDirty && !m_RD.buffersDirty; }
    void MarkRenderDataDirty() { m_RD.InvalidateBuffers(); }
    // After the textures were reloaded: UVs depend on their current sizes.
    static void MarkAllSpritesDirty();

    void AddUser(SpriteUser& user);
    void RemoveUser(SpriteUser& user);
    size_t GetUserCount() const;

private:
    void NotifyUsersChanged();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    bool m_IsPolygon;
    SpriteUser* m_FirstUser;
    LudexGUID m_RenderDataKeyGUID;
    int64_t m_RenderDataKeyID;
    dynamic_array<core::string> m_AtlasTags;
    int32_t m_SpriteAtlas;
    dynamic_array<dynamic_array<Vector2f>> m_PhysicsShape;
    dynamic_array<SpriteBone> m_Bones;
    uint32_t m_SpriteID;
};
