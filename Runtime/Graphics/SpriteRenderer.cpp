/*
 * Keeps a renderer's drawing state in step with its sprite and adds the renderer to the render
 * queue. m_Sprite is the stored reference, and UpdateSpriteBinding makes it the current sprite,
 * which drawing uses. Setters store a field and mark the node inputs; where sliced or tiled
 * geometry depends on the field, RefreshRenderData marks that mesh stale. PrepareForDraw rebuilds
 * and uploads it later, and SelectRenderData chooses between it and the sprite's own mesh. The
 * mask stencil states and a mutex-guarded list of sliced data are shared by the renderers.
 */
#include "Runtime/Graphics/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Runtime/2D/SpriteTiling/SpriteTiling.h"
#include "Runtime/2D/SpriteTiling/SpriteTilingProperty.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

LUDEX_IMPLEMENT_CLASS_FULL(SpriteRenderer, Renderer, 212, "", &ProduceObjectOfType<SpriteRenderer>, false, false,
    &SpriteRenderer::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

namespace
{
    const uint32_t kTransformTypeNegativeScale = 1u << 2;

    // The mask stencil states and the device they were made on.
    const DeviceStencilState* s_MaskStencilStates[3] = {};
    // Compared with the current device in GetSpriteMaskStencilState, so that states made on a
    // replaced device are made anew.
    GfxDevice* s_MaskStencilDevice = nullptr;

    // Every sprite renderer's sliced and tiled render data; renderers are made on loading threads too.
    std::mutex s_NineSliceDataMutex;
    // Callers hold s_NineSliceDataMutex while they use the returned list. As a local static, the
    // list is built on first use and does not depend on the order in which globals are
    // initialised.
    dynamic_array<SpriteRenderData*>& NineSliceRenderDatas()
    {
        static dynamic_array<SpriteRenderData*> datas(kMemRenderer);
        return datas;
    }

    // Like the generic job, but always from the renderer's own transform (a stored static batch
    // info is not followed), and a mirrored sprite is not marked as mirrored.
    void UpdateSpriteTransformsJob(RendererUpdateJobData* data, uint32_t, const TransformAccess* transforms,
        const uint64_t*, uint32_t count)
    {
        RendererUpdateUtility::UpdateRendererTransforms(*data, transforms, count, kRendererSprite,
            ~kTransformTypeNegativeScale, nullptr, true);
    }

    // The sRGB curve up to 1 and a plain 2.2 power above it, for colours brighter than white: 0.5
    // gives about 0.214 and 2 gives about 4.59. Exactly 1 is returned as it is, so white picks up
    // no rounding from pow. Negative values take the linear branch, which keeps pow from producing
    // NaN.
    float SpriteGammaToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }

    bool SpriteBoundsAreFinite(const AABB& b)
    {
        return std::isfinite(b.m_Center.x) && std::isfinite(b.m_Center.y) && std::isfinite(b.m_Center.z) &&
            std::isfinite(b.m_Extent.x) && std::isfinite(b.m_Extent.y) && std::isfinite(b.m_Extent.z);
    }
}

// Interaction 0, like any value other than 1 and 2, leaves the stencil test disabled.
GfxStencilState GetSpriteMaskStencilDescription(int32_t interaction)
{
    GfxStencilState state{};
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    if (interaction == 1 || interaction == 2)
    {
        // Less or equal inside masks, greater outside; the masks' stencil is only read.
        const uint8_t comparison = interaction == 1 ? 4 : 5;
        state.stencilEnable = 1;
        state.writeMask = 0;
        state.stencilFuncFront = state.stencilFuncBack = comparison;
    }
    return state;
}

// Fills the three states together and records their device. Without a real device the states and
// the device are null, so GetSpriteMaskStencilState tries again once there is one.
void CreateSpriteMaskStencilStates()
{
    const bool installed = !IsNullGfxDevice();
    s_MaskStencilDevice = installed ? &GetGfxDevice() : nullptr;
    for (int32_t i = 0; i < 3; ++i)
        s_MaskStencilStates[i] = installed
            ? GetGfxDevice().CreateStencilState(GetSpriteMaskStencilDescription(i))
            : nullptr;
}

