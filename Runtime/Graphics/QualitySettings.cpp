/*
 * Keeps a list of quality levels with the index of the current one, and pushes that level's values
 * into the texture, LOD, streaming and display systems. Reading fills the list and converts older
 * layouts, CheckConsistency brings values and index into range, and AwakeFromLoad lets a stored
 * player preference choose the level before ApplySettings hands it on. A callback registered at
 * the end applies the level again after scene loads.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>

#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"

LUDEX_IMPLEMENT_CLASS(QualitySettings, GlobalGameManager, 47, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{
    // The cascade splits' node: three floats under the vector's type name.
    struct QualityCascadeSplitField
    {
        Vector3f& value;
        static const char* GetTypeString() { return "Vector3f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            constexpr uint32_t kComponentFlags = 0x200000;
            transfer.Transfer(value.x, "x", kComponentFlags);
            transfer.Transfer(value.y, "y", kComponentFlags);
            transfer.Transfer(value.z, "z", kComponentFlags);
        }
    };
}

namespace
{
    // True only for a reader that can tell whether the last field was found. The member is tested
    // for at compile time, so for writers and other readers the fallbacks below compile to
    // nothing.
    template<class TransferFunction>
    constexpr bool QualityLooksUpFields()
    {
        return TransferFunction::kIsReading && requires(TransferFunction & t)
        {
            t.DidReadLastProperty();
        };
    }

    // Older data named the bone weight count "blendWeights".
    template<class TransferFunction>
    void TransferOldSkinWeights(TransferFunction& transfer, int32_t& skinWeights)
    {
        // The answer concerns the field transferred last, so this helper has to be called directly
        // after the transfer of skinWeights, with no other field in between.
        if constexpr (QualityLooksUpFields<TransferFunction>())
            if (!transfer.DidReadLastProperty())
                transfer.Transfer(skinWeights, "blendWeights");
    }

    // Version 1 and older kept v-sync as the flag "syncToVBL".
    template<class TransferFunction>
    void TransferOldSyncToVBL(TransferFunction& transfer, int32_t& vSyncCount)
    {
        if constexpr (QualityLooksUpFields<TransferFunction>())
            if (transfer.IsOldVersion(1))
            {
                // The flag starts as false, so old data without the field gives a count of 0. The
                // result replaces whatever the transfer of vSyncCount left, which is why the call
                // comes after that one.
                bool sync = false;
                transfer.Transfer(sync, "syncToVBL");
                vSyncCount = sync ? 1 : 0;
            }
    }
}

// The order of the calls and the field names are part of the stored form, so moving or renaming a
// field changes the format. The Align calls follow the string and the runs of bools, whose sizes
// can leave the next number unaligned.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    QualityCascadeSplitField split{shadowCascade4Split};
    transfer.Transfer(split, "shadowCascade4Split", 0x200000);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(skinWeights, "skinWeights");
    TransferOldSkinWeights(transfer, skinWeights);
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    TransferOldSyncToVBL(transfer, vSyncCount);
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(streamingMipmapsActive, "streamingMipmapsActive");
    transfer.Transfer(streamingMipmapsAddAllCameras, "streamingMipmapsAddAllCameras");
    transfer.Align();
    transfer.Transfer(streamingMipmapsMemoryBudget, "streamingMipmapsMemoryBudget");
    transfer.Transfer(streamingMipmapsRenderersPerFrame, "streamingMipmapsRenderersPerFrame");
    transfer.Transfer(streamingMipmapsMaxLevelReduction, "streamingMipmapsMaxLevelReduction");
    transfer.Transfer(streamingMipmapsMaxFileIORequests, "streamingMipmapsMaxFileIORequests");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(asyncUploadPersistentBuffer, "asyncUploadPersistentBuffer");
    transfer.Align();
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// An index outside 0 to 5 takes the nearest row, so 9 gives "Ultra" and -1 gives "Very Low".
// Settings without a column, such as shadowProjection and the streaming values, keep the defaults
// of QualitySetting.
QualitySetting QualitySettings::MakeDefaultLevel(int index)
{
    struct Column
    {
        const char* name;
        int32_t pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int32_t shadowmask, skinWeights, textureQuality, anisotropic, antiAliasing, vSync;
        bool softParticles, softVegetation, probes, billboards;
        float lodBias;
        int32_t raycastBudget;
    };
    // Rows are filled by position, so a new member in Column needs a value at the same place in
    // each row. The 255 for skinWeights is the form RepairQualityLevel gives to counts of 5 or
    // more.
    static const Column kColumns[6] = {
        {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Ultra", 4, 2, 2, 4, 150.0f, 1, 255, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    QualitySetting level;
    const Column& c = kColumns[std::clamp(index, 0, 5)];
    level.name = core::string(c.name);
    level.pixelLightCount = c.pixelLights;
    level.shadows = c.shadows;
    level.shadowResolution = c.shadowResolution;
    level.shadowCascades = c.cascades;
    level.shadowDistance = c.shadowDistance;
    level.shadowmaskMode = c.shadowmask;
    level.skinWeights = c.skinWeights;
    level.textureQuality = c.textureQuality;
    level.anisotropicTextures = c.anisotropic;
    level.antiAliasing = c.antiAliasing;
    level.vSyncCount = c.vSync;
    level.softParticles = c.softParticles;
    level.softVegetation = c.softVegetation;
    level.realtimeReflectionProbes = c.probes;
    level.billboardsFaceCameraPosition = c.billboards;
    level.lodBias = c.lodBias;
    level.particleRaycastBudget = c.raycastBudget;
    return level;
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings.clear();
    for (int i = 0; i < 6; ++i)
        m_QualitySettings.push_back(MakeDefaultLevel(i));
    m_CurrentQuality = 5;
}

namespace
{
    void RepairQualityLevel(QualitySetting& q)
    {
        q.pixelLightCount = std::max(q.pixelLightCount, 0);
        q.shadows = std::clamp(q.shadows, 0, 2);
        q.shadowResolution = std::clamp(q.shadowResolution, 0, 3);
        q.shadowProjection = q.shadowProjection > 0 ? 1 : 0;
        // Leaves 1, 2 or 4 cascades: 0 becomes 1, 3 drops to 2 and 9 becomes 4.
        if (q.shadowCascades < 1)
            q.shadowCascades = 1;
        else if (q.shadowCascades == 3)
            q.shadowCascades = 2;
        else if (q.shadowCascades > 4)
            q.shadowCascades = 4;
        // Rounds down to 0, 2, 4 or 8: 1 becomes 0, 7 becomes 4 and 16 becomes 8.
        if (q.antiAliasing < 2)
            q.antiAliasing = 0;
        else if (q.antiAliasing < 4)
            q.antiAliasing = 2;
        else if (q.antiAliasing < 8)
            q.antiAliasing = 4;
        else
            q.antiAliasing = 8;
        q.shadowDistance = q.shadowDistance < 0.0f ? 0.0f : q.shadowDistance;
        q.shadowNearPlaneOffset = q.shadowNearPlaneOffset < 0.0f ? 0.0f : q.shadowNearPlaneOffset;
        // Counts of 1 and 2 stay, 3 rounds up to 4, and 5 or more becomes 255; zero and negative
        // values become 0.
        if (q.skinWeights < 1)
            q.skinWeights = 0;
        else if (q.skinWeights == 3 || q.skinWeights == 4)
            q.skinWeights = 4;
        else if (q.skinWeights >= 5)
            q.skinWeights = 255;
        q.textureQuality = std::clamp(q.textureQuality, 0, 10);
        q.anisotropicTextures = std::clamp(q.anisotropicTextures, 0, 2);
        q.vSyncCount = std::clamp(q.vSyncCount, 0, 4);
        // The negated comparison also catches NaN, which a plain test for 0.01 or less would let
        // through.
        if (!(q.lodBias > 0.01f))
            q.lodBias = 0.01f;
        q.maximumLODLevel = std::clamp(q.maximumLODLevel, 0, 7);
        q.streamingMipmapsRenderersPerFrame = std::max(q.streamingMipmapsRenderersPerFrame, 1);
        q.streamingMipmapsMaxLevelReduction = std::clamp(q.streamingMipmapsMaxLevelReduction, 1, 7);
        q.streamingMipmapsMaxFileIORequests = std::max(q.streamingMipmapsMaxFileIORequests, 1);
    }

    // Taking the minimum first makes an empty list give 0: count 0 yields at most -1, which max
    // lifts to 0. std::clamp would be undefined there, its upper bound lying below its lower one.
    int ClampQualityIndex(int index, int count)
    {
        return std::max(0, std::min(index, count - 1));
    }
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // An empty list gets the "High" preset, so at least one level exists. This has to run before
    // the index is clamped, because the clamp uses the new count.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultLevel(3));
    for (QualitySetting& level : m_QualitySettings)
        RepairQualityLevel(level);
    m_CurrentQuality = ClampQualityIndex(m_CurrentQuality, GetLevelCount());
}

void QualitySettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // A stored preference wins over the serialized index, which is only the fallback. It is
    // clamped because the list may be shorter than the stored index expects: 5 with three levels
    // gives 2.
    const int32_t stored = PlayerPrefs::GetInt(core::string(QUALITY_SETTINGS_PREFERENCE_KEY), m_CurrentQuality);
    m_CurrentQuality = ClampQualityIndex(stored, GetLevelCount());
    ApplySettings(-1, false);
}

// m_CurrentQuality must already hold the new index here; previousIndex names the level that was
// left and serves only the display part. The display is touched only if checkDisplay is true,
// previousIndex is in the list and the two levels differ in anti-aliasing or v-sync.
void QualitySettings::ApplySettings(int previousIndex, bool checkDisplay)
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    SetAnisotropicFilteringMode(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    LODGroupManager& lod = GetLODGroupManager();
    lod.SetLODBias(level.lodBias);
    int32_t maximumLOD = level.maximumLODLevel;
    // While the world plays, the stripped value is a lower bound: with 0 in the level and
    // m_StrippedMaximumLODLevel at 2, the manager gets 2. Otherwise the level's own value is used
    // as it is.
    if (IsWorldPlaying())
        maximumLOD = std::max(maximumLOD, m_StrippedMaximumLODLevel);
    lod.SetMaximumLODLevel(maximumLOD);
    TextureStreamingManager& streaming = GetTextureStreamingManager();
    streaming.SetActive(level.streamingMipmapsActive);
    streaming.SetMemoryBudget(level.streamingMipmapsMemoryBudget);
    if (streaming.GetRenderersPerFrame() != level.streamingMipmapsRenderersPerFrame)
        streaming.SetRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);

    if (!checkDisplay || previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
    if (previous.antiAliasing == level.antiAliasing && previous.vSyncCount == level.vSyncCount)
        return;
    if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
        screen.RequestCurrentResolution();
    GetVRDevice().DisplaySettingsChanged();
}

// Changes the distance stored in the current level, with negative values raised to 0. It does not
// call ApplySettings, and an index that matches no level makes it do nothing.
void QualitySettings::SetShadowDistance(float distance)
{
    if (m_CurrentQuality >= 0 && m_CurrentQuality < GetLevelCount())
        m_QualitySettings[size_t(m_CurrentQuality)].shadowDistance = std::max(distance, 0.0f);
}

// Has to run after m_CurrentQuality and m_QualitySettings have been transferred, since it can
// overwrite both. For writers, and for readers that cannot look up fields, it does nothing.
template<class TransferFunction>
void QualitySettings::TransferOldLevels(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
    {
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        if constexpr (kLooksUpFields)
        {
            // Data newer than version 4 leaves here, so the tests for 3 and 2 only sort the older
            // data further.
            if (!transfer.IsOldVersion(4))
                return;
            const bool readsNamedLevels = transfer.IsOldVersion(3);
            const bool dropsProjection = transfer.IsOldVersion(2);
            // The starting values apply when a field is absent. Only the mobile index becomes the
            // current level, so without m_DefaultMobileQuality the result is 2.
            int32_t standalone = 3, mobile = 2, editor = 0;
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
            transfer.Transfer(editor, "m_EditorQuality");
            m_CurrentQuality = mobile;
            static const char* const kNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
            if (m_QualitySettings.size() == 6)
                for (int i = 0; i < 6; ++i)
                    m_QualitySettings[size_t(i)].name = core::string(kNames[i]);
            if (!readsNamedLevels)
                return;
            static const char* const kOldNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
            std::vector<QualitySetting> table;
            // Each old level is read over the preset of the same index, so settings absent from
            // the data keep the preset's values. "Fantastic" lands on "Ultra", and the order of
            // kOldNames has to follow the presets.
            for (int i = 0; i < 6; ++i)
            {
                table.push_back(MakeDefaultLevel(i));
                transfer.Transfer(table.back(), kOldNames[i]);
                if (dropsProjection)
                    table.back().shadowProjection = 0;
            }
            m_QualitySettings.swap(table);
        }
    }
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Align();
    TransferOldLevels(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(QualitySettings)

const QualitySetting& QualitySettings::GetCurrent() const
{
    // The fallback is static because a reference to it is returned and has to outlive the call.
    static const QualitySetting kDefaultLevel;
    if (m_CurrentQuality < 0 || m_CurrentQuality >= int(m_QualitySettings.size()))
        return kDefaultLevel;
    return m_QualitySettings[size_t(m_CurrentQuality)];
}

QualitySettings* GetQualitySettingsPtr()
{
    Object* manager = GetManagerFromContext(kQualitySettings);
    return manager != nullptr && manager->Is<QualitySettings>() ? static_cast<QualitySettings*>(manager) : nullptr;
}

namespace
{
    ProfilerMarker s_QualitySettingsApplyChangesMarker(16, "QualitySettings.ApplyChanges", 8);

    // Every completed scene load applies the current level again.
    void ApplyQualityAfterSceneLoad(int32_t, AwakeFromLoadQueue&, int32_t)
    {
        // The object is looked up at each call, so no pointer is kept across loads. Unlike
        // AwakeFromLoad, this does not read the stored preference again, and a level chosen since
        // then stays.
        if (QualitySettings* settings = GetQualitySettingsPtr())
            settings->ApplySettings(-1, false);
    }

    // The frame-timing records of the dynamic-resolution scaler carry the current level's v-sync count.
    int CurrentVSyncCount()
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        return settings != nullptr ? settings->GetCurrent().vSyncCount : 0;
    }

    void InitializeQualitySettingsHooks(void*)
    {
        GlobalCallbacks::Get().afterSceneAwake.Register(&ApplyQualityAfterSceneLoad);
        DynamicResolutionScaler::SetVSyncCountFunction(&CurrentVSyncCount);
    }

    void CleanupQualitySettingsHooks(void*)
    {
        // Undoes the two registrations in reverse order. Unregister needs the same function that
        // was given to Register.
        DynamicResolutionScaler::SetVSyncCountFunction(nullptr);
        GlobalCallbacks::Get().afterSceneAwake.Unregister(&ApplyQualityAfterSceneLoad);
    }

    RegisterRuntimeInitializeAndCleanup s_QualitySettingsHooksRegistration(InitializeQualitySettingsHooks,
        CleanupQualitySettingsHooks, 0);
}
