#include "Runtime/Graphics/CustomRenderTexture.h"

#include <algorithm>
#include <climits>
#include <set>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const int kTrianglesTopology = 0;
    const int kVerticesPerZone = 6;
    const int kZones = CustomRenderTexture::kMaxZonesPerBatch;
    const uint32_t kBlitMaterialHideFlags = 61;
    const uint8_t kCompareAlways = 8;
    const ProfilerMarker s_UpdateMarker(kProfilerRender, "CustomRenderTextures.Update");

    // Registered before start-up: each gets its id when the registry starts.
    FastPropertyName s_Centers("CustomRenderTextureCenters");
    FastPropertyName s_SizesAndRotations("CustomRenderTextureSizesAndRotations");
    FastPropertyName s_PrimitiveIDs("CustomRenderTexturePrimitiveIDs");
    FastPropertyName s_Parameters("CustomRenderTextureParameters");
    FastPropertyName s_Info("_CustomRenderTextureInfo");
    FastPropertyName s_SelfTexture2D("_SelfTexture2D");
    FastPropertyName s_SelfTexture3D("_SelfTexture3D");
    FastPropertyName s_SelfTextureCube("_SelfTextureCube");
    FastPropertyName s_Color("_Color");
    FastPropertyName s_MainTex("_MainTex");

    void OnTimeReset()
    {
        GetCustomRenderTextureManager().Reinitialize();
    }

    void CreateManager(void*)
    {
        CustomRenderTextureManager::Create();
    }

    void DestroyManager(void*)
    {
        CustomRenderTextureManager::Destroy();
    }

    RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(CreateManager, DestroyManager);

    // Slice i of a texture: the cube face (else -1) and the depth slice (else 0) it is drawn to.
    int FaceOf(const CustomRenderTexture& texture, int slice)
    {
        return texture.GetDimension() == kTexDimCUBE ? slice : -1;
    }

    int DepthSliceOf(const CustomRenderTexture& texture, int slice)
    {
        return texture.GetDimension() == kTexDim3D ? slice : 0;
    }

    // A target that cannot be made is not drawn to: activating it would draw into the back buffer.
    bool SetActiveSlice(RenderTexture* target, const CustomRenderTexture& texture, int slice)
    {
        if (target == nullptr || !target->Create())
            return false;
        return RenderTexture::SetActive(target, 0, FaceOf(texture, slice), DepthSliceOf(texture, slice), 0);
    }

    Vector4f ParametersOf(const CustomRenderTexture& texture, int slice)
    {
        const bool pixels = texture.GetUpdateZoneSpace() == CustomRenderTexture::kUpdateZoneSpacePixel;
        const bool volume = texture.GetDimension() == kTexDim3D;
        const float depth = float(std::max(texture.GetVolumeDepth(), 1));
        return Vector4f(pixels ? 1.0f : 0.0f, float(slice) / depth, volume ? 1.0f : 0.0f, 0.0f);
    }

    Vector4f InfoOf(const CustomRenderTexture& texture, int slice)
    {
        return Vector4f(float(texture.GetWidth()), float(texture.GetHeight()), float(texture.GetVolumeDepth()),
            float(slice));
    }

    // The depth slices the update zones of a volume texture cover, clamped to the texture.
    void AddZoneSlices(const CustomRenderTexture& texture, std::vector<int>& slices)
    {
        const int depth = texture.GetVolumeDepth();
        const std::vector<CustomRenderTextureUpdateZone>& zones = texture.GetUpdateZones();
        int first = 0, end = depth;
        if (!zones.empty())
        {
            const bool pixels = texture.GetUpdateZoneSpace() == CustomRenderTexture::kUpdateZoneSpacePixel;
            const float scale = pixels ? 1.0f : float(depth);
            first = INT_MAX;
            end = 0;
            for (const CustomRenderTextureUpdateZone& zone : zones)
            {
                const int start = int((zone.center.z - zone.size.z / 2.0f) * scale);
                first = std::min(first, start);
                end = std::max(end, start + int(zone.size.z * scale));
            }
        }
        for (int slice = std::max(first, 0); slice < std::min(end, depth); ++slice)
            slices.push_back(slice);
    }

    std::vector<int> UpdateSlicesOf(const CustomRenderTexture& texture)
    {
        std::vector<int> slices;
        if (texture.GetDimension() == kTexDimCUBE)
        {
            for (int face = 0; face < 6; ++face)
            {
                if ((texture.GetCubemapFaceMask() & (1u << face)) != 0)
                    slices.push_back(face);
            }
        }
        else if (texture.GetDimension() == kTexDim3D)
            AddZoneSlices(texture, slices);
        else
            slices.push_back(0);
        return slices;
    }

    void BlitInitialization(CustomRenderTexture& texture, Material& material)
    {
        ImageFilters::BlitMaterial(GetGlobalPassContext(), nullptr, &texture, 0, material, 0, 0, -1, Vector2f(1, 1),
            Vector2f(0, 0));
    }

    // A batch's slice of a zone array, always the largest batch long so that the first value set
    // sizes the material's array for every batch after it.
    template<typename T>
    void ZoneSlice(const dynamic_array<T>& values, int offset, int count, T (&out)[kZones])
    {
        for (int i = 0; i < CustomRenderTexture::kMaxZonesPerBatch; ++i)
            out[i] = i < count ? values[size_t(offset) + size_t(i)] : T();
    }
}

