/*
 * Keeps the table of engine managers and fills it at engine start. InitializeManagerContext
 * resolves each slot's class, then LoadGlobalManagersWithoutGraphics and
 * LoadGlobalManagersWithGraphics fetch objects through an installed loader and check them against
 * those classes. Slots hold plain pointers, which WillDestroy clears when a manager goes away. The
 * world-playing flags are separate state.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include <cstdio>

#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(GameManager, Object, 9, "")
LUDEX_IMPLEMENT_ABSTRACT_CLASS(LevelGameManager, GameManager, 3, "")
LUDEX_IMPLEMENT_ABSTRACT_CLASS(GlobalGameManager, GameManager, 6, "")

ManagerContext g_ManagerContext;

namespace
{
    GlobalManagerObjectLoader g_GlobalManagerLoader = nullptr;
    GlobalManagerAssetsLoader g_GlobalManagerAssetsLoader = nullptr;
    bool g_IsWorldPlaying = true;
    bool g_IsWorldPlayingThisFrame = true;

    // Entries must stay in the order of ManagerContextIndex, since the slot number is the array
    // index: kAudioManager is 3, and so is the position of "AudioManager". The array length
    // catches an extra name at compile time, but a forgotten one leaves a null at the end.
    const char* const kManagerClassNames[kManagerCount] = {
        "PlayerSettings",
        "InputManager",
        "TagManager",
        "AudioManager",
        "ScriptMapper",
        "MonoManager",
        "GraphicsSettings",
        "TimeManager",
        "DelayedCallManager",
        "PhysicsManager",
        "BuildSettings",
        "QualitySettings",
        "ResourceManager",
        "NavMeshProjectSettings",
        "Physics2DSettings",
        "ClusterInputManager",
        "RuntimeInitializeOnLoadManager",
        "LudexConnectSettings",
        "StreamingManager",
        "VFXManager",
        "OcclusionCullingSettings",
        "RenderSettings",
        "LightmapSettings",
        "NavMeshSettings",
    };

    bool IsValidIndex(int index)
    {
        return index >= 0 && index < kManagerCount;
    }
}

void GameManager::WillDestroy()
{
    // Goes through all slots without stopping at a match, as one manager may have been put in
    // several.
    for (int i = 0; i < kManagerCount; ++i)
        if (g_ManagerContext.managers[i] == this)
            g_ManagerContext.managers[i] = nullptr;
}

Object* ManagerContext::GetManager(int index)
{
    return GetManagerFromContext(index);
}

void InitializeManagerContext()
{
    // Has to run before the loaders: with null types the first stage fails at its first manager
    // and the second skips every slot.
    for (int i = 0; i < kManagerCount; ++i)
        g_ManagerContext.managerTypes[i] = TypeManager::Get().ClassNameToType(kManagerClassNames[i], false);
}

void SetManagerInContext(int index, Object* manager)
{
    if (IsValidIndex(index))
        g_ManagerContext.managers[index] = manager;
}

Object** GetManagerContext()
{
    // Writes through this pointer get no index check, unlike SetManagerInContext.
    return g_ManagerContext.managers;
}
ManagerContext& GetManagerContextRecord()
{
    return g_ManagerContext;
}
const char* GetManagerClassName(int index)
{
    return IsValidIndex(index) ? kManagerClassNames[index] : "";
}

void SetGlobalManagerObjectLoader(GlobalManagerObjectLoader loader)
{
    g_GlobalManagerLoader = loader;
}

core::string LoadGlobalManagersWithoutGraphics(const char* path)
{
    static const int kIndices[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings,
        kRuntimeInitializeOnLoadManager};
    for (int index : kIndices)
    {
        // File IDs start at 1, slots at 0: kBuildSettings, slot 10, is file ID 11. Without an
        // installed loader every manager counts as missing.
        Object* object = g_GlobalManagerLoader ? g_GlobalManagerLoader(path, index + 1) : nullptr;
        if (object && (!object->GetTypeFromIndex() || !object->Is<Object>()))
            object = nullptr;
        g_ManagerContext.managers[index] = object;
        const ClassDescriptor* expected = g_ManagerContext.managerTypes[index];
        // The first failure returns at once; slots filled before it stay filled and those of later
        // managers aren't touched.
        if (!object || !expected || !object->Is(expected))
        {
            char text[512];
            std::snprintf(text, sizeof(text),
                "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
                "editor and platform support versions.",
                expected ? expected->className : kManagerClassNames[index], index);
            return core::string(text);
        }
    }
    return core::string();
}

void SetGlobalManagerAssetsLoader(GlobalManagerAssetsLoader loader)
{
    g_GlobalManagerAssetsLoader = loader;
}

core::string LoadGlobalManagersWithGraphics(const char* path, const char* assetsPath, int32_t mask)
{
    for (int index = 0; index < kGlobalManagerCount; ++index)
    {
        // A skipped slot keeps its content, so managers from the first stage survive when their
        // bit is clear. A mask of 5 selects slots 0 and 2.
        if (!(uint32_t(mask) & (1u << index)) || g_ManagerContext.managerTypes[index] == nullptr)
            continue;
        Object* object = g_GlobalManagerLoader ? g_GlobalManagerLoader(path, index + 1) : nullptr;
        if (object && (!object->GetTypeFromIndex() || !object->Is<Object>()))
            object = nullptr;
        // Accessors cast a slot's object to its class: an object of another class leaves the slot empty.
        if (object && !object->Is(g_ManagerContext.managerTypes[index]))
            object = nullptr;
        g_ManagerContext.managers[index] = object;
    }
    // Tested after the loop, so the managers that could be loaded are in place even when this
    // error is returned.
    if (g_GlobalManagerAssetsLoader == nullptr)
        return core::string("PreloadData is missing. It should always be there.");
    return g_GlobalManagerAssetsLoader(assetsPath);
}

bool IsWorldPlaying()
{
    return g_IsWorldPlaying;
}
bool IsWorldPlayingThisFrame()
{
    return g_IsWorldPlayingThisFrame;
}

void SetWorldPlayingThisFrame(bool playing)
{
    g_IsWorldPlayingThisFrame = playing;
}
