/*
 * Builds, loads and binds sprites: a rectangle of a texture with a pivot, a mesh and a physics
 * shape. Initialize makes a sprite from a texture, while Transfer reads or writes a stored one and
 * AwakeFromLoad then binds it to its atlas. Binding replaces the texture data and marks the UVs
 * and buffers dirty, and PrepareRenderData brings them up to date before drawing. Renderers join a
 * sprite's linked list as users and are told when it changes or is destroyed. Sizes are kept in
 * pixels and divided by m_PixelsToUnits where units are needed.
 */
#include "Runtime/Graphics/Sprite.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

LUDEX_IMPLEMENT_CLASS(Sprite, NamedObject, 213, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Sprite)

namespace
{
    // A rect transform made on a sprite renderer's object takes the sprite's size and pivot (1x1
    // without a sprite).
    void SizeRectTransformToSprite(UI::RectTransform& rect)
    {
        GameObject* go = rect.GetGameObjectPtr();
        SpriteRenderer* renderer = go ? go->QueryComponent<SpriteRenderer>() : nullptr;
        // Without a sprite renderer on the same object the rect transform is left as it is.
        if (!renderer)
            return;
        const Sprite* sprite = renderer->GetSprite();
        if (!sprite)
        {
            rect.SetSizeDelta(Vector2f(1.0f, 1.0f));
            return;
        }
        const float ppu = sprite->GetPixelsToUnits();
        // A 64 x 32 pixel sprite at 100 pixels per unit gives a size of 0.64 x 0.32.
        const Vector2f size(sprite->GetRect().width / ppu, sprite->GetRect().height / ppu);
        rect.SetSizeDelta(size);
        if (size.x != 0.0f && size.y != 0.0f)
        {
            const AABB bounds = sprite->GetBounds();
            const Vector3f minimum = bounds.GetCenter() - bounds.GetExtent();
            // The bounds are measured from the pivot, so the distance to the lower edge over the
            // size is the normalised pivot. A minimum of -0.32 on a width of 0.64 gives 0.5. A
            // zero size skips this to avoid the division.
            rect.SetPivot(Vector2f(-minimum.x / size.x, -minimum.y / size.y));
        }
    }
    // The comma expression installs the callback during static initialisation. The bool exists
    // just to give that call a place to run.
    const bool s_NativeSizeCallbackSet = (UI::RectTransform::SetNativeSizeCallback(&SizeRectTransformToSprite), true);

    // The ids in use and given back, made on first use and freed by the shutdown pass.
    struct SpriteIDStore
    {
        explicit SpriteIDStore(MemLabelId) : freeIDs(kMemUtility) {}

        std::mutex mutex;
        // Starts at 1 because 0 stands for a sprite without an ID.
        uint32_t next = 1;
        dynamic_array<uint32_t> freeIDs;
    };
    RuntimeStatic<SpriteIDStore> s_SpriteIDs(kMemResource, 16, "Rendering", "SpriteIDGenerator");

    // Holds its own floats, unlike the wrappers below that refer to a member, because arrays of
    // these are filled and resized while a shape is transferred.
    struct SpriteVector2Value
    {
        float x = 0.0f, y = 0.0f;
        LUDEX_DECLARE_SERIALIZE(Vector2f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // A vector node, like m_Offset's: only the type-tree builder has a node to mark.
            if constexpr (requires { transfer.AddCurrentMetaFlags(0u); })
                transfer.AddCurrentMetaFlags(0x200000);
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    // Refers to the member it wraps, so a read writes straight into the sprite. The object must
    // not outlive that member.
    struct SpriteVector4Field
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

    struct SpriteVector3Field
    {
        Vector3f& value;
        LUDEX_DECLARE_SERIALIZE(Vector3f)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.x, "x");
            transfer.Transfer(value.y, "y");
            transfer.Transfer(value.z, "z");
        }
    };

    // The pointer must lead to four floats in x, y, z, w order.
    struct SpriteQuaternionField
    {
        float* value;
        LUDEX_DECLARE_SERIALIZE(Quaternionf)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value[0], "x");
            transfer.Transfer(value[1], "y");
            transfer.Transfer(value[2], "z");
            transfer.Transfer(value[3], "w");
        }
    };

    struct SpriteRenderDataKeyField
    {
        LudexGUID& guid;
        int64_t& id;
        LUDEX_DECLARE_SERIALIZE(pair)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            GUIDField first{guid};
            transfer.Transfer(first, "first");
            transfer.Transfer(id, "second");
        }
    };

    inline constexpr char kSpriteAtlasReferenceTypeName[] = "PPtr<SpriteAtlas>";
    typedef NamedObjectRef<kSpriteAtlasReferenceTypeName> SpriteAtlasRef;

    bool SpriteRectIsFinite(const Rectf& r)
    {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    }
}