// Runs when the graphics device is about to go. It forgets the state pointers, so the next request
// makes new ones, and marks the registered sliced data stale, because its GPU buffers belong to
// that device too.
void ReleaseSpriteMaskStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskStencilStates)
        state = nullptr;
    s_MaskStencilDevice = nullptr;
    std::lock_guard<std::mutex> lock(s_NineSliceDataMutex);
    for (SpriteRenderData* data : NineSliceRenderDatas())
        data->buffersDirty = data->uvDirty = true;
}

// Creates the states on demand. An interaction outside 0 to 2 is treated as 0, which also keeps
// the array index in range.
const DeviceStencilState* GetSpriteMaskStencilState(int32_t interaction)
{
    if (interaction < 0 || interaction > 2)
        interaction = 0;
    if (IsNullGfxDevice())
        return nullptr;
    if (&GetGfxDevice() != s_MaskStencilDevice || s_MaskStencilStates[interaction] == nullptr)
        CreateSpriteMaskStencilStates();
    return s_MaskStencilStates[interaction];
}

// In linear colour space the colour is converted as floats, before it is cut to 8 bits: a channel
// of 0.5 becomes about 0.214, or about 55 of 255. Alpha is coverage, not light, and is passed
// through.
ColorRGBA32 GetSpriteVertexColor(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kColorSpaceLinear)
        return color.ToColorRGBA32();
    return ColorRGBAf(SpriteGammaToLinear(color.r), SpriteGammaToLinear(color.g), SpriteGammaToLinear(color.b), color.a)
        .ToColorRGBA32();
}

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
    , m_Color(1.0f, 1.0f, 1.0f, 1.0f)
    , m_FlipX(false)
    , m_FlipY(false)
    , m_MaskInteraction(0)
    , m_SpriteSortPoint(0)
    , m_Size(1.0f, 1.0f)
    , m_DrawMode(kDrawModeSimple)
    , m_AdaptiveModeThreshold(0.5f)
    , m_SpriteTileMode(0)
    , m_PreviousDrawMode(kDrawModeSimple)
    , m_WasSpriteAssigned(false)
    , m_TilingDirty(false)
    , m_PropertySheet(nullptr)
    , m_OwnCustomProperties(nullptr)
    , m_OwnCustomPropertiesHash(0)
    , m_OwnCustomPropertiesCount(0)
    , m_NineSliceRenderData(label)
{
    // Sprites neither cast nor receive shadows until told to.
    m_RendererFlags &= ~(uint32_t(kShadowCastingMask) | uint32_t(kReceiveShadowsBit));
    // Each renderer registers its own data once, here (a refresh empties it in place).
    RegisterNineSliceRenderData(m_NineSliceRenderData);
}

// The data must leave the shared list here, before the member is destroyed. Otherwise
// ReleaseSpriteMaskStencilStates would write its flags through a dangling pointer.
SpriteRenderer::~SpriteRenderer()
{
    AcquireSpritePropertySheet(m_PropertySheet, nullptr, nullptr, nullptr, 0.0f);
    UnregisterNineSliceRenderData(m_NineSliceRenderData);
}

// The list holds the address of a member, so the data must stay in place until it is unregistered.
// The lock's scope ends before the warning, so logging runs without the mutex.
void SpriteRenderer::RegisterNineSliceRenderData(SpriteRenderData& data)
{
    {
        std::lock_guard<std::mutex> lock(s_NineSliceDataMutex);
        dynamic_array<SpriteRenderData*>& datas = NineSliceRenderDatas();
        if (std::find(datas.begin(), datas.end(), &data) == datas.end())
        {
            datas.push_back(&data);
            return;
        }
    }
    LUDEX_LOG_WARNING("Attempt to insert 9Slice RenderData twice");
}

