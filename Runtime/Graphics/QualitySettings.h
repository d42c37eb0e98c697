// The global manager of quality levels: the named levels with their rendering trade-offs and the
// index of the current one. The player's chosen level is kept in the preferences under
// "LudexGraphicsQuality"; a level that becomes current pushes a few values into the systems that
// cache them, and every other value is read where it is used.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"

struct QualitySetting
{
    core::string name = core::string("Very Low");
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t shadowmaskMode = 0;
    int32_t skinWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 16;
    bool asyncUploadPersistentBuffer = true;
    float resolutionScalingFixedDPIFactor = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(QualitySettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    QualitySettings(MemLabelId label, ObjectCreationMode mode);

    // The six default levels, "Very Low" to "Ultra", with "Ultra" current.
    void Reset() override;
    // Repairs out-of-range values; an empty list gets the default "High" level.
    void CheckConsistency() override;
    // Takes the stored player choice (clamped to the list) and applies the current level.
    void AwakeFromLoad(int32_t awakeMode) override;
    // Pushes the current level into the systems that cache its values. With checkDisplay, a change
    // of anti-aliasing or v-sync from the previous level re-requests the screen resolution.
    void ApplySettings(int previousIndex, bool checkDisplay);

    // The current level's shadow distance; the setter keeps it at 0 or above.
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    void SetShadowDistance(float distance);
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }

    int GetLevelCount() const { return int(m_QualitySettings.size()); }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // The current level; a default level when the list is empty or the index lies outside it.
    const QualitySetting& GetCurrent() const;
    std::vector<QualitySetting>& GetLevels() { return m_QualitySettings; }
    void SetCurrentIndex(int index) { m_CurrentQuality = index; }

    // The flag byte passes are checked against: bit 0 allows passes that need soft vegetation.
    uint8_t GetCurrentPassFlags() const { return GetCurrent().softVegetation ? 1 : 0; }

    // The level defaults of the table, by index 0 to 5.
    static QualitySetting MakeDefaultLevel(int index);

private:
    template<class TransferFunction>
    void TransferOldLevels(TransferFunction& transfer);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// The preferences key of the player's chosen level.
#define QUALITY_SETTINGS_PREFERENCE_KEY "LudexGraphicsQuality"

// The manager in the manager context, null when none is loaded.
QualitySettings* GetQualitySettingsPtr();
