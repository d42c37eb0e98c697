// The scene's baked-lighting settings. Each scene holds one; the active scene's is in use.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"

class LightmapSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(LightmapSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    // Whether the scene's lighting data asks for real-time global illumination.
    bool IsLightingDataEnabled() const { return m_LightingDataEnabled; }
    void SetLightingDataEnabled(bool enabled) { m_LightingDataEnabled = enabled; }

private:
    bool m_LightingDataEnabled = false;
};