// The last entry fills the gap, which avoids shifting the rest. The order changes, but the list is
// only searched and walked as a set. Data that is not listed is ignored.
void SpriteRenderer::UnregisterNineSliceRenderData(SpriteRenderData& data)
{
    std::lock_guard<std::mutex> lock(s_NineSliceDataMutex);
    dynamic_array<SpriteRenderData*>& datas = NineSliceRenderDatas();
    for (size_t i = 0; i < datas.size(); ++i)
        if (datas[i] == &data)
        {
            datas[i] = datas.back();
            datas.pop_back();
            break;
        }
}

void SpriteRenderer::InitializeClass()
{
    GetRendererUpdateManager().RegisterRendererType(kRendererSprite, 0, &UpdateSpriteTransformsJob,
        &RendererUpdateUtility::PrepareAll, &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
    GlobalCallbacks::Get().willDestroyGfxDevice.Register(&ReleaseSpriteMaskStencilStates);
    RegisterSpriteRendererCallbacks();
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
    // Set directly and not through SetDrawMode, which would rescale the transform to keep the old
    // size.
    m_DrawMode = kDrawModeSimple;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = 0;
    // A new sprite renderer draws with the default sprite material (a render pipeline's 2D one first).
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        SetMaterial(settings->GetDefaultSpriteMaterial(false), 0);
    // The mode is already simple at this point, so the call returns after marking the node inputs.
    SetDrawMode(kDrawModeSimple);
    if (Sprite* sprite = m_Sprite)
        m_Size = Vector2f(sprite->GetRect().width / sprite->GetPixelsToUnits(),
            sprite->GetRect().height / sprite->GetPixelsToUnits());
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_FlipX = false;
    m_FlipY = false;
    m_MaskInteraction = 0;
    m_SpriteSortPoint = 0;
}

// A sprite draws with one material; AddSpriteRenderNode refuses a renderer that has two or more.
void SpriteRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    SetMaterialCount(1);
}

void SpriteRenderer::AwakeFromLoad(int32_t awakeMode)
{
    // Copied first, because no member may be read once the call below has let a script destroy
    // this object.
    const int32_t self = GetInstanceID();
    Super::AwakeFromLoad(awakeMode);
    // Leaving the scene tells scripts, which may destroy the renderer.
    if (!StillExists(self))
        return;
    UpdateMaterialProperties(false);
    // The binding comes before the size and mode handling below, which works on the current
    // sprite, not on m_Sprite.
    UpdateSpriteBinding(true);
    // With any of the three low bits set, the loaded mode is adopted as it stands. Otherwise the
    // fields may have been edited from outside the setters, so the branch below repeats what
    // SetSprite and SetDrawMode would have done.
    if (awakeMode & 7)
        m_PreviousDrawMode = m_DrawMode;
    else
    {
        Sprite* sprite = GetCurrentSprite();
        // m_WasSpriteAssigned still has its earlier value here; RefreshRenderData sets it at the
        // end. A sprite that arrives where there was none therefore brings its natural size, once.
        if (!m_WasSpriteAssigned && sprite && sprite->GetPixelsToUnits() != 0.0f)
            m_Size = Vector2f(sprite->GetRect().width / sprite->GetPixelsToUnits(),
                sprite->GetRect().height / sprite->GetPixelsToUnits());
        const int32_t previous = m_PreviousDrawMode;
        m_PreviousDrawMode = m_DrawMode;
        if (previous != m_DrawMode)
        {
            const int32_t current = m_DrawMode;
            m_DrawMode = previous;
            // Bounds under the previous mode: the sprite's own for simple, those of m_Size
            // otherwise. KeepWorldSizeOnModeChange compares them with the new mode's.
            const AABB oldBounds = GetSpriteBounds(previous != kDrawModeSimple);
            m_DrawMode = current;
            KeepWorldSizeOnModeChange(oldBounds);
        }
    }
    RefreshRenderData();
}