// An ID given back last is reused first. With 1, 2 and 3 in use, releasing 2 makes the next two
// calls return 2 and then 4.
uint32_t SpriteIDGenerator::Acquire()
{
    SpriteIDStore& store = *s_SpriteIDs;
    std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.freeIDs.empty())
    {
        const uint32_t id = store.freeIDs.back();
        store.freeIDs.pop_back();
        return id;
    }
    return store.next++;
}

void SpriteIDGenerator::Release(uint32_t id)
{
    // After the shutdown pass there is nothing to give the id back to.
    if (id == 0 || !s_SpriteIDs.IsInitialized())
        return;
    SpriteIDStore& store = *s_SpriteIDs;
    std::lock_guard<std::mutex> lock(store.mutex);
    store.freeIDs.push_back(id);
}

RuntimeStaticBase& SpriteIDGenerator::GetStorage()
{
    return s_SpriteIDs;
}

// The order of these calls is the stored layout. The alignment follows the name because its length
// varies.
template<class TransferFunction>
void SpriteBone::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    SpriteVector3Field positionField{position};
    transfer.Transfer(positionField, "position", 0x200000);
    SpriteQuaternionField rotationField{rotation};
    transfer.Transfer(rotationField, "rotation", 0x200000);
    transfer.Transfer(length, "length");
    transfer.Transfer(parentId, "parentId");
}

// m_CurrentSprite is the sprite the user wants and m_ListOwner the one whose list holds it. The
// call brings the second in line with the first. With no current sprite it changes nothing, and
// leaving a list is left to DetachFromSprite.
void SpriteUser::AttachToSprite()
{
    if (m_CurrentSprite == nullptr || m_ListOwner == m_CurrentSprite)
        return;
    DetachFromSprite();
    m_CurrentSprite->AddUser(*this);
}

void SpriteUser::DetachFromSprite()
{
    if (m_ListOwner)
        m_ListOwner->RemoveUser(*this);
}

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Rect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_Border(0.0f, 0.0f, 0.0f, 0.0f)
    , m_RD(label)
    , m_PixelsToUnits(100.0f)
    , m_Extrude(0)
    , m_IsPolygon(false)
    , m_FirstUser(nullptr)
    , m_RenderDataKeyID(0)
    , m_AtlasTags(label)
    , m_SpriteAtlas(0)
    , m_PhysicsShape(label)
    , m_Bones(label)
    , m_SpriteID(0)
{
}

// RemoveUser moves m_FirstUser on, which is what ends the loop. Clearing the user's sprite pointer
// afterwards keeps it from pointing at freed memory.
Sprite::~Sprite()
{
    while (SpriteUser* user = m_FirstUser)
    {
        RemoveUser(*user);
        user->SetCurrentSprite(nullptr);
    }
}

// Links the user in at the head of the list. Its links can serve one list at a time, so it leaves
// another sprite's list first, and a user already here isn't added twice.
void Sprite::AddUser(SpriteUser& user)
{
    if (user.m_ListOwner == this)
        return;
    if (user.m_ListOwner)
        user.m_ListOwner->RemoveUser(user);
    user.m_ListOwner = this;
    user.m_Previous = nullptr;
    user.m_Next = m_FirstUser;
    if (m_FirstUser)
        m_FirstUser->m_Previous = &user;
    m_FirstUser = &user;
}

// Unlinks in constant time, and ignores a user that belongs to another sprite. The first user has
// no predecessor, so the list head moves on instead.
void Sprite::RemoveUser(SpriteUser& user)
{
    if (user.m_ListOwner != this)
        return;
    if (user.m_Previous)
        user.m_Previous->m_Next = user.m_Next;
    else
        m_FirstUser = user.m_Next;
    if (user.m_Next)
        user.m_Next->m_Previous = user.m_Previous;
    user.m_Previous = user.m_Next = nullptr;
    user.m_ListOwner = nullptr;
}