void CustomRenderTextureManager::Create()
{
    CallbackArray& timeReset = GlobalCallbacks::Get().timeReset;
    timeReset.Unregister(&OnTimeReset);
    timeReset.Register(&OnTimeReset);
}

void CustomRenderTextureManager::Destroy()
{
    GlobalCallbacks::Get().timeReset.Unregister(&OnTimeReset);
    GetCustomRenderTextureManager().ReleaseResources();
}

void CustomRenderTextureManager::Add(CustomRenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    if (std::find(m_Textures.begin(), m_Textures.end(), id) == m_Textures.end())
        m_Textures.push_back(id);
    m_AnyTextures = true;
}

void CustomRenderTextureManager::Remove(CustomRenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    for (std::vector<int32_t>* list : {&m_Textures, &m_UpdateQueue, &m_InitializationQueue, &m_InitializeEveryFrame,
             &m_Realtime, &m_Dirty[0], &m_Dirty[1]})
        list->erase(std::remove(list->begin(), list->end(), id), list->end());
    m_AnyTextures = !m_Textures.empty();
}

void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture, int count)
{
    if (texture.GetUpdateMode() == CustomRenderTexture::kRealtime)
        return;
    for (int i = 0; i < count; ++i)
        m_UpdateQueue.push_back(texture.GetInstanceID());
}

void CustomRenderTextureManager::QueueInitialization(CustomRenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    if (texture.GetInitializationMode() == CustomRenderTexture::kRealtime ||
        std::find(m_InitializationQueue.begin(), m_InitializationQueue.end(), id) != m_InitializationQueue.end())
        return;
    m_InitializationQueue.push_back(id);
}

void CustomRenderTextureManager::QueueMaterialRefresh(CustomRenderTexture& texture)
{
    std::vector<int32_t>& dirty = m_Dirty[m_FillingDirty];
    if (std::find(dirty.begin(), dirty.end(), texture.GetInstanceID()) == dirty.end())
        dirty.push_back(texture.GetInstanceID());
}

void CustomRenderTextureManager::UpdateStates(float deltaTime)
{
    const std::vector<int32_t> textures = m_Textures;
    for (int32_t id : textures)
    {
        if (CustomRenderTexture* texture = CustomRenderTexture::FindByID(id))
            texture->UpdateState(deltaTime);
    }
}

void CustomRenderTextureManager::ClearQueues()
{
    m_UpdateQueue.clear();
    m_InitializationQueue.clear();
}

