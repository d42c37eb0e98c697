/*
 * Keeps the state of a render texture that is redrawn by materials: the update zones grouped into
 * batches, an optional second texture to draw into, and the links to other such textures it reads.
 * Setters only record values. UpdateState, meant to run before drawing, turns them into batches
 * and buffers, and queues an update with the shared manager when a material's hash has changed.
 * Links and the second texture are held as instance ids and looked up on use, so a destroyed
 * object reads as null and not as a dangling pointer.
 */
#include "Runtime/Graphics/CustomRenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"

LUDEX_IMPLEMENT_CLASS(CustomRenderTexture, RenderTexture, 86, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CustomRenderTexture)

namespace
{
    // Accepts the exact type only; a plain render texture or a derived class gives null.
    CustomRenderTexture* ExactlyCustom(Texture* texture)
    {
        return texture != nullptr && texture->GetType() == TypeOf<CustomRenderTexture>()
            ? static_cast<CustomRenderTexture*>(texture)
            : nullptr;
    }
}

// Gives null when the id no longer names an object or names one of another type, so callers
// holding stored ids must test the result.
CustomRenderTexture* CustomRenderTexture::FindByID(int32_t id)
{
    PPtr<Object> reference;
    reference.SetInstanceID(id);
    Object* object = reference;
    return object != nullptr && object->GetType() == TypeOf<CustomRenderTexture>()
        ? static_cast<CustomRenderTexture*>(object)
        : nullptr;
}

CustomRenderTexture::CustomRenderTexture(MemLabelId label, ObjectCreationMode mode)
    : RenderTexture(label, mode)
    , m_Batches(label)
    , m_ZoneCenters(label)
    , m_ZoneSizesAndRotations(label)
    , m_ZoneIDs(label)
{
}

CustomRenderTexture::~CustomRenderTexture() = default;

// Leaves the manager first so that it holds no entry for a dying texture, then unlinks and frees
// the second texture while the base object is still intact. Textures that read this one keep its
// id in m_DependsOn; GetAllDependencies skips such ids.
void CustomRenderTexture::WillDestroy()
{
    GetCustomRenderTextureManager().Remove(*this);
    ClearDependencies();
    ReleaseSecondTexture();
    Super::WillDestroy();
}

void CustomRenderTexture::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    GetCustomRenderTextureManager().Add(*this);
}

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CustomRenderTexture)

void CustomRenderTexture::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

Material* CustomRenderTexture::GetMaterial() const
{
    return static_cast<Material*>(m_Material);
}

void CustomRenderTexture::SetInitializationMaterial(Material* material)
{
    m_InitializationMaterial = PPtr<Material>(material);
}

Material* CustomRenderTexture::GetInitializationMaterial() const
{
    return static_cast<Material*>(m_InitializationMaterial);
}

void CustomRenderTexture::SetInitializationTexture(Texture* texture)
{
    m_InitializationTexture = PPtr<Texture>(texture);
}

Texture* CustomRenderTexture::GetInitializationTexture() const
{
    return static_cast<Texture*>(m_InitializationTexture);
}