// No count is stored, so the cost grows with the length of the list.
size_t Sprite::GetUserCount() const
{
    size_t count = 0;
    for (const SpriteUser* u = m_FirstUser; u; u = u->m_Next)
        ++count;
    return count;
}

void Sprite::NotifyUsersChanged()
{
    // A user may leave the list while told: take the next one first.
    for (SpriteUser* u = m_FirstUser; u;)
    {
        SpriteUser* next = u->m_Next;
        u->OnSpriteChanged();
        u = next;
    }
}

void Sprite::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // With bit 4 set the atlas manager isn't searched, but an atlas the sprite already refers to
    // is still bound.
    BindToAtlas((awakeMode & 4) == 0);
    // Waking a second time keeps the ID the sprite has.
    if (m_SpriteID == 0)
        m_SpriteID = SpriteIDGenerator::Acquire();
}

// Takes the atlas from the stored reference or, if allowed and the sprite has tags, from the atlas
// manager. Without an atlas, or without an entry for this sprite in it, the sprite keeps its own
// texture data.
void Sprite::BindToAtlas(bool allowLookup)
{
    PPtr<Object> reference;
    reference.SetInstanceID(m_SpriteAtlas);
    Object* object = reference;
    // The ID could resolve to an object of another type, so the type is checked before the cast.
    SpriteAtlas* atlas = object && object->Is<SpriteAtlas>() ? static_cast<SpriteAtlas*>(object) : nullptr;
    if (allowLookup && atlas == nullptr && !m_AtlasTags.empty())
    {
        atlas = GetSpriteAtlasManager().FindAtlasForSprite(GetInstanceID());
        // Remembered so that the next bind resolves the atlas directly instead of searching.
        if (atlas)
            m_SpriteAtlas = atlas->GetInstanceID();
    }
    if (atlas == nullptr)
        return;
    const SpriteAtlasData* data = atlas->FindRenderData(*this);
    if (data == nullptr)
        return;
    m_RD.texture = data->texture;
    m_RD.alphaTexture = data->alphaTexture;
    m_RD.textureRect = data->textureRect;
    m_RD.textureRectOffset = data->textureRectOffset;
    m_RD.atlasRectOffset = data->atlasRectOffset;
    m_RD.uvTransform = data->uvTransform;
    m_RD.downscaleMultiplier = data->downscaleMultiplier;
    m_RD.settingsRaw = data->settingsRaw;
    // The mesh is still the old one, but its UVs must be recomputed for the new texture and then
    // uploaded. PrepareRenderData does both.
    m_RD.uvDirty = true;
    m_RD.buffersDirty = true;
}

void Sprite::OnAtlasRegistered(SpriteAtlas& atlas)
{
    // Stored first, so that BindToAtlas finds this atlas by reference. Users are told afterwards
    // and see the new texture data.
    m_SpriteAtlas = atlas.GetInstanceID();
    BindToAtlas(true);
    NotifyUsersChanged();
}