void CustomRenderTextureManager::ReleaseResources()
{
    if (Material* material = m_BlitMaterial)
        Object::DestroyObject(material);
    m_BlitMaterial = PPtr<Material>();
    m_DepthState = nullptr;
    m_LastFrame = -1;
}

void CustomRenderTextureManager::EnsureResources()
{
    if (m_DepthState == nullptr && !IsNullGfxDevice())
    {
        const GfxDepthState state = {0, kCompareAlways, {0, 0}};
        m_DepthState = GetGfxDevice().CreateDepthState(state);
    }
}

// Looked for until found: the time reset that first asks can come before the shader is loaded.
Material* CustomRenderTextureManager::GetBlitMaterial()
{
    if (Material* material = m_BlitMaterial)
        return material;
    Shader* shader = ScriptMapper::FindShader("Hidden/BlitCopy");
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    m_BlitMaterial = PPtr<Material>(material);
    return material;
}

void CustomRenderTextureManager::Reinitialize()
{
    EnsureResources();
    const Vector4f zeroVectors[kZones] = {};
    const float zeros[kZones] = {};
    const std::vector<int32_t> textures = m_Textures;
    for (int32_t id : textures)
    {
        CustomRenderTexture* texture = CustomRenderTexture::FindByID(id);
        if (texture == nullptr)
            continue;
        if (Material* material = texture->GetMaterial())
        {
            material->SetVectorArray(s_Centers.index, zeroVectors, kZones);
            material->SetVectorArray(s_SizesAndRotations.index, zeroVectors, kZones);
            material->SetFloatArray(s_PrimitiveIDs.index, zeros, kZones);
        }
        QueueInitialization(*texture);
        QueueUpdate(*texture, 1);
    }
}

void CustomRenderTextureManager::Update(bool force)
{
    const ITimeSource& time = GetTimeSource();
    UpdateFrame(time.GetFrameCount(), time.GetDeltaTime(), force);
}

void CustomRenderTextureManager::UpdateFrame(int32_t frame, float deltaTime, bool force)
{
    if (frame == m_LastFrame && !force)
        return;
    s_UpdateMarker.Begin();
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&s_UpdateMarker);
    m_LastFrame = frame;
    EnsureResources();
    ProcessMaterialRefreshes();
    UpdateStates(deltaTime);
    SyncRealtimeLists();
    InitializeList(m_InitializationQueue);
    InitializeList(m_InitializeEveryFrame);
    UpdateList(m_UpdateQueue, true);
    if (m_NeedsSort)
        m_Realtime = SortByDependencies(m_Realtime);
    UpdateList(m_Realtime, false);
    m_UpdateQueue.clear();
    m_InitializationQueue.clear();
    m_NeedsSort = false;
    device.EndProfileEvent(&s_UpdateMarker);
    s_UpdateMarker.End();
}

void CustomRenderTextureManager::ProcessMaterialRefreshes()
{
    while (!m_Dirty[m_FillingDirty].empty())
    {
        std::vector<int32_t>& taken = m_Dirty[m_FillingDirty];
        m_FillingDirty = 1 - m_FillingDirty;
        const std::vector<int32_t> textures = taken;
        taken.clear();
        for (int32_t id : textures)
        {
            if (CustomRenderTexture* texture = CustomRenderTexture::FindByID(id))
                texture->RefreshMaterialState();
        }
    }
}