// The renderer detaches while the old sprite is still current. The sliced data is emptied here but
// stays registered until the destructor, which works because a released SpriteRenderData is still
// a valid object.
void SpriteRenderer::WillDestroy()
{
    MarkNodeInputsChanged();
    DetachFromSprite();
    SetCurrentSprite(nullptr);
    Super::WillDestroy();
    m_NineSliceRenderData.Release();
    AcquireSpritePropertySheet(m_PropertySheet, nullptr, nullptr, nullptr, 0.0f);
}

// The size follows the sprite when the renderer had none before; replacing one sprite by another
// keeps m_Size. A sprite of 64 by 32 pixels at 100 pixels per unit gives 0.64 by 0.32. With 0
// pixels per unit the size is left alone, since the division would give no finite result.
void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    MarkNodeInputsChanged();
    if (sprite == m_Sprite)
        return;
    Sprite* next = sprite;
    Sprite* current = m_Sprite;
    if (current == nullptr && next != nullptr && next->GetPixelsToUnits() != 0.0f)
        m_Size = Vector2f(next->GetRect().width / next->GetPixelsToUnits(),
            next->GetRect().height / next->GetPixelsToUnits());
    m_Sprite = sprite;
    OnSpriteChanged();
}

// The order matters: material properties read m_Sprite and can go first, but RefreshRenderData
// reads the current sprite, so the binding has to be updated before it.
void SpriteRenderer::OnSpriteChanged()
{
    MarkNodeInputsChanged();
    UpdateMaterialProperties(false);
    UpdateSpriteBinding(true);
    RefreshRenderData();
}

// Drops the current sprite but leaves the m_Sprite reference, so a later UpdateSpriteBinding
// resolves it again. The transform is marked so that the bounds shrink to those of no sprite.
void SpriteRenderer::OnSpriteDestroyed()
{
    MarkNodeInputsChanged();
    SetCurrentSprite(nullptr);
    SetTransformDirty();
}

// Also runs each time a node is added, so an unchanged binding returns early. The same sprite
// without an attachment does not count as unchanged. The renderer detaches before the current
// sprite is replaced and attaches after it.
void SpriteRenderer::UpdateSpriteBinding(bool updateBounds)
{
    MarkNodeInputsChanged();
    Sprite* sprite = m_Sprite;
    if (sprite == GetCurrentSprite() && (sprite == nullptr || IsAttached()))
        return;
    DetachFromSprite();
    SetCurrentSprite(sprite);
    if (updateBounds)
        SetTransformDirty();
    AttachToSprite();
}

// A flip mirrors the bounds around the pivot, so they must be recomputed. Flips are not among the
// tiling inputs, so the sliced or tiled mesh stays valid and no refresh is needed.
void SpriteRenderer::SetFlipX(bool flip)
{
    MarkNodeInputsChanged();
    m_FlipX = flip;
    SetTransformDirty();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    MarkNodeInputsChanged();
    m_FlipY = flip;
    SetTransformDirty();
}

// Refreshes even when the size is unchanged, unlike the tile mode and threshold setters.
void SpriteRenderer::SetSize(const Vector2f& size)
{
    MarkNodeInputsChanged();
    m_Size = size;
    RefreshRenderData();
}

void SpriteRenderer::SetTileMode(int32_t mode)
{
    MarkNodeInputsChanged();
    if (mode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = mode;
    RefreshRenderData();
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    MarkNodeInputsChanged();
    if (threshold == m_AdaptiveModeThreshold)
        return;
    m_AdaptiveModeThreshold = threshold;
    RefreshRenderData();
}

// The old bounds have to be taken before m_DrawMode changes, and the scale is corrected after it.
// The refresh comes last, so the message it sends describes the new mode.
void SpriteRenderer::SetDrawMode(int32_t mode)
{
    MarkNodeInputsChanged();
    if (mode == m_DrawMode)
        return;
    const AABB oldBounds = GetSpriteBounds(m_DrawMode != kDrawModeSimple);
    m_DrawMode = mode;
    Sprite* sprite = GetCurrentSprite();
    if (mode != kDrawModeSimple && sprite &&
        (sprite->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh))
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
            "Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix "
            "this, change the Mesh Type in the Sprite's import setting to Full Rect");
    KeepWorldSizeOnModeChange(oldBounds);
    RefreshRenderData();
}

