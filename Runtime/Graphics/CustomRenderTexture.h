// A render texture whose content a material renders, over the whole texture or over update zones.
// Each frame the manager calls UpdateState on every custom render texture: time accumulates, the
// zones become arrays and batches for drawing, the second buffer is kept in step, and a changed
// material asks for an update and relinks the textures it reads.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
struct DeviceDepthState;

struct CustomRenderTextureUpdateZone
{
    Vector3f center;
    Vector3f size;
    float rotation = 0.0f;
    int32_t passIndex = -1;  // -1: the texture's shader pass
    bool needSwap = false;
};

// Consecutive drawn zones that share a pass.
struct CustomRenderTextureBatch
{
    int32_t pass;
    int32_t zoneCount;
    uint8_t needsSwap;
};

class CustomRenderTexture : public RenderTexture
{
    LUDEX_DECLARE_OBJECT(CustomRenderTexture, RenderTexture)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMaxZonesPerBatch = 16,
        kUpdateZoneSpacePixel = 1,
        kRealtime = 1,
        kInitializeFromMaterial = 1
    };

    CustomRenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;
    void WillDestroy() override;
    // Joins the manager's list.
    void AwakeFromLoad(int32_t awakeMode) override;

    void UpdateState(float deltaTime);
    // The second buffer when double buffered (null while it does not exist), else this texture.
    RenderTexture* GetCurrentTarget();
    void CopyBackBuffer();
    bool UsesInitializationMaterial() const;
    void RequestUpdate(int count);
    void RequestInitialization();
    // The custom render texture of the instance ID, or null.
    static CustomRenderTexture* FindByID(int32_t id);
    // Every custom render texture the texture reads, directly or through others.
    static std::set<int32_t> GetAllDependencies(const CustomRenderTexture& texture);

    void SetMaterial(Material* material);
    Material* GetMaterial() const;
    void SetShaderPass(int32_t pass) { m_ShaderPass = pass; }
    int32_t GetShaderPass() const { return m_ShaderPass; }
    void SetInitializationSource(int32_t source) { m_InitializationSource = source; }
    int32_t GetInitializationSource() const { return m_InitializationSource; }
    void SetInitializationMaterial(Material* material);
    Material* GetInitializationMaterial() const;
    void SetInitializationTexture(Texture* texture);
    Texture* GetInitializationTexture() const;
    void SetInitializationColor(const ColorRGBAf& color) { m_InitializationColor = color; }
    const ColorRGBAf& GetInitializationColor() const { return m_InitializationColor; }
    void SetInitializationMode(int32_t mode) { m_InitializationMode = mode; }
    int32_t GetInitializationMode() const { return m_InitializationMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdatePeriod(float seconds) { m_UpdatePeriod = seconds; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    float GetAccumulatedTime() const { return m_AccumulatedTime; }
    void ResetAccumulatedTime() { m_AccumulatedTime = 0.0f; }
    void SetUpdateZoneSpace(int32_t space);
    int32_t GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    void SetUpdateZones(const std::vector<CustomRenderTextureUpdateZone>& zones);
    const std::vector<CustomRenderTextureUpdateZone>& GetUpdateZones() const { return m_UpdateZones; }
    void SetWrapUpdateZones(bool wrap);
    void SetDoubleBuffered(bool on) { m_DoubleBuffered = on; }
    bool IsDoubleBuffered() const { return m_DoubleBuffered; }
    // Bit i: cube face i is updated.
    void SetCubemapFaceMask(uint32_t mask) { m_CubemapFaceMask = mask; }
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    // Updates the manager has performed.
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    void CountUpdate() { ++m_UpdateCount; }
    // Takes the materials as they are now and relinks the textures they read.
    void RefreshMaterialState() { AcknowledgeMaterialChange(); }
    // Takes the update material's hash as it is now: the values the manager sets for drawing are
    // no change of the material.
    void StoreUpdateMaterialHash();
    // Null when there is none or something destroyed it.
    RenderTexture* GetSecondTexture() const;

    const dynamic_array<CustomRenderTextureBatch>& GetBatches() const { return m_Batches; }
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<uint32_t>& GetZoneIDs() const { return m_ZoneIDs; }
    const std::set<int32_t>& GetDependsOn() const { return m_DependsOn; }
    const std::set<int32_t>& GetReadBy() const { return m_ReadBy; }

private:
    void RebuildZones();
    void AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t id, int32_t pass, bool swap);
    void AddWrappedCopies(const CustomRenderTextureUpdateZone& zone, uint32_t id);
    bool IsDefaultPass(int32_t pass) const { return pass == -1 || pass == m_ShaderPass; }
    void UpdateDoubleBuffer();
    bool SecondTextureMatches(const RenderTexture& second) const;
    void ReleaseSecondTexture();
    void CreateSecondTexture();
    bool MaterialsChanged();
    void AcknowledgeMaterialChange();
    void ClearDependencies();
    void LinkMaterialTextures(Material* material);
    void Link(CustomRenderTexture& read);

    PPtr<Material> m_Material;
    int32_t m_ShaderPass = 0;
    uint32_t m_MaterialHash = 0;
    int32_t m_InitializationSource = 0;
    PPtr<Material> m_InitializationMaterial;
    uint32_t m_InitializationHash = 0;
    int32_t m_InitializationMode = 0;
    PPtr<Texture> m_InitializationTexture;
    ColorRGBAf m_InitializationColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    uint32_t m_CubemapFaceMask = 0x3F;
    uint32_t m_UpdateCount = 0;
    int32_t m_UpdateMode = 0;
    float m_UpdatePeriod = 0.0f;
    float m_AccumulatedTime = 0.0f;
    int32_t m_UpdateZoneSpace = 0;
    dynamic_array<CustomRenderTextureBatch> m_Batches;
    std::vector<CustomRenderTextureUpdateZone> m_UpdateZones;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<uint32_t> m_ZoneIDs;
    bool m_ZonesDirty = true;
    bool m_DoubleBuffered = false;
    // Kept by ID: scripts can destroy the object, and the engine's alive test then answers null.
    int32_t m_SecondTextureID = 0;
    bool m_WrapUpdateZones = false;
    std::set<int32_t> m_DependsOn;
    std::set<int32_t> m_ReadBy;
};