// The realtime lists follow the textures' modes; the realtime order is kept while its members stay.
void CustomRenderTextureManager::SyncRealtimeLists()
{
    std::vector<int32_t> realtime, everyFrame;
    for (int32_t id : m_Textures)
    {
        const CustomRenderTexture* texture = CustomRenderTexture::FindByID(id);
        if (texture == nullptr)
            continue;
        if (texture->GetUpdateMode() == CustomRenderTexture::kRealtime)
            realtime.push_back(id);
        if (texture->GetInitializationMode() == CustomRenderTexture::kRealtime)
            everyFrame.push_back(id);
    }
    m_InitializeEveryFrame = everyFrame;
    std::vector<int32_t> kept = m_Realtime;
    std::sort(kept.begin(), kept.end());
    std::sort(realtime.begin(), realtime.end());
    if (kept == realtime)
        return;
    // Registration order until sorted.
    m_Realtime.clear();
    for (int32_t id : m_Textures)
    {
        if (std::binary_search(realtime.begin(), realtime.end(), id))
            m_Realtime.push_back(id);
    }
    m_NeedsSort = true;
}

std::vector<int32_t> CustomRenderTextureManager::SortByDependencies(const std::vector<int32_t>& textures)
{
    struct Entry
    {
        int32_t id;
        std::set<int32_t> reads;
    };
    std::vector<Entry> independent, dependent;
    for (int32_t id : textures)
    {
        const CustomRenderTexture* texture = CustomRenderTexture::FindByID(id);
        Entry entry{id, texture != nullptr ? CustomRenderTexture::GetAllDependencies(*texture) : std::set<int32_t>()};
        (entry.reads.empty() ? independent : dependent).push_back(entry);
    }
    std::vector<int32_t> order;
    for (const Entry& entry : independent)
        order.push_back(entry.id);
    // Each time the first texture none of whose remaining readees is still waiting; in a cycle
    // the first waiting one.
    while (!dependent.empty())
    {
        size_t pick = 0;
        for (size_t i = 0; i < dependent.size(); ++i)
        {
            const bool waits = std::any_of(dependent.begin(), dependent.end(), [&](const Entry& other) {
                return other.id != dependent[i].id && dependent[i].reads.count(other.id);
            });
            if (!waits)
            {
                pick = i;
                break;
            }
        }
        order.push_back(dependent[pick].id);
        dependent.erase(dependent.begin() + std::ptrdiff_t(pick));
    }
    return order;
}

// ---- initialization

