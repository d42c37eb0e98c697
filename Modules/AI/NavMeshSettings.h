// The scene's navigation-mesh settings. Each scene holds one; the active scene's is in use.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"

class NavMeshSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(NavMeshSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};