void Sprite::WillDestroy()
{
    // A user is unlinked before it is told, so its handler finds it in no list and the loop moves
    // on whatever the handler does.
    while (SpriteUser* user = m_FirstUser)
    {
        RemoveUser(*user);
        user->OnSpriteDestroyed();
    }
    m_RD.Release();
    SpriteIDGenerator::Release(m_SpriteID);
    // Zero marks the ID as given back, so that a repeated call can't put it in the free list
    // twice.
    m_SpriteID = 0;
    Super::WillDestroy();
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int meshType,
    const Vector4f& border, bool isPolygon, float pixelsToUnits, float detail,
    const dynamic_array<dynamic_array<Vector2f>>* customOutline,
    const dynamic_array<dynamic_array<Vector2f>>* customPhysicsShape, bool generateFallbackPhysicsShape,
    const dynamic_array<SecondarySpriteTexture>* secondaryTextures)
{
    const bool hasCustomOutline = customOutline && !customOutline->empty();
    // A tight mesh needs a custom outline or a rectangle of at least 32 pixels both ways. A 31 x
    // 64 sprite without an outline gets a quad.
    const bool tight = meshType == kSpriteMeshTypeTight &&
        (hasCustomOutline || (rect.width >= 32.0f && rect.height >= 32.0f));
    m_Rect = rect;
    m_Pivot = pivot;
    // The pivot's distance from the centre of the rectangle, in pixels. A width of 64 with pivot 0
    // gives -32, and 0.5 gives 0.
    m_Offset = Vector2f((rect.x + rect.width * pivot.x) - (rect.x + rect.width * 0.5f),
        (rect.y + rect.height * pivot.y) - (rect.y + rect.height * 0.5f));
    // A value of zero or less, or NaN, leaves the previous one in place, so later divisions keep a
    // usable number.
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = PPtr<Texture2D>(texture);

    const bool readable = texture && texture->IsReadable() && texture->GetSharedTextureData() != nullptr &&
        !texture->GetSharedTextureData()->m_Data.empty();
    // A polygon sprite takes this path whatever its mesh type and even when its texture can't be
    // read.
    if ((readable && tight) || isPolygon)
    {
        Rectf traced(0.0f, 0.0f, rect.width, rect.height);
        m_RD.GenerateTightMesh(rect, m_Offset, extrude, traced, isPolygon, customOutline, m_PixelsToUnits, detail);
        // The traced rectangle is relative to the sprite, so the sprite's corner is added. For a
        // sprite at (100, 50), a trace starting at (4, 6) becomes (104, 56), and textureRectOffset
        // below is (4, 6) again.
        m_RD.textureRect = Rectf(traced.x + rect.x, traced.y + rect.y, traced.width, traced.height);
        m_RD.settingsRaw |= SpriteRenderData::kSettingsTightMesh;
    }
    else
    {
        m_RD.GenerateQuad(rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = m_Rect;
        // On this path the flag follows the low bit of meshType, not the mesh that was built.
        m_RD.settingsRaw = (m_RD.settingsRaw & ~SpriteRenderData::kSettingsTightMesh) |
            ((uint32_t(meshType) & 1u) ? uint32_t(SpriteRenderData::kSettingsTightMesh) : 0u);
    }
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    if (secondaryTextures)
        m_RD.secondaryTextures = *secondaryTextures;

    if (customPhysicsShape && !customPhysicsShape->empty() && m_PixelsToUnits > 0.0f)
    {
        // Incoming points are pixels from the centre of the rectangle and are stored in units from
        // the pivot. With offset -32 and 100 pixels per unit, x = 32 becomes 0.64.
        m_PhysicsShape.resize_initialized(customPhysicsShape->size());
        for (size_t o = 0; o < customPhysicsShape->size(); ++o)
        {
            const dynamic_array<Vector2f>& source = (*customPhysicsShape)[o];
            dynamic_array<Vector2f>& out = m_PhysicsShape[o];
            out.clear();
            for (const Vector2f& p : source)
                out.push_back(Vector2f((p.x - m_Offset.x) / m_PixelsToUnits, (p.y - m_Offset.y) / m_PixelsToUnits));
        }
    }
    else if (generateFallbackPhysicsShape)
    {
        // An unreadable texture on a non-polygon sprite therefore ends with an empty shape.
        // Without a custom shape or the fallback, the earlier shape stays.
        m_PhysicsShape.clear();
        if (readable || isPolygon)
            GeneratePhysicsShape(200, true, m_PhysicsShape, 0, 0.25f);
    }
    // Last, because the mesh and the settings above have just been replaced.
    m_RD.InvalidateBuffers();
}

// A polygon sprite takes its outline from its mesh, so the mesh must already be built. Other
// sprites have theirs traced from the texture's alpha.
void Sprite::GeneratePhysicsShape(int alphaTolerance, bool holeDetection,
    dynamic_array<dynamic_array<Vector2f>>& outlines, int extrude, float detail)
{
    if (m_IsPolygon)
    {
        outlines.resize_initialized(1);
        const SharedMeshData* mesh = m_RD.GetSharedMesh();
        // The indices are read as 16-bit values below, so a mesh of another index format gives one
        // empty outline, as does a missing mesh or one without positions.
        if (mesh == nullptr || mesh->indexFormat != kIndexFormat16 || !mesh->vertexData.HasChannel(kVertexPosition))
        {
            outlines[0].clear();
            return;
        }
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        SpriteUtility::OutlineFromMesh(reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data()),
            mesh->GetIndexCount(), positions.data, positions.stride, mesh->vertexData.GetVertexCount(), outlines[0]);
        return;
    }
    // A negative extrude asks for the sprite's own value.
    const uint32_t useExtrude = extrude < 0 ? m_Extrude : uint32_t(extrude);
    outlines.clear();
    SpriteUtility::GenerateOutline(m_RD.texture, m_Rect, m_Offset, alphaTolerance, holeDetection, useExtrude, 1, true,
        m_PixelsToUnits, detail, &outlines, nullptr, nullptr, nullptr);
    // With zero pixels per unit the outlines stay in pixels, which avoids dividing by zero.
    if (m_PixelsToUnits == 0.0f)
        return;
    for (dynamic_array<Vector2f>& outline : outlines)
        for (Vector2f& p : outline)
            p = Vector2f(p.x / m_PixelsToUnits, p.y / m_PixelsToUnits);
}