// Like the other zone setters, this only marks the zones dirty; the batches stay as they were
// until the next UpdateState.
void CustomRenderTexture::SetUpdateZoneSpace(int32_t space)
{
    m_UpdateZoneSpace = space;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetUpdateZones(const std::vector<CustomRenderTextureUpdateZone>& zones)
{
    m_UpdateZones = zones;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

// Brings everything derived up to date in a fixed order: the texture itself, its zones, the second
// texture, then the materials.
void CustomRenderTexture::UpdateState(float deltaTime)
{
    m_AccumulatedTime += deltaTime;
    if (!IsCreated())
        Create();
    if (m_ZonesDirty)
        RebuildZones();
    m_ZonesDirty = false;
    UpdateDoubleBuffer();
    if (MaterialsChanged())
    {
        // The new hashes are stored before the update is queued, so one material change asks for
        // one update and not for another on each later call.
        AcknowledgeMaterialChange();
        RequestUpdate(1);
    }
}

// With double buffering, drawing goes to the second texture, and the result can be null until
// UpdateDoubleBuffer has made it.
RenderTexture* CustomRenderTexture::GetCurrentTarget()
{
    return m_DoubleBuffered ? GetSecondTexture() : this;
}

RenderTexture* CustomRenderTexture::GetSecondTexture() const
{
    PPtr<Object> reference;
    reference.SetInstanceID(m_SecondTextureID);
    Object* object = reference;
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// Brings this texture level with the second one; without double buffering, or before the second
// exists, it does nothing.
void CustomRenderTexture::CopyBackBuffer()
{
    RenderTexture* second = m_DoubleBuffered ? GetSecondTexture() : nullptr;
    if (second != nullptr)
        CopyTexture(second, this);
}

// Choosing the material source is not enough: the material must also still exist.
bool CustomRenderTexture::UsesInitializationMaterial() const
{
    return m_InitializationSource == kInitializeFromMaterial &&
        static_cast<Material*>(m_InitializationMaterial) != nullptr;
}

void CustomRenderTexture::RequestUpdate(int count)
{
    GetCustomRenderTextureManager().QueueUpdate(*this, count);
}

void CustomRenderTexture::RequestInitialization()
{
    GetCustomRenderTextureManager().QueueInitialization(*this);
}

// ---- zones

void CustomRenderTexture::RebuildZones()
{
    // The three zone arrays run in parallel and the batches count through them in order, so all
    // four are emptied together.
    m_ZoneCenters.clear_dealloc();
    m_ZoneSizesAndRotations.clear_dealloc();
    m_ZoneIDs.clear_dealloc();
    m_Batches.clear_dealloc();
    // Without zones of its own the texture gets one that covers it all, with id 0 and pass -1. In
    // pixel space a 256 x 128 texture of depth 1 gets centre (128, 64, 0.5) and size (256, 128,
    // 1).
    if (m_UpdateZones.empty())
    {
        const bool pixels = m_UpdateZoneSpace == kUpdateZoneSpacePixel;
        const float w = float(GetWidth()), h = float(GetHeight()), d = float(GetVolumeDepth());
        const Vector4f center = pixels ? Vector4f(w / 2, h / 2, d / 2, 0) : Vector4f(0.5f, 0.5f, 0.5f, 0);
        const Vector4f size = pixels ? Vector4f(w, h, d, 0) : Vector4f(1, 1, 1, 0);
        AddZone(center, size, 0, -1, false);
        return;
    }
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        const CustomRenderTextureUpdateZone& zone = m_UpdateZones[i];
        AddZone(Vector4f(zone.center.x, zone.center.y, zone.center.z, 0),
            Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation), uint32_t(i), zone.passIndex, zone.needSwap);
        // Wrapped copies follow their zone directly and share its id, so an id names the entry in
        // m_UpdateZones and not the position in the arrays.
        if (m_WrapUpdateZones)
            AddWrappedCopies(zone, uint32_t(i));
    }
}

// Appends one zone and either extends the last batch or opens a new one. A batch stores no start
// index: its first zone is the sum of the counts before it, so zones must never be reordered or
// removed singly.
void CustomRenderTexture::AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t id, int32_t pass,
    bool swap)
{
    m_ZoneCenters.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZoneIDs.push_back(id);
    if (!m_Batches.empty())
    {
        CustomRenderTextureBatch& last = m_Batches.back();
        // Two different values that both mean the default pass can share a batch, which then keeps
        // the value of its first zone.
        const bool samePass = last.pass == pass || (IsDefaultPass(last.pass) && IsDefaultPass(pass));
        // A swap belongs to the start of a batch, so a zone that needs one always opens a new
        // batch, though later zones without a swap may join it. Four zones of one pass with swap
        // flags no, no, yes, no make two batches of two, if the limit allows two.
        if (last.zoneCount < kMaxZonesPerBatch && !swap && samePass)
        {
            ++last.zoneCount;
            return;
        }
    }
    m_Batches.push_back(CustomRenderTextureBatch{pass, 1, uint8_t(swap ? 1 : 0)});
}