// Once a frame: ticks every custom render texture, initializes the pending ones, then draws the
// requested and the realtime updates, each texture after the custom render textures it reads.
class CustomRenderTextureManager
{
public:
    // Start-up and shutdown: the re-initialization on every time reset.
    static void Create();
    static void Destroy();

    void Add(CustomRenderTexture& texture);
    void Remove(CustomRenderTexture& texture);
    // Realtime textures (update mode 1) are never queued.
    void QueueUpdate(CustomRenderTexture& texture, int count);
    // Queued once; realtime textures (initialization mode 1) never.
    void QueueInitialization(CustomRenderTexture& texture);
    // The texture's materials are taken again at the start of the next pass.
    void QueueMaterialRefresh(CustomRenderTexture& texture);
    // What read what may have changed: the realtime list is sorted again.
    void MarkOrderChanged() { m_NeedsSort = true; }
    void UpdateStates(float deltaTime);

    // The frame's pass with the time manager's frame count and delta time; once a frame unless forced.
    void Update(bool force);
    void UpdateFrame(int32_t frame, float deltaTime, bool force);
    // Zone arrays cleared on every update material; every texture queued for initialization and
    // one update.
    void Reinitialize();
    // The textures in an order where each comes after every custom render texture it reads.
    static std::vector<int32_t> SortByDependencies(const std::vector<int32_t>& textures);

    const std::vector<int32_t>& GetUpdateQueue() const { return m_UpdateQueue; }
    const std::vector<int32_t>& GetInitializationQueue() const { return m_InitializationQueue; }
    void ClearQueues();
    // Frees the blit material and forgets the last frame.
    void ReleaseResources();
    // True while any custom render texture exists (the player loop's step word).
    const bool* GetAnyTexturesWord() const { return &m_AnyTextures; }

private:
    void EnsureResources();
    Material* GetBlitMaterial();
    void ProcessMaterialRefreshes();
    void SyncRealtimeLists();
    void InitializeList(const std::vector<int32_t>& textures);
    void DrawInitialization(CustomRenderTexture& texture, int slice);
    void UpdateList(const std::vector<int32_t>& textures, bool sort);
    bool UpdateTexture(CustomRenderTexture& texture);
    void DrawUpdate(CustomRenderTexture& texture, int slice);

    std::vector<int32_t> m_Textures;
    std::vector<int32_t> m_UpdateQueue;
    std::vector<int32_t> m_InitializationQueue;
    std::vector<int32_t> m_InitializeEveryFrame;
    std::vector<int32_t> m_Realtime;
    std::vector<int32_t> m_Dirty[2];
    int m_FillingDirty = 0;
    PPtr<Material> m_BlitMaterial;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_NeedsSort = false;
    bool m_AnyTextures = false;
    int32_t m_LastFrame = -1;
};

CustomRenderTextureManager& GetCustomRenderTextureManager();