// Multiplies the scale by old extent over new extent on x and y, so the sprite covers the same
// area as before. If the extent grows from 0.32 to 0.64, a scale of 1 becomes 0.5. An axis with a
// new extent of 0 keeps its scale, z is untouched, and a result that is not finite is dropped
// whole.
void SpriteRenderer::KeepWorldSizeOnModeChange(const AABB& oldBounds)
{
    if (GetCurrentSprite() == nullptr || !SpriteBoundsAreFinite(oldBounds) || GetGameObjectPtr() == nullptr)
        return;
    const AABB bounds = GetSpriteBounds(m_DrawMode != kDrawModeSimple);
    Transform& transform = GetTransform();
    const Vector3f scale = transform.GetLocalScale();
    Vector3f next = scale;
    if (bounds.m_Extent.x != 0.0f)
        next.x = oldBounds.m_Extent.x * scale.x / bounds.m_Extent.x;
    if (bounds.m_Extent.y != 0.0f)
        next.y = oldBounds.m_Extent.y * scale.y / bounds.m_Extent.y;
    if (std::isfinite(next.x) && std::isfinite(next.y))
        transform.SetLocalScale(next);
}

// With useSize, a and b are opposite corners of m_Size around the pivot. For size (2, 1) and pivot
// (0.25, 0.5), x runs from -0.5 to 1.5; flipped on x it runs from -1.5 to 0.5. A flip or a
// negative size swaps the corners, so min and max sort them again. The 0.1 on each side gives the
// flat sprite some depth.
AABB SpriteRenderer::GetSpriteBounds(bool useSize) const
{
    const Sprite* sprite = GetCurrentSprite();
    if (sprite == nullptr)
        return AABB();
    if (!useSize)
        return sprite->GetBounds(m_FlipX, m_FlipY, false);
    const float sx = m_FlipX ? -1.0f : 1.0f, sy = m_FlipY ? -1.0f : 1.0f;
    const Vector2f& p = sprite->GetPivot();
    const Vector2f a(sx * m_Size.x * (1.0f - p.x), sy * m_Size.y * (1.0f - p.y));
    const Vector2f b(-sx * p.x * m_Size.x, -sy * p.y * m_Size.y);
    const Vector3f minimum(std::min(a.x, b.x), std::min(a.y, b.y), -0.1f);
    const Vector3f maximum(std::max(a.x, b.x), std::max(a.y, b.y), 0.1f);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

AABB SpriteRenderer::ComputeLocalAABB() const
{
    return GetSpriteBounds(m_DrawMode != kDrawModeSimple);
}

// Marks work instead of doing it: the mesh is rebuilt in PrepareForDraw, so several setter calls
// before a draw cost one rebuild.
void SpriteRenderer::RefreshRenderData()
{
    MarkNodeInputsChanged();
    Sprite* sprite = GetCurrentSprite();
    // Sliced and tiled geometry needs the sprite's texture; a sprite whose data is kept without one
    // (settings bit 8) is drawn from its own data.
    const bool drawable = sprite && !sprite->GetRenderData().texture.IsNull() &&
        (sprite->GetRenderData().settingsRaw & SpriteRenderData::kSettingsKeepWithoutTexture) == 0;
    if (!drawable)
    {
        m_WasSpriteAssigned = sprite != nullptr;
        // With no mesh here, SelectRenderData falls back to the sprite's own data. This path sends
        // no tiling message.
        m_NineSliceRenderData.Release();
        SetTransformDirty();
        return;
    }
    m_WasSpriteAssigned = true;
    if (m_DrawMode != kDrawModeSimple)
    {
        m_NineSliceRenderData.texture = sprite->GetRenderData().texture;
        m_NineSliceRenderData.alphaTexture = sprite->GetRenderData().alphaTexture;
        m_NineSliceRenderData.InvalidateBuffers();
        m_TilingDirty = true;
    }
    SetTransformDirty();
    // Sent in simple mode too, so that listeners learn when slicing or tiling ends. The argument
    // points at a local, so a receiver must copy what it wants to keep.
    if (GameObject* go = GetGameObjectPtr())
    {
        SpriteTilingProperty property;
        FillTilingProperty(property);
        MessageArgument argument(static_cast<const SpriteTilingProperty*>(&property), TypeOf<SpriteTilingProperty>());
        go->SendMessageAny(kOnSpriteTilingPropertyChange, argument);
    }
}

// Converts pixels to units: at 100 pixels per unit a border of 16 pixels becomes 0.16. With 0
// pixels per unit, the border and the old size become 0 instead of infinite.
void SpriteRenderer::FillTilingProperty(SpriteTilingProperty& property) const
{
    property = SpriteTilingProperty();
    property.drawMode = m_DrawMode;
    // Without a sprite there is nothing to tile: the draw mode alone.
    const Sprite* sprite = GetCurrentSprite();
    if (sprite == nullptr)
        return;
    const float ppu = sprite->GetPixelsToUnits();
    const float scale = ppu != 0.0f ? 1.0f / ppu : 0.0f;
    const Vector4f& border = sprite->GetBorder();
    property.border = Vector4f(border.x * scale, border.y * scale, border.z * scale, border.w * scale);
    property.pivot = sprite->GetPivot();
    property.oldSize = Vector2f(sprite->GetRect().width * scale, sprite->GetRect().height * scale);
    property.newSize = m_Size;
    property.adaptiveTiling = m_SpriteTileMode == 1;
    property.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

namespace
{
    // False after Release, when the mesh is null, and for a mesh without submeshes; PrepareForDraw
    // then turns to the sprite's own data.
    bool SpriteRenderDataHasMesh(const SpriteRenderData& data)
    {
        const SharedMeshData* mesh = data.GetSharedMesh();
        return mesh != nullptr && !mesh->subMeshes.empty();
    }
}

// With queryOnly nothing is changed: the result says whether the renderer could be drawn as it
// stands. Otherwise stale work is done, and a missing sprite counts as success because there is
// nothing to prepare.
bool SpriteRenderer::PrepareForDraw(bool queryOnly)
{
    Sprite* sprite = GetCurrentSprite();
    if (queryOnly)
    {
        if (sprite == nullptr)
            return false;
        // Tested before the mesh, since a mesh left from earlier settings may still be there and
        // look ready.
        if (m_DrawMode != kDrawModeSimple && m_TilingDirty)
            return false;
        if (m_DrawMode == kDrawModeSimple || !SpriteRenderDataHasMesh(m_NineSliceRenderData))
            return sprite->IsRenderDataCurrent();
        return !m_NineSliceRenderData.buffersDirty && !m_NineSliceRenderData.uvDirty;
    }
    if (sprite == nullptr)
        return true;
    // Must come before the mesh test below, because this call is what builds the mesh.
    if (m_DrawMode != kDrawModeSimple && m_TilingDirty)
        UpdateTiling();
    if (m_DrawMode == kDrawModeSimple || !SpriteRenderDataHasMesh(m_NineSliceRenderData))
        return sprite->PrepareRenderData(true);
    m_NineSliceRenderData.UpdateGPUBuffers();
    return true;
}

void SpriteRenderer::UpdateTiling()
{
    // Cleared before the work, so a sprite that gives no tiling is not retried on each draw; the
    // next RefreshRenderData sets the flag again.
    m_TilingDirty = false;
    Sprite* sprite = GetCurrentSprite();
    if (sprite == nullptr || m_DrawMode == kDrawModeSimple)
        return;
    SharedMeshData* mesh = m_NineSliceRenderData.AcquireUniqueMeshData();
    SpriteTilingJobData record;
    if (SpriteTiling::PrepareTiling(mesh, m_Size, m_DrawMode, m_SpriteTileMode == 1, *sprite, record,
            m_AdaptiveModeThreshold))
    {
        // The job is waited for at once, so the mesh is complete before its buffers are marked for
        // upload.
        JobFence fence;
        SpriteTiling::ScheduleGenerateJob(fence, m_DrawMode, record);
        SyncFence(fence);
    }
    m_NineSliceRenderData.InvalidateBuffers();
    // Has to follow InvalidateBuffers, which sets the flag. While it is set, the query in
    // PrepareForDraw answers false.
    m_NineSliceRenderData.uvDirty = false;
}

// The pointer carries no reference of its own. In simple mode the result is null even if an old
// sliced mesh remains.
const SharedMeshData* SpriteRenderer::GetTilingMesh() const
{
    return m_DrawMode != kDrawModeSimple ? m_NineSliceRenderData.GetSharedMesh() : nullptr;
}

// The sliced or tiled data is chosen when its mesh has exactly one submesh with indices. An empty
// or dropped mesh gives the sprite's own data, so the sprite is still drawn, only without slicing.
SpriteRenderData* SpriteRenderer::SelectRenderData()
{
    Sprite* sprite = GetCurrentSprite();
    if (sprite == nullptr)
        return nullptr;
    if (m_DrawMode != kDrawModeSimple)
    {
        const SharedMeshData* mesh = m_NineSliceRenderData.GetSharedMesh();
        if (mesh && mesh->subMeshes.size() == 1 && mesh->subMeshes[0].indexCount != 0)
            return &m_NineSliceRenderData;
    }
    return &sprite->GetRenderData();
}

Texture2D* SpriteRenderer::AlphaTexture() const
{
    const Sprite* sprite = GetCurrentSprite();
    return sprite != nullptr
        ? SpriteRenderData::ResolveTextureReference(sprite->GetRenderData().alphaTexture)
        : nullptr;
}

// Looks at the references without resolving them, so it is cheap, and it can be true where
// AlphaTexture returns null.
bool SpriteRenderer::HasExtraTextures() const
{
    const Sprite* sprite = GetCurrentSprite();
    return sprite != nullptr &&
        (!sprite->GetRenderData().secondaryTextures.empty() ||
            sprite->GetRenderData().alphaTexture.GetInstanceID() != 0);
}

// An empty list is reported as null, so one pointer test is enough for the caller. The pointer
// leads into the sprite's own data and must not be kept beyond changes to that sprite.
const dynamic_array<SecondarySpriteTexture>* SpriteRenderer::SecondaryTextures() const
{
    const Sprite* sprite = GetCurrentSprite();
    return sprite != nullptr && !sprite->GetRenderData().secondaryTextures.empty()
        ? &sprite->GetRenderData().secondaryTextures
        : nullptr;
}

// The textures do not depend on the interaction, so their properties are skipped.
void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    MarkNodeInputsChanged();
    m_MaskInteraction = interaction;
    UpdateMaterialProperties(true);
}

// Writes the sprite's values into the renderer's property sheet and remembers hash and count, so
// that GetDrawnCustomProperties can tell later whether anyone else has changed it. It reads
// m_Sprite, so it also works before the sprite is bound.
void SpriteRenderer::UpdateMaterialProperties(bool skipTextures)
{
    const Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    static FastPropertyName mainTex("_MainTex");
    static FastPropertyName mainTexTexelSize("_MainTex_TexelSize");
    static FastPropertyName maskInteractionEnabled("_MaskInteractionEnabled");
    // A sheet that already holds other values (animated or set by code) stays the node's block.
    const bool ownOnly = GetCustomProperties() == nullptr || GetDrawnCustomProperties() == nullptr;
    SharedPropertySheet* custom = GetOrCreateCustomProperties();
    ShaderPropertySheet& sheet = custom->sheet;
    if (!skipTextures)
    {
        const Texture2D* texture = sprite->GetRenderData().ResolveTexture();
        // Written even without a texture, so that the previous sprite's texture does not stay in
        // the sheet.
        sheet.SetTextureWithId(mainTex.index, texture != nullptr ? texture->GetTextureID() : TextureID(), kTexDim2D);
        const Vector2f texel = texture != nullptr ? texture->GetTexelSize() : Vector2f(0.0f, 0.0f);
        sheet.SetVector(mainTexTexelSize.index,
            texture != nullptr
                ? Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()))
                : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    sheet.SetFloat(maskInteractionEnabled.index, GetMaskInteractionEnabled());
    sheet.ComputeHash();
    // The ownOnly test was made before the writes above; afterwards the hash would differ from the
    // stored one and the sheet would look changed by others. The null stored for a foreign sheet
    // makes GetDrawnCustomProperties return it.
    m_OwnCustomProperties = ownOnly ? custom : nullptr;
    m_OwnCustomPropertiesHash = sheet.GetHash();
    m_OwnCustomPropertiesCount = sheet.GetPropertyCount();
}

// Null when the sheet holds just what UpdateMaterialProperties wrote: same sheet, same hash, same
// number of properties. A property added or altered by other code changes one of them, and the
// sheet is returned.
SharedPropertySheet* SpriteRenderer::GetDrawnCustomProperties() const
{
    SharedPropertySheet* custom = GetCustomProperties();
    if (custom != nullptr && custom == m_OwnCustomProperties && custom->sheet.GetHash() == m_OwnCustomPropertiesHash &&
        custom->sheet.GetPropertyCount() == m_OwnCustomPropertiesCount)
        return nullptr;
    return custom;
}

SpritePropertySheet* SpriteRenderer::AcquirePropertySheet(Texture2D* texture, SpritePropertySheet* shared)
{
    MarkNodeInputsChanged();
    return AcquireSpritePropertySheet(m_PropertySheet, texture, AlphaTexture(), SecondaryTextures(),
        GetMaskInteractionEnabled(), shared);
}

SpritePropertySheet* SpriteRenderer::UpdatePropertySheet(Texture2D* texture, SpritePropertySheet* shared)
{
    MarkNodeInputsChanged();
    return UpdateSpritePropertySheet(m_PropertySheet, texture, AlphaTexture(), SecondaryTextures(),
        GetMaskInteractionEnabled(), shared);
}

int32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    // The node's probes are resolved as every renderer's common node has them.
    return AddSpriteRenderNode(queue, false);
}