// Adds shifted copies of a zone that reaches over an edge, so that the part outside reappears on
// the opposite side. Only x and y wrap; z is passed through.
void CustomRenderTexture::AddWrappedCopies(const CustomRenderTextureUpdateZone& zone, uint32_t id)
{
    const bool pixels = m_UpdateZoneSpace == kUpdateZoneSpacePixel;
    // Dividing by these brings pixel zones to the 0 to 1 range for the edge tests, while the
    // shifts below stay in the zone's own units.
    const float width = pixels ? float(GetWidth()) : 1.0f;
    const float height = pixels ? float(GetHeight()) : 1.0f;
    const float x = zone.center.x / width, y = zone.center.y / height;
    const float halfX = zone.size.x / width / 2.0f, halfY = zone.size.y / height / 2.0f;
    // Half the diagonal stands in for the extent, so the tests need not look at the rotation. They
    // can add a copy that isn't needed: centre 0.88 with sides of 0.2 ends at 0.98, but the radius
    // of about 0.141 gives 1.021 and counts as crossing the right edge.
    const float r = std::sqrt(halfX * halfX + halfY * halfY);
    const bool right = x + r > 1.0f, left = x - r<0.0f, top = y + r> 1.0f, bottom = y - r < 0.0f;
    // The first four shifts serve the edges, the last four the corners. A zone over the top right
    // corner gets three copies: one moved left, one moved down and one moved both ways. In
    // normalised space a centre at x = 0.95 that crosses the right edge is repeated at -0.05.
    const struct
    {
        bool when;
        float dx, dy;
    } shifts[] = {{right, -width, 0}, {left, width, 0}, {top, 0, -height}, {bottom, 0, height},
        {right && top, -width, -height}, {right && bottom, -width, height}, {left && top, width, -height},
        {left && bottom, width, height}};
    const Vector4f sizeAndRotation(zone.size.x, zone.size.y, zone.size.z, zone.rotation);
    for (const auto& shift : shifts)
    {
        if (shift.when)
            AddZone(Vector4f(zone.center.x + shift.dx, zone.center.y + shift.dy, zone.center.z, 0), sizeAndRotation, id,
                zone.passIndex, zone.needSwap);
    }
}

// ---- double buffer

bool CustomRenderTexture::SecondTextureMatches(const RenderTexture& s) const
{
    // These are the same settings that CreateSecondTexture copies. Keep the two lists in step: a
    // setting compared here but not copied there would make UpdateDoubleBuffer rebuild the texture
    // on every call.
    return s.GetWidth() == GetWidth() && s.GetHeight() == GetHeight() && s.GetVolumeDepth() == GetVolumeDepth() &&
        s.GetColorFormat() == GetColorFormat() && s.GetDimension() == GetDimension() &&
        s.GetSRGBReadWrite() == GetSRGBReadWrite() && s.GetMipMap() == GetMipMap() &&
        s.GetAutoGenerateMips() == GetAutoGenerateMips() && s.GetDepthFormat() == GetDepthFormat();
}

// Can be called with no second texture, as UpdateDoubleBuffer does whenever double buffering is
// off.
void CustomRenderTexture::ReleaseSecondTexture()
{
    RenderTexture* second = GetSecondTexture();
    m_SecondTextureID = 0;
    if (second == nullptr)
        return;
    if (second->IsCreated())
        second->Release();
    Object::DestroyObject(second);
}

// Makes a plain render texture with this one's settings. It does not look for an earlier second
// texture, so the caller must have released that first, or its id is lost when the new one is
// stored.
void CustomRenderTexture::CreateSecondTexture()
{
    RenderTexture* second = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    second->Reset();
    second->AwakeFromLoad(4);
    second->SetHideFlags(61);
    char name[256];
    // Longer names are cut to fit the buffer, the ending included.
    std::snprintf(name, sizeof(name), "%s_2", GetName());
    second->SetName(name);
    second->SetColorFormat(GetColorFormat());
    second->SetWidth(GetWidth());
    second->SetHeight(GetHeight());
    second->SetVolumeDepth(GetVolumeDepth());
    second->SetSRGBReadWrite(GetSRGBReadWrite());
    second->SetMipMap(GetMipMap());
    second->SetAutoGenerateMips(GetAutoGenerateMips());
    second->SetDepthFormat(GetDepthFormat());
    second->SetDimension(GetDimension());
    // The settings must all be in place by now, since the device texture is made from them.
    second->Create();
    m_SecondTextureID = second->GetInstanceID();
}

// Leaves exactly one of two states: no second texture when double buffering is off, or one that
// matches the current settings.
void CustomRenderTexture::UpdateDoubleBuffer()
{
    if (!m_DoubleBuffered)
    {
        ReleaseSecondTexture();
        return;
    }
    // A second texture destroyed elsewhere is found as null here and simply made again.
    const RenderTexture* second = GetSecondTexture();
    if (second != nullptr && !SecondTextureMatches(*second))
    {
        ReleaseSecondTexture();
        second = nullptr;
    }
    if (second == nullptr)
        CreateSecondTexture();
}

// ---- materials and dependencies

bool CustomRenderTexture::MaterialsChanged()
{
    // A missing material never counts as a change. The initialization material is looked at only
    // while it is the chosen source.
    Material* material = static_cast<Material*>(m_Material);
    if (material != nullptr && material->ComputeCRC() != m_MaterialHash)
        return true;
    Material* initialization = static_cast<Material*>(m_InitializationMaterial);
    return m_InitializationSource == kInitializeFromMaterial && initialization != nullptr &&
        initialization->ComputeCRC() != m_InitializationHash;
}

