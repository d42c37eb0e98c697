#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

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
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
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

void QualitySettings::Reset()
{
    Super::Reset();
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
    static const Column kColumns[6] = {
        {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Ultra", 4, 2, 2, 4, 150.0f, 1, 255, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    m_QualitySettings.assign(6, QualitySetting());
    for (int i = 0; i < 6; ++i)
    {
        const Column& c = kColumns[i];
        QualitySetting& level = m_QualitySettings[i];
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
    }
    m_CurrentQuality = 5;
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Align();
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(QualitySettings)

const QualitySetting& QualitySettings::GetCurrent() const
{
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
