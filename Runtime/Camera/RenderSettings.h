// The scene's render settings (ambient light, fog, skybox). Each scene holds one; the active scene's is in use.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"

class Material;

class RenderSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(RenderSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    // The scene's sky material, or null when the reference does not resolve. Run-time only: not
    // part of the stored form yet.
    Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Material* material);

private:
    int32_t m_SkyboxMaterial = 0;
};

// The active scene's render settings, or null.
RenderSettings* GetRenderSettingsPtr();