// Records the update material's present state without relinking or queueing, so changes made to it
// up to now no longer show in MaterialsChanged.
void CustomRenderTexture::StoreUpdateMaterialHash()
{
    Material* material = static_cast<Material*>(m_Material);
    if (material != nullptr)
        m_MaterialHash = material->ComputeCRC();
}

// Accepts the materials as they are now and rebuilds the links from them, since a changed material
// may read other textures.
void CustomRenderTexture::AcknowledgeMaterialChange()
{
    Material* material = static_cast<Material*>(m_Material);
    Material* initialization = static_cast<Material*>(m_InitializationMaterial);
    m_MaterialHash = material != nullptr ? material->ComputeCRC() : 0;
    // While the material is not the source its hash is held at 0, so switching to it later shows
    // up as a change for a material whose CRC is not 0.
    m_InitializationHash = m_InitializationSource == kInitializeFromMaterial && initialization != nullptr
        ? initialization->ComputeCRC()
        : 0;
    // The old links must go before new ones are added, or textures no longer read would stay as
    // dependencies. The manager is told because its order rests on these links.
    ClearDependencies();
    GetCustomRenderTextureManager().MarkOrderChanged();
    // The initialization texture and material are linked whatever the chosen source is, so the
    // links can include a texture that isn't read at present.
    if (CustomRenderTexture* source = ExactlyCustom(static_cast<Texture*>(m_InitializationTexture)))
        Link(*source);
    LinkMaterialTextures(material);
    LinkMaterialTextures(initialization);
}

// Each link is stored at both ends, so this texture is also erased from m_ReadBy of those it read.
// Its own m_ReadBy is left alone, because those entries belong to the textures that read it.
void CustomRenderTexture::ClearDependencies()
{
    for (int32_t id : m_DependsOn)
    {
        if (CustomRenderTexture* other = FindByID(id))
            other->m_ReadBy.erase(GetInstanceID());
    }
    m_DependsOn.clear();
}

void CustomRenderTexture::LinkMaterialTextures(Material* material)
{
    if (material == nullptr)
        return;
    // Built only when the sheet was never built: a stale state key leaves the values current.
    if (material->PeekSharedMaterialData() == nullptr || !material->PeekSharedMaterialData()->valid)
        material->BuildProperties();
    // Fetched again because BuildProperties may only now have created it.
    const SharedMaterialData* data = material->PeekSharedMaterialData();
    if (data == nullptr)
        return;

    const ShaderPropertySheet& sheet = data->properties;
    for (int i = sheet.GetRangeBegin(kShaderPropTexture); i < sheet.GetRangeEnd(kShaderPropTexture); ++i)
    {
        // Slots with id 0 are empty, and textures of other types are passed over, as they have no
        // updates to wait for.
        const ShaderTextureProperty value = sheet.GetTexture(i);
        if (value.textureId == 0)
            continue;
        if (CustomRenderTexture* read = ExactlyCustom(Texture::FindTextureByID(value.textureId)))
            Link(*read);
    }
}

// Records that this texture reads the other one. A texture that reads itself gets no link, and as
// both ends are sets, reading the same texture through several slots counts once.
void CustomRenderTexture::Link(CustomRenderTexture& read)
{
    if (&read == this)
        return;
    m_DependsOn.insert(read.GetInstanceID());
    read.m_ReadBy.insert(GetInstanceID());
}

// Collects direct and indirect dependencies by walking the links with an explicit stack. The
// texture itself is left out even when a cycle leads back to it: with A reading B, B reading C and
// C reading A, the result for A is B and C.
std::set<int32_t> CustomRenderTexture::GetAllDependencies(const CustomRenderTexture& texture)
{
    std::set<int32_t> all;
    std::vector<const CustomRenderTexture*> pending = {&texture};
    while (!pending.empty())
    {
        const CustomRenderTexture* visited = pending.back();
        pending.pop_back();
        for (int32_t id : visited->m_DependsOn)
        {
            // Skipping ids already collected is what ends the walk on a cycle; each texture enters
            // the stack once at most.
            if (id == texture.GetInstanceID() || all.count(id) != 0)
                continue;
            // A texture destroyed since it was linked is no dependency.
            const CustomRenderTexture* next = FindByID(id);
            if (next == nullptr)
                continue;
            all.insert(id);
            pending.push_back(next);
        }
    }
    return all;
}
