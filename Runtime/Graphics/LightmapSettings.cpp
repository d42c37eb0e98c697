/*
 * Keeps a scene's lightmaps, light-probe reference and global-illumination settings, and publishes
 * part of them as a reference-counted snapshot that others can hold while the settings change.
 * Methods that write to the snapshot first make this object its sole holder. The lightmap array is
 * the source and the snapshot's baked texture IDs are derived from it, so changes to the array end
 * in RebuildTextureIDs. Loading runs Transfer, which also converts older layouts, and
 * AwakeFromLoad then derives the IDs. Questions about probe assets and bake types go through two
 * installable function pointers.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(LightmapSettings, LevelGameManager, 157, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
    LightProbesAssetQuery s_LightProbesAssetQuery = nullptr;

    // True for reading transfers that have DidReadLastProperty. The test is made at compile time,
    // so the conversions of old fields below vanish from writers and from readers without that
    // member.
    template<class TransferFunction>
    constexpr bool LightmapSettingsLooksUpFields()
    {
        return TransferFunction::kIsReading && requires(TransferFunction & t)
        {
            t.DidReadLastProperty();
        };
    }

    // The light-probe reference under its asset's type name.
    struct LightProbesReferenceField
    {
        // A reference, so reading stores straight into the owner's instance ID.
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<LightProbes>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };
}

void SetLightProbesAssetQuery(LightProbesAssetQuery query)
{
    s_LightProbesAssetQuery = query;
}

// The output is reset before anything can fail, so without an object or an installed query the
// caller sees zero counts and a null probe pointer, not stale values.
bool QueryLightProbesAsset(Object* lightProbes, LightProbesAssetState& out)
{
    out = LightProbesAssetState();
    return lightProbes != nullptr && s_LightProbesAssetQuery != nullptr && s_LightProbesAssetQuery(*lightProbes, out);
}

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    // Version 1 data has its second texture under another name; it lands in the same member, so
    // later code knows one directional slot.
    if constexpr (LightmapSettingsLooksUpFields<TransferFunction>())
        if (transfer.IsOldVersion(1))
            transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
}

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    uint32_t environmentMode = m_EnvironmentLightingMode;
    // With baked lightmaps off, mode 1 has no effect (see UsesRealtimeEnvironmentLighting), so it
    // is written as 0. Only the local copy changes: the setting in memory keeps 1 and takes effect
    // again when baked lightmaps are turned back on.
    if constexpr (!TransferFunction::kIsReading)
        if (environmentMode == 1 && !m_EnableBakedLightmaps)
            environmentMode = 0;
    transfer.Transfer(environmentMode, "m_EnvironmentLightingMode");
    if constexpr (TransferFunction::kIsReading)
        m_EnvironmentLightingMode = environmentMode;
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    // This must follow the read of m_EnvironmentLightingMode, whose result it replaces: version 1
    // stored a flag instead, where true becomes mode 0 and false becomes mode 1.
    if constexpr (LightmapSettingsLooksUpFields<TransferFunction>())
        if (transfer.IsOldVersion(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
}

void SharedLightmapSettingsData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
    // reference. The label is copied out first because it lives in the block being destroyed.
    if (referenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        const MemLabelId label = memoryLabel;
        LUDEX_DELETE(this, label);
    }
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
    , m_SharedData(LUDEX_NEW(SharedLightmapSettingsData, kMemDefault)())
    , m_Lightmaps(kMemRenderer)
    , m_LightmapSceneRanges(kMemRenderer)
{
}

// Drops only this object's reference; a holder from AcquireSharedData keeps the snapshot alive
// until its own Release.
LightmapSettings::~LightmapSettings()
{
    if (m_SharedData)
        m_SharedData->Release();
}

// Restores the GI record and the shadow-mask switch to their defaults. The lightmaps, lightmaps
// mode and texture IDs stay as they are.
void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    UnshareData();
    GetSharedData();
    m_SharedData->m_GISettings = GISettings();
}

void LightmapSettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Transfer fills m_Lightmaps but not the texture IDs, so they are derived here, once loading
    // has finished.
    RebuildTextureIDs();
}

const SharedLightmapSettingsData& LightmapSettings::GetSharedData()
{
    if (!m_SharedData)
        m_SharedData = LUDEX_NEW(SharedLightmapSettingsData, kMemDefault)();
    return *m_SharedData;
}

// The new reference makes the count at least 2, so the next write through this object goes to a
// copy and the caller's snapshot keeps its values.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    GetSharedData();
    m_SharedData->AddReference();
    return m_SharedData;
}

// The reference points into the current snapshot. Fetch it again for each change instead of
// keeping it: once the snapshot has been acquired elsewhere, a later write moves this object to a
// new copy and an old reference no longer reaches it.
GISettings& LightmapSettings::GetWritableGISettingsRecord()
{
    GetSharedData();
    UnshareData();
    return m_SharedData->m_GISettings;
}

void LightmapSettings::UnshareData()
{
    // A count of 1 is this object's own reference, so nobody else can see the write and no copy is
    // needed.
    if (!m_SharedData || m_SharedData->referenceCount.load() == 1)
        return;
    const MemLabelId label = m_SharedData->memoryLabel;
    SharedLightmapSettingsData* copy = LUDEX_NEW(SharedLightmapSettingsData, label)();
    // The copy is made field by field, since the reference count must start at 1 and not be taken
    // over. A field added to SharedLightmapSettingsData has to be added here too, or it falls back
    // to its default at the first write to a shared snapshot.
    copy->memoryLabel = label;
    copy->m_LightmapsMode = m_SharedData->m_LightmapsMode;
    copy->m_Directional = m_SharedData->m_Directional;
    copy->hasShadowMask = m_SharedData->hasShadowMask;
    copy->bakedTextureIDs = m_SharedData->bakedTextureIDs;
    copy->realtimeTextureIDs = m_SharedData->realtimeTextureIDs;
    copy->m_GISettings = m_SharedData->m_GISettings;
    // The old block is released only after it has been copied, as this may free it.
    m_SharedData->Release();
    m_SharedData = copy;
}

// The scene ranges are not touched; AssignScene rebuilds them from the array.
void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureIDs();
}

int32_t LightmapSettings::GetLightmapsMode()
{
    return GetSharedData().m_LightmapsMode;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareData();
    GetSharedData();
    m_SharedData->m_LightmapsMode = mode;
}

void LightmapSettings::SetLightProbes(Object* lightProbes)
{
    m_LightProbes = lightProbes ? lightProbes->GetInstanceID() : 0;
    // The installed values were matched to the previous asset's probe count, so they are dropped
    // before the callbacks run and listeners don't see them next to the new asset.
    DetachRealtimeProbeCoefficients();
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

bool LightProbesData::Install(LightmapSettings& lightingData, const LightProbesData* set)
{
    // With an asset of 12 probes, a set of 12 is accepted, while a set of 10 or null is refused.
    // Without an asset 0 is expected, so null or an empty set passes. A negative count from the
    // asset is treated as 0.
    LightProbesAssetState state;
    const int32_t expected = QueryLightProbesAsset(lightingData.GetLightProbes(), state)
        ? std::max(state.probeCount, 0)
        : 0;
    if (set != nullptr ? GetProbeCount(*set) != expected : expected != 0)
        return false;
    // The wait comes before the swap because the set holds only a pointer to floats owned by the
    // installer. An empty set is stored as the default one, which leaves no coefficient pointer
    // behind.
    WaitForAllAsyncDeviceJobs();
    lightingData.m_InstalledProbes = set != nullptr && set->probeCount != 0 ? *set : LightProbesData();
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
    return true;
}

void LightmapSettings::DetachRealtimeProbeCoefficients()
{
    m_InstalledProbes = LightProbesData();
}

void LightmapSettings::SetLightingDataAsset(Object* lightingData)
{
    m_LightingDataAsset = lightingData ? lightingData->GetInstanceID() : 0;
}

Object* LightmapSettings::GetLightingDataAsset() const
{
    return m_LightingDataAsset != 0 ? PPtr<Object>::FromInstanceID(m_LightingDataAsset) : nullptr;
}

bool LightmapSettings::HasLightingData() const
{
    return GetLightingDataAsset() != nullptr;
}

Object* LightmapSettings::GetLightProbes() const
{
    return PPtr<Object>::FromInstanceID(m_LightProbes);
}

bool LightmapSettings::HasLightProbes() const
{
    LightProbesAssetState state;
    return QueryLightProbesAsset(GetLightProbes(), state) && state.probeCount > 0;
}

bool LightmapSettings::HasLightProbeExtraData() const
{
    LightProbesAssetState state;
    return QueryLightProbesAsset(GetLightProbes(), state) && state.extraCount > 0;
}

const LightProbeContext* LightmapSettings::GetLightProbeContext() const
{
    LightProbesAssetState state;
    // The state is read only after the query has succeeded; an asset without probes gives null
    // even if it reports a probe pointer.
    return QueryLightProbesAsset(GetLightProbes(), state) && state.probeCount > 0 ? state.probes : nullptr;
}

// Replaces the whole list; null or a count of zero or less leaves it empty.
void LightmapSettings::SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, int count)
{
    UnshareData();
    GetSharedData();
    m_SharedData->realtimeTextureIDs.clear();
    if (ids && count > 0)
        m_SharedData->realtimeTextureIDs.assign(ids, ids + count);
}

TextureID GetTextureIDOrDefault(Texture* texture)
{
    return texture ? texture->GetTextureID() : GetDefaultTextureIDForDimension(kTexDim2D);
}

// Entry i of the baked IDs belongs to entry i of m_Lightmaps. A missing texture gets the default
// 2D texture's ID instead of being skipped, which would shift the later indices.
void LightmapSettings::RebuildTextureIDs()
{
    UnshareData();
    GetSharedData();
    // Taken after UnshareData, which may replace the snapshot; an earlier reference could point
    // into the one other holders still read.
    dynamic_array<LightmapTextureIDs>& ids = m_SharedData->bakedTextureIDs;
    ids.clear();
    bool shadowMask = false;
    for (const LightmapData& data : m_Lightmaps)
    {
        Texture2D* shadowMaskTexture = data.m_ShadowMask;
        ids.push_back(LightmapTextureIDs{GetTextureIDOrDefault(static_cast<Texture2D*>(data.m_Lightmap)),
            GetTextureIDOrDefault(static_cast<Texture2D*>(data.m_DirLightmap)),
            GetTextureIDOrDefault(shadowMaskTexture)});
        // One lightmap set with a shadow mask is enough to set the flag for the whole snapshot.
        shadowMask = shadowMask || shadowMaskTexture != nullptr;
    }
    m_SharedData->hasShadowMask = shadowMask;
}

// The first lightmap stands for all of them: its usage mode and colour space choose the decode
// values. The linear flag needs both a linear project and a texture with a non-zero colour space.
Vector4f LightmapSettings::GetLightmapDecodeValues()
{
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    Texture2D* first = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (!first)
        return GetTextureDecodeValues(0, false);
    return GetTextureDecodeValues(first->GetUsageMode(), linear && first->GetColorSpace() != 0);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues()
{
    const float x = GetRealtimeLightmapTextureFormat() == 22 ? 1.0f : 5.0f;
    const float y = GetActiveColorSpace() == kColorSpaceGamma ? 0.45454547f : 1.0f;
    return Vector4f(x, y, 0.0f, 0.0f);
}

void LightmapSettings::AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps)
{
    const int64_t count = int64_t(lightmaps.size());
    if (count <= 0)
        return;
    // The sum is taken in 64 bits so it can't overflow. With 65000 lightmaps present, 533 more
    // make 65533 and are accepted; 534 more are refused as a whole, leaving the array and ranges
    // unchanged.
    if (int64_t(m_Lightmaps.size()) + count >= int64_t(kMaxLightmapCount) + 1)
    {
        LogFormattedWithMode(kLogModeError, "Runtime/Graphics/LightmapSettings", __LINE__, 0,
            "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(count),
            kMaxLightmapCount);
        return;
    }
    // The size before the insertion is the index of the scene's first lightmap. Array and ranges
    // both grow at the end, so the ranges stay in array order, which RemoveSceneLightmaps relies
    // on.
    const int32_t first = int32_t(m_Lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_LightmapSceneRanges.push_back(SceneIndexRange{scene, first, int32_t(count), 0, 0});
    RebuildTextureIDs();
}

// Cuts out one scene's lightmaps and closes the gap. With ranges A 0-2, B 3-4 and C 5-8, removing
// B moves C's first index from 5 to 3 and returns {5, -2}: the first old index that moved and its
// offset. An unknown scene changes nothing and returns a default remap.
LightmapIndexRemap LightmapSettings::RemoveSceneLightmaps(int32_t scene)
{
    const int k = EnlightenSceneMapping::FindSceneRange(m_LightmapSceneRanges, scene);
    if (k < 0)
        return LightmapIndexRemap();
    const SceneIndexRange range = m_LightmapSceneRanges[size_t(k)];
    // The stored range is clamped to the array, so the erase stays within its bounds.
    const size_t first = std::min(size_t(std::max(range.firstIndex, 0)), m_Lightmaps.size());
    const size_t end = std::min(first + size_t(std::max(range.count, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + k);
    for (size_t i = size_t(k); i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].firstIndex -= range.count;
    RebuildTextureIDs();
    // The range is already erased, so k equal to the size means it was the last one: no lightmap
    // moved and there is nothing to remap.
    if (size_t(k) == m_LightmapSceneRanges.size())
        return LightmapIndexRemap();
    return LightmapIndexRemap{uint32_t(range.firstIndex + range.count), -range.count};
}

void LightmapSettings::AssignScene(int32_t scene)
{
    m_EnlightenSceneMapping.AssignScene(scene);
    // Everything present becomes one range of this scene, replacing any earlier division among
    // scenes.
    m_LightmapSceneRanges.clear();
    if (!m_Lightmaps.empty())
        m_LightmapSceneRanges.push_back(SceneIndexRange{scene, 0, int32_t(m_Lightmaps.size()), 0, 0});
}

// Takes over the references, lightmaps, ranges and scene mapping. The baked IDs are derived anew
// and the realtime IDs copied; the GI settings, lightmaps mode and shadow-mask switch remain this
// object's own.
void LightmapSettings::CopyFrom(LightmapSettings& other)
{
    m_LightProbes = other.m_LightProbes;
    m_LightingDataAsset = other.m_LightingDataAsset;
    m_Lightmaps = other.m_Lightmaps;
    m_LightmapSceneRanges = other.m_LightmapSceneRanges;
    m_EnlightenSceneMapping.CopyFrom(other.m_EnlightenSceneMapping);
    RebuildTextureIDs();
    const dynamic_array<LightmapTextureIDs>& realtime = other.GetSharedData().realtimeTextureIDs;
    SetRealtimeLightmapTextureIDs(realtime.data(), int(realtime.size()));
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    // Reading writes directly into the snapshot, so it must not be shared by then. Writing only
    // looks at the values and needs no copy.
    if constexpr (TransferFunction::kIsReading)
        UnshareData();
    GetSharedData();
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    LightProbesReferenceField probes{m_LightProbes};
    transfer.Transfer(probes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_GISettings, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
    // Runs last because the conversions override or test values read above, such as the lightmaps
    // mode.
    if constexpr (LightmapSettingsLooksUpFields<TransferFunction>())
        TransferOldFields(transfer);
}

template<class TransferFunction>
void LightmapSettings::TransferOldFields(TransferFunction& transfer)
{
    if constexpr (LightmapSettingsLooksUpFields<TransferFunction>())
    {
        int32_t& mode = m_SharedData->m_LightmapsMode;
        if (transfer.IsOldVersion(3))
            mode = 1;
        if (transfer.IsOldVersion(1))
        {
            m_SharedData->m_GISettings.m_EnableBakedLightmaps = true;
            m_SharedData->m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        // For example, a stored mode of 2 becomes 1, while 0 and 1 are kept.
        if (transfer.IsOldVersion(8) && mode >= 2)
            mode = 1;
        if (transfer.IsOldVersion(9))
        {
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            // The old integer becomes a switch: 0 turns it off, a positive value turns it on.
            m_UseShadowmask = shadowMaskMode > 0;
        }
        // The older name differs only in the capital M, so it needs a lookup of its own.
        if (transfer.IsOldVersion(10))
            transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(LightmapSettings)

LightmapSettings* GetLightmapSettingsIfExists()
{
    return dynamic_ludex_cast<LightmapSettings>(GetManagerFromContext(kLightmapSettings));
}

// Null is possible here as well, just as with GetLightmapSettingsIfExists, so callers have to
// check.
LightmapSettings* GetLightmapSettings()
{
    return GetLightmapSettingsIfExists();
}

Object* GetLightingDataAssetIfAny()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    return settings != nullptr && settings->HasLightingData() ? settings->GetLightingDataAsset() : nullptr;
}

GISettings& GetWritableGISettings()
{
    if (LightmapSettings* settings = GetLightmapSettings())
        return settings->GetWritableGISettingsRecord();
    // The fallback record is shared by all calls, so changes made to it persist, but they don't
    // reach settings that appear later.
    static GISettings s_Defaults;
    return s_Defaults;
}

namespace
{
    LightmapBakeTypeQuery s_BakeTypeQuery = nullptr;

    bool IsRealtimeBakeTypeSupported()
    {
        // Starts as false because the query may be absent or may leave the answer unwritten.
        bool answer = false;
        IsLightmapBakeTypeSupported(kLightmapBakeTypeRealtime, &answer);
        return answer;
    }
}

void IsLightmapBakeTypeSupported(int32_t bakeType, bool* answer, ScriptingExceptionPtr* exceptionOut)
{
    if (s_BakeTypeQuery != nullptr)
        s_BakeTypeQuery(bakeType, answer, exceptionOut);
}

LightmapBakeTypeQuery SetLightmapBakeTypeQuery(LightmapBakeTypeQuery query)
{
    const LightmapBakeTypeQuery previous = s_BakeTypeQuery;
    s_BakeTypeQuery = query;
    return previous;
}

bool GISettings::UsesRealtimeLightmaps() const
{
    return IsRealtimeBakeTypeSupported() && m_EnableRealtimeLightmaps;
}

// With realtime lightmaps supported and enabled, mode 1 gives false while baked lightmaps are on
// and true once they are off; mode 0 gives true either way.
bool GISettings::UsesRealtimeEnvironmentLighting() const
{
    return IsRealtimeBakeTypeSupported() && m_EnableRealtimeLightmaps &&
        (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
}
