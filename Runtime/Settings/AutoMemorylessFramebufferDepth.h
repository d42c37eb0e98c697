// The framebuffer depth policy of the player setting framebufferDepthMemorylessMode: 0 never uses
// memoryless depth, 1 always, 2 only while the process-wide flag below allows it. Scene unloads
// set the flag; a framebuffer grab that meets memoryless depth clears it until the next unload.
#pragma once

class RuntimeStaticBase;

class AutoMemorylessFramebufferDepth
{
public:
    AutoMemorylessFramebufferDepth();
    ~AutoMemorylessFramebufferDepth();
    AutoMemorylessFramebufferDepth(const AutoMemorylessFramebufferDepth&) = delete;
    AutoMemorylessFramebufferDepth& operator=(const AutoMemorylessFramebufferDepth&) = delete;

    void Set(bool value) { m_Allowed = value; }
    bool IsAllowed() const { return m_Allowed; }
    // Mode 1, or mode 2 while allowed; the mode is read from the player settings on every call.
    bool ShouldUseMemorylessDepth() const;
    static void OnSceneUnloaded(int sceneHandle);

private:
    bool m_Allowed;
};

// Null before start-up and after shutdown.
AutoMemorylessFramebufferDepth* GetAutoMemorylessFramebufferDepth();
// The process-wide holder of the flag object.
RuntimeStaticBase& GetAutoMemorylessFramebufferDepthHolder();
// True exactly when framebufferDepthMemorylessMode is 1.
bool IsFramebufferDepthMemorylessForced();