void CustomRenderTextureManager::InitializeList(const std::vector<int32_t>& textures)
{
    RenderTexture* previous = RenderTexture::GetActiveFromDevice(0);
    bool drawn = false;
    for (int32_t id : textures)
    {
        CustomRenderTexture* texture = CustomRenderTexture::FindByID(id);
        if (texture == nullptr || (texture->GetDimension() == kTexDim3D && texture->GetVolumeDepth() < 1))
            continue;
        const int dimension = texture->GetDimension();
        const int slices = dimension == kTexDimCUBE ? 6 : dimension == kTexDim3D ? texture->GetVolumeDepth() : 1;
        RenderTexture* second = texture->IsDoubleBuffered() ? texture->GetSecondTexture() : nullptr;
        for (int slice = 0; slice < slices; ++slice)
        {
            if (second != nullptr && SetActiveSlice(second, *texture, slice))
                DrawInitialization(*texture, slice);
            if (!SetActiveSlice(texture, *texture, slice))
                continue;
            DrawInitialization(*texture, slice);
            drawn = true;
        }
    }
    if (drawn)
        RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

void CustomRenderTextureManager::DrawInitialization(CustomRenderTexture& texture, int slice)
{
    if (texture.UsesInitializationMaterial())
    {
        Material& material = *texture.GetInitializationMaterial();
        material.SetVector(s_Parameters.index, ParametersOf(texture, slice));
        material.SetVector(s_Info.index, InfoOf(texture, slice));
        BlitInitialization(texture, material);
        return;
    }
    Texture* source = texture.GetInitializationTexture();
    if (source == nullptr)
    {
        GetGfxDevice().Clear(kGfxClearColor, texture.GetInitializationColor(), 1.0f, 0);
        return;
    }
    Material* blit = GetBlitMaterial();
    if (blit == nullptr)
        return;
    Material& material = *blit;
    material.SetColor(s_Color.index, texture.GetInitializationColor());
    material.SetTexture(s_MainTex.index, source);
    BlitInitialization(texture, material);
}

// ---- updates

void CustomRenderTextureManager::UpdateList(const std::vector<int32_t>& textures, bool sort)
{
    const std::vector<int32_t> order = sort ? SortByDependencies(textures) : textures;
    RenderTexture* previous = RenderTexture::GetActiveFromDevice(0);
    bool drawn = false;
    for (int32_t id : order)
    {
        if (CustomRenderTexture* texture = CustomRenderTexture::FindByID(id))
            drawn = UpdateTexture(*texture) || drawn;
    }
    if (drawn)
        RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

bool CustomRenderTextureManager::UpdateTexture(CustomRenderTexture& texture)
{
    if (texture.GetUpdateMode() == CustomRenderTexture::kRealtime &&
        texture.GetUpdatePeriod() > texture.GetAccumulatedTime())
        return false;
    texture.ResetAccumulatedTime();
    texture.CopyBackBuffer();
    // Double buffered before its second buffer exists: nothing to draw into.
    RenderTexture* target = texture.GetCurrentTarget();
    bool drawn = false;
    for (int slice : UpdateSlicesOf(texture))
    {
        if (!SetActiveSlice(target, texture, slice))
            continue;
        DrawUpdate(texture, slice);
        drawn = true;
    }
    if (drawn)
        texture.StoreUpdateMaterialHash();
    texture.CountUpdate();
    return drawn;
}

void CustomRenderTextureManager::DrawUpdate(CustomRenderTexture& texture, int slice)
{
    Material* material = texture.GetMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectInt(0, 0, texture.GetWidth(), texture.GetHeight()));
    const int dimension = texture.GetDimension();
    Texture* self = texture.IsDoubleBuffered() ? &texture : nullptr;
    material->SetTexture(s_SelfTexture2D.index, dimension == kTexDim2D ? self : nullptr);
    material->SetTexture(s_SelfTexture3D.index, dimension == kTexDim3D ? self : nullptr);
    material->SetTexture(s_SelfTextureCube.index, dimension == kTexDimCUBE ? self : nullptr);
    material->SetVector(s_Info.index, InfoOf(texture, slice));
    material->SetVector(s_Parameters.index, ParametersOf(texture, slice));
    device.SetDepthState(m_DepthState);

    const dynamic_array<CustomRenderTextureBatch>& batches = texture.GetBatches();
    int offset = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const CustomRenderTextureBatch& batch = batches[b];
        if (b > 0 && batch.needsSwap)
            texture.CopyBackBuffer();
        const int pass = batch.pass == -1 ? texture.GetShaderPass() : batch.pass;
        const int count = std::min<int>(batch.zoneCount, kZones);
        Vector4f centers[kZones], sizes[kZones];
        uint32_t zoneIDs[kZones];
        ZoneSlice(texture.GetZoneCenters(), offset, count, centers);
        ZoneSlice(texture.GetZoneSizesAndRotations(), offset, count, sizes);
        ZoneSlice(texture.GetZoneIDs(), offset, count, zoneIDs);
        float primitiveIDs[kZones];
        for (int i = 0; i < kZones; ++i)
            primitiveIDs[i] = float(zoneIDs[i]);
        material->SetVectorArray(s_Centers.index, centers, kZones);
        material->SetVectorArray(s_SizesAndRotations.index, sizes, kZones);
        material->SetFloatArray(s_PrimitiveIDs.index, primitiveIDs, kZones);
        if (material->SetPassWithShader(pass, GetGlobalPassContext(), 0) >= 0)
            device.DrawProcedural(kTrianglesTopology, uint32_t(kVerticesPerZone * count), 1);
        offset += batch.zoneCount;
    }
}

CustomRenderTextureManager& GetCustomRenderTextureManager()
{
    static CustomRenderTextureManager s_Manager;
    return s_Manager;
}
