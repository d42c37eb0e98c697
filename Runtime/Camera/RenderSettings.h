// The scene's render settings (ambient light, fog, skybox). Each scene holds one; the active scene's is in use.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"

class RenderSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(RenderSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};
