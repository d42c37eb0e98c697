// Game managers (the engine's settings and singletons) and the manager context: one table from
// which every subsystem reaches them by a fixed index.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"

class GameManager : public Object
{
    LUDEX_DECLARE_OBJECT(GameManager, Object)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    // Clears every slot of the manager context that holds this manager.
    void WillDestroy() override;
};

// Managers stored in each scene.
class LevelGameManager : public GameManager
{
    LUDEX_DECLARE_OBJECT(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetTypeFromIndex() ? GetTypeFromIndex()->className : GetClassName(); }
};

// Managers stored in the global managers file.
class GlobalGameManager : public GameManager
{
    LUDEX_DECLARE_OBJECT(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetTypeFromIndex() ? GetTypeFromIndex()->className : GetClassName(); }
};

enum ManagerContextIndex
{
    kPlayerSettings = 0,
    kInputManager,
    kTagManager,
    kAudioManager,
    kScriptMapper,
    kMonoManager,
    kGraphicsSettings,
    kTimeManager,
    kDelayedCallManager,
    kPhysicsManager,
    kBuildSettings,
    kQualitySettings,
    kResourceManager,
    kNavMeshProjectSettings,
    kPhysics2DSettings,
    kClusterInputManager,
    kRuntimeInitializeOnLoadManager,
    kLudexConnectSettings,
    kStreamingManager,
    kVFXManager,
    kGlobalManagerCount,
    kOcclusionCullingSettings = kGlobalManagerCount,
    kRenderSettings,
    kLightmapSettings,
    kNavMeshSettings,
    kManagerCount
};

struct ManagerContext
{
    Object* managers[kManagerCount];
    const ClassDescriptor* managerTypes[kManagerCount];

    static Object* GetManager(int index);
};

// The one context, zeroed at static initialisation; written through SetManagerInContext and the
// managers' loading and destruction.
extern ManagerContext g_ManagerContext;

// Fills the descriptor of every slot from its class name (null for classes not compiled in).
void InitializeManagerContext();
// Inline: every manager lookup of a frame comes through here.
inline Object* GetManagerFromContext(int index)
{
    return unsigned(index) < unsigned(kManagerCount) ? g_ManagerContext.managers[index] : nullptr;
}
inline bool HasManagerInContext(int index)
{
    return GetManagerFromContext(index) != nullptr;
}
void SetManagerInContext(int index, Object* manager);
Object** GetManagerContext();
ManagerContext& GetManagerContextRecord();
// The class name of a slot, as listed in the context table.
const char* GetManagerClassName(int index);

// Resolves local file ID `fileID` of the global managers file at `path` to a loaded object (null
// when absent). The engine start installs the persistent manager's lookup; tests install their own.
typedef Object* (*GlobalManagerObjectLoader)(const char* path, int64_t fileID);
void SetGlobalManagerObjectLoader(GlobalManagerObjectLoader loader);

// First stage of the engine start: loads the managers needed without graphics. Returns an error
// text, empty on success.
core::string LoadGlobalManagersWithoutGraphics(const char* path);

// Second stage of the engine start: every slot below 20 whose bit is set in the mask and whose
// class is compiled in is loaded from the managers file (a missing one stays null), then the
// assets file's preload data and the whole assets file through the installed assets loader.
// Returns an error text, empty on success.
core::string LoadGlobalManagersWithGraphics(const char* path, const char* assetsPath, int32_t mask);
// Loads the preload data (local file ID 1) of the assets file, its assets and then the whole
// file; an error text, empty on success. The engine start installs the persistent manager's.
typedef core::string (*GlobalManagerAssetsLoader)(const char* assetsPath);
void SetGlobalManagerAssetsLoader(GlobalManagerAssetsLoader loader);

// Whether the world is playing: always true in the player.
bool IsWorldPlaying();
// Whether the world plays in the current frame: the value sampled when the player loop's frame began.
bool IsWorldPlayingThisFrame();
void SetWorldPlayingThisFrame(bool playing);