// Gives the box around the pivot in units. A 64 pixel wide sprite with pivot 0.25 at 100 pixels
// per unit has hx 0.32 and c.x -0.16, so it runs from -0.16 to 0.48.
AABB Sprite::GetBounds(bool flipX, bool flipY, bool pivotCentred) const
{
    const float ppu = m_PixelsToUnits != 0.0f ? m_PixelsToUnits : 1.0f;
    Vector2f f(0.5f, 0.5f);
    Vector2f c(m_Offset.x / ppu, m_Offset.y / ppu);
    if (pivotCentred)
    {
        // The box is centred on the pivot and reaches as far as the more distant edge on both
        // sides. Pivot 0.25 gives a factor of 0.75, so the same sprite runs from -0.48 to 0.48.
        f = Vector2f(std::fabs(m_Pivot.x - 0.5f) + 0.5f, std::fabs(m_Pivot.y - 0.5f) + 0.5f);
        c = Vector2f(0.0f, 0.0f);
    }
    const float hx = m_Rect.width / ppu * f.x;
    const float hy = m_Rect.height / ppu * f.y;
    float minX = -hx - c.x, maxX = hx - c.x;
    float minY = -hy - c.y, maxY = hy - c.y;
    if (flipX)
    {
        // Mirroring negates both ends and swaps them, so the minimum stays the smaller: -0.16 to
        // 0.48 becomes -0.48 to 0.16.
        const float t = minX;
        minX = -maxX;
        maxX = -t;
    }
    if (flipY)
    {
        const float t = minY;
        minY = -maxY;
        maxY = -t;
    }
    // The sprite is flat, and the 0.1 on either side gives the box some depth.
    const Vector3f minimum(minX, minY, -0.1f), maximum(maxX, maxY, 0.1f);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// The space between the sprite's rectangle and its texture rectangle, as left, bottom, right, top.
// A 64 pixel sprite whose texture rectangle is 40 wide at offset 4 has 4 on the left and 20 on the
// right.
Vector4f Sprite::GetPadding() const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - t.width - o.x, m_Rect.height - t.height - o.y);
}

Vector4f Sprite::GetOuterUVs() const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Vector2f texel = texture->GetTexelSize();
    // Turns pixels into texture coordinates. With a texel of 1/256 and no downscale, a rectangle
    // from 64 to 96 gives 0.25 to 0.375.
    const float sx = texel.x * m_RD.downscaleMultiplier, sy = texel.y * m_RD.downscaleMultiplier;
    const Rectf& t = m_RD.textureRect;
    return Vector4f(sx * t.x, sy * t.y, sx * (t.x + t.width), sy * (t.y + t.height));
}

Vector4f Sprite::GetInnerUVs() const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Vector2f texel = texture->GetTexelSize();
    const float sx = texel.x * m_RD.downscaleMultiplier, sy = texel.y * m_RD.downscaleMultiplier;
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // The border is measured from the full rectangle, while t starts after the trimmed part, so
    // the offset is taken off again. With t.x 100, offset 4, width 64 and borders of 10, the inner
    // part runs from 106 to 150.
    return Vector4f(sx * (t.x + m_Border.x - o.x), sy * (t.y + m_Border.y - o.y),
        sx * (t.x + m_Rect.width - o.x - m_Border.z), sy * (t.y + m_Rect.height - o.y - m_Border.w));
}

// Returns false when there is nothing to draw with: no texture, and no setting that keeps the
// sprite without one.
bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.texture.IsNull() && !(m_RD.settingsRaw & SpriteRenderData::kSettingsKeepWithoutTexture))
        return false;
    // The UVs come before the upload, so that the buffers are filled with the new ones. With
    // upload false the buffers stay dirty for a later call.
    if (m_RD.uvDirty)
        m_RD.GenerateUVs(false, m_Pivot, m_Rect);
    if (upload && m_RD.buffersDirty)
        m_RD.UpdateGPUBuffers();
    return true;
}

