/*
 * Answers whether framebuffer depth should be memoryless, from a player setting and one
 * process-wide flag. The flag object listens for scene unloads from construction to destruction,
 * and each unload allows memoryless depth again.
 */
#include "Runtime/Settings/AutoMemorylessFramebufferDepth.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<AutoMemorylessFramebufferDepth, true> s_AutoMemorylessDepth(kMemDefault, 16);

    enum
    {
        kMemorylessNever = 0,
        kMemorylessAlways = 1,
        kMemorylessAutomatic = 2
    };

    int MemorylessMode()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // Without player settings the mode counts as 0, so both queries below answer false.
        return settings != nullptr ? settings->framebufferDepthMemorylessMode : kMemorylessNever;
    }
}

AutoMemorylessFramebufferDepth::AutoMemorylessFramebufferDepth() : m_Allowed(true)
{
    GlobalCallbacks::Get().sceneUnloaded.Register(&AutoMemorylessFramebufferDepth::OnSceneUnloaded);
}

AutoMemorylessFramebufferDepth::~AutoMemorylessFramebufferDepth()
{
    GlobalCallbacks::Get().sceneUnloaded.Unregister(&AutoMemorylessFramebufferDepth::OnSceneUnloaded);
}

bool AutoMemorylessFramebufferDepth::ShouldUseMemorylessDepth() const
{
    const int mode = MemorylessMode();
    // Mode 1 ignores the flag, and a value other than 1 or 2 gives false.
    return mode == kMemorylessAlways || (mode == kMemorylessAutomatic && m_Allowed);
}

void AutoMemorylessFramebufferDepth::OnSceneUnloaded(int)
{
    // The callback is static and has no object, so it goes through the holder and does nothing
    // when that has no instance.
    if (AutoMemorylessFramebufferDepth* flag = GetAutoMemorylessFramebufferDepth())
        flag->Set(true);
}

RuntimeStaticBase& GetAutoMemorylessFramebufferDepthHolder()
{
    return s_AutoMemorylessDepth;
}

AutoMemorylessFramebufferDepth* GetAutoMemorylessFramebufferDepth()
{
    return static_cast<AutoMemorylessFramebufferDepth*>(s_AutoMemorylessDepth.GetInstance());
}

bool IsFramebufferDepthMemorylessForced()
{
    return MemorylessMode() == kMemorylessAlways;
}