// Returns the index of the new node, or -1 when none was added. The binding is refreshed first, so
// a sprite that has changed since the last draw is picked up.
int32_t SpriteRenderer::AddSpriteRenderNode(RenderNodeQueue& queue, bool reportIncompleteMesh)
{
    if (GetMaterialCount() >= 2)
    {
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
            "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
            "SpriteRenderer's material list.",
            GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : "");
        return -1;
    }
    UpdateSpriteBinding(true);
    if (GetCurrentSprite() == nullptr)
        return -1;
    // The prepare step takes an array of renderers; this local serves as an array of one and lives
    // until the call returns.
    BaseRenderer* self = this;
    SpriteNodePrepareContext context;
    context.renderers = &self;
    context.count = 1;
    context.queue = &queue;
    context.reportIncompleteMesh = reportIncompleteMesh;
    // The result is judged by growth: if the queue goes from 5 nodes to 6, the new node has index
    // 5.
    const size_t before = queue.size();
    PrepareSpriteRenderNodes(context);
    return queue.size() > before ? int32_t(queue.size() - 1) : -1;
}

// The call order is the stored layout. The sprite reference comes first, because a remap pass
// stops after it.
template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    if (transfer.IsRemapPPtrTransfer())
        return;
    ColorRGBAField color{m_Color};
    transfer.Transfer(color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    Vector2fField size{m_Size};
    transfer.Transfer(size, "m_Size", 0x200000);
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    // Stored so that AwakeFromLoad can tell a renderer that had a sprite from one that is getting
    // its first.
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", 0x800001);
    transfer.Align();
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint", 0x800000);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(SpriteRenderer)