void Sprite::MarkAllSpritesDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Sprite>(), sprites);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->MarkRenderDataDirty();
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    // A remap visits the references alone: the atlas, then the render data's textures. The atlas is
    // visited too, so that unused-asset collection keeps a used sprite's atlas loaded.
    if (transfer.IsRemapPPtrTransfer())
    {
        SpriteAtlasRef atlas;
        atlas.instanceID = m_SpriteAtlas;
        transfer.Transfer(atlas, "m_SpriteAtlas");
        // The transfer works on a wrapper, so an ID that it changed has to be copied back into the
        // member.
        m_SpriteAtlas = atlas.instanceID;
        transfer.Transfer(m_RD, "m_RD");
        return;
    }
    // From here on the order of calls is the stored layout, and the alignments are part of it.
    // Moving one would misread existing data.
    Super::Transfer(transfer);
    RectfField rectField{m_Rect};
    transfer.Transfer(rectField, "m_Rect");
    Vector2fField offsetField{m_Offset};
    transfer.Transfer(offsetField, "m_Offset", 0x200000);
    SpriteVector4Field borderField{m_Border};
    transfer.Transfer(borderField, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    Vector2fField pivotField{m_Pivot};
    transfer.Transfer(pivotField, "m_Pivot", 0x200000);
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    SpriteRenderDataKeyField keyField{m_RenderDataKeyGUID, m_RenderDataKeyID};
    transfer.Transfer(keyField, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    SpriteAtlasRef atlas;
    atlas.instanceID = m_SpriteAtlas;
    transfer.Transfer(atlas, "m_SpriteAtlas");
    m_SpriteAtlas = atlas.instanceID;
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();

    // Filled before a read too: a file without the field keeps the shape the sprite has.
    dynamic_array<dynamic_array<SpriteVector2Value>> shape(kMemTempAlloc);
    shape.resize_initialized(m_PhysicsShape.size());
    for (size_t o = 0; o < m_PhysicsShape.size(); ++o)
        for (const Vector2f& p : m_PhysicsShape[o])
            shape[o].push_back(SpriteVector2Value{p.x, p.y});
    transfer.Transfer(shape, "m_PhysicsShape");
    transfer.Align();
    transfer.Transfer(m_Bones, "m_Bones");

    if constexpr (TransferFunction::kIsReading)
    {
        m_PhysicsShape.resize_initialized(shape.size());
        for (size_t o = 0; o < shape.size(); ++o)
        {
            // Entries that existed before the resize may still hold points, which would otherwise
            // stay in front of the ones just read.
            m_PhysicsShape[o].clear();
            for (const SpriteVector2Value& p : shape[o])
                m_PhysicsShape[o].push_back(Vector2f(p.x, p.y));
        }
        // A rectangle that is not finite, negative in size, or a pixels-per-unit of zero cannot be drawn.
        if (!SpriteRectIsFinite(m_Rect) || m_Rect.width < 0.0f || m_Rect.height < 0.0f ||
            !std::isfinite(m_PixelsToUnits) || m_PixelsToUnits <= 0.0f || m_RD.meshRefused)
        {
            // Logged before the repair below, so the message shows the values as they were read.
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Sprite data is inconsistent: rect (%g, %g, %g, %g), %g pixels per unit%s; the sprite has no mesh",
                double(m_Rect.x), double(m_Rect.y), double(m_Rect.width), double(m_Rect.height),
                double(m_PixelsToUnits), m_RD.meshRefused ? ", render mesh out of range" : "");
            // The mesh is dropped, then bad values are replaced so that later code can divide by
            // the pixels per unit and measure the rectangle. 100 is also the constructor's
            // default, and the empty rectangle gives zero size.
            m_RD.Release();
            if (!std::isfinite(m_PixelsToUnits) || m_PixelsToUnits <= 0.0f)
                m_PixelsToUnits = 100.0f;
            if (!SpriteRectIsFinite(m_Rect) || m_Rect.width < 0.0f || m_Rect.height < 0.0f)
                m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
        // When a sprite is copied onto this one, buffers made for its earlier values no longer
        // match the mesh.
        if (transfer.GetFlags() == TransferInstructionFlags::CopyingObject)
            m_RD.InvalidateBuffers();
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Sprite)
