// The display kind: a provider tells the engine, once per frame on the render thread, which render
// passes the next frame has (eye poses, projections, viewports, target textures) and gets each
// finished frame back. The main thread and the render thread share two double buffers only.
#pragma once

#include <atomic>

#include "Modules/XR/Subsystems/Display/XRTextureManager.h"
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Runtime/VR/VRDevice.h"

class XRDisplaySubsystem;

// A display descriptor taken in from a manifest is also the engine's device-initialization hook,
// which only points the caller at the subsystem API.
class XRDisplaySubsystemDescriptor
    : public XRBuiltinDescriptorOf<XRDisplaySubsystemDescriptor, XRDisplaySubsystem>,
      public IVRDeviceInitialization
{
public:
    XRDisplaySubsystemDescriptor();
    ~XRDisplaySubsystemDescriptor() override;
    void RegisterProviderInterface() override;
    void TransferKindFields(JSONRead& reader) override;
    void OnRegistered() override;
    void OnUnregistered() override;

    void LoadDeviceByName(const char* name) override;
    void GetSupportedDevices(dynamic_array<core::string>& names) override;
    void SetEnabled(bool enabled) override;

    bool splashScreenIsWorldLocked = false;
    bool disablesLegacyVr = false;
};

// The two process-wide scales the frame hints carry, both 1 at start.
float GetXRRenderViewportScale();
void SetXRRenderViewportScale(float scale);
float GetXRRenderScale();
void SetXRRenderScale(float scale);

// Two copies of a block: one side writes `next`, the other reads `current`; a swap (only while
// neither side is busy) makes next current and a copy of it the new next.
template<typename Block>
struct XRDoubleBuffer
{
    XRDoubleBuffer() : copies(), index(0), current(&copies[0]), next(&copies[1]) {}
    XRDoubleBuffer(const XRDoubleBuffer&) = delete;
    XRDoubleBuffer& operator=(const XRDoubleBuffer&) = delete;
    void Swap()
    {
        index ^= 1;
        current = next;
        next = current == &copies[0] ? &copies[1] : &copies[0];
        *next = *current;
    }

    Block copies[2];
    int index;
    Block* current;
    Block* next;
};

// What the main thread hands the render thread.
struct XRDisplayFrameSettings
{
    const LudexXRDisplayGraphicsThreadProvider* provider;
    class XRDisplaySubsystem* subsystem;
    LudexXRFrameHints hints;
};

// What the render thread hands the main thread.
struct XRDisplayFrame
{
    int32_t status;
    LudexXRNextFrameDesc desc;
    double populateTime;
    LudexXRGraphicsStartInfo startInfo;
    float viewport[4];
};

class XRDisplaySubsystem : public XRSubsystem
{
public:
    XRDisplaySubsystem();
    ~XRDisplaySubsystem() override;

    int32_t Initialize() override;
    int32_t Start() override;
    void Stop() override;
    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRDisplaySubsystem"; }

    // Entries 1, 2 and 6 of the display table.
    static int32_t RegisterProvider(LudexSubsystemHandle handle, const LudexXRDisplayProvider* provider);
    static int32_t RegisterGraphicsThreadProvider(LudexSubsystemHandle handle,
        const LudexXRDisplayGraphicsThreadProvider* provider);
    static int32_t GetLegacyNativePointer(LudexSubsystemHandle handle, uint64_t* pointer);
    // Entries 3 to 5: textures are made or destroyed at the next swap. A full request ring
    // refuses the request with 1.
    static int32_t CreateTexture(LudexSubsystemHandle handle, const LudexXRRenderTextureDesc* desc, int32_t* id);
    static int32_t QueryTextureDesc(LudexSubsystemHandle handle, int32_t id, LudexXRRenderTextureDesc* desc);
    static int32_t DestroyTexture(LudexSubsystemHandle handle, int32_t id);

    XRTextureManager& GetTextureManager() { return m_Textures; }
    const XRTextureManager& GetTextureManager() const { return m_Textures; }

    // What the main thread may read: the frame the render thread finished before the last swap.
    const XRDisplayFrame& GetCurrentFrame() const { return *m_Frames.current; }
    const LudexXRFrameHints& GetNextHints() const { return m_Settings.next->hints; }
    const LudexXRDisplayState& GetDisplayState() const { return m_DisplayState; }
    // Set (on the render thread) once a provider of one of the two oldest table versions is asked
    // for a frame: its eye poses are taken as given.
    bool UsesLegacyEyePoses() const { return m_LegacyEyePoses.load(std::memory_order_relaxed); }
    void MarkLegacyEyePoses() { m_LegacyEyePoses.store(true, std::memory_order_relaxed); }

    // Works the frame hints out into the next frame-settings block, accumulating its change mask.
    void UpdateHints();
    // The hints update in list 4 (worked out once at once when installed); the legacy device
    // bridge installs it.
    void SetHintsInstalled(bool installed);

    // Called with the instance and whether it has focus when the focus changes; the managed
    // layer installs it (null: nobody listens).
    typedef void (*FocusChangedFunction)(XRDisplaySubsystem& subsystem, bool focused);
    static void SetFocusChangedHandler(FocusChangedFunction handler);

private:
    enum RenderThreadCall
    {
        kCallStart = 1,
        kCallSubmit,
        kCallPopulate,
        kCallStop,
    };
    static void OnRenderThread(int call, void* self);
    void RunGraphicsCall(int call);
    int32_t CallWrapped(int call);
    void QueueGraphicsCall(int call);
    // Waits until the render thread has run everything queued so far, then runs the swap list.
    static void WaitForRenderThread();

    static void OnPollDisplayState(void* self);
    static void OnUpdateHints(void* self);
    static void OnFrameCheck(void* self);
    static void OnSubmitRequest(void* self);
    static void OnPopulateRequest(void* self);
    static void OnSwap(void* self);
    static void OnPauseChanged(void* self, bool paused);
    void RegisterFrameCallbacks(bool registered);

    LudexXRDisplayProvider m_Provider;
    LudexXRDisplayGraphicsThreadProvider m_GraphicsProvider;
    XRDoubleBuffer<XRDisplayFrameSettings> m_Settings;
    XRDoubleBuffer<XRDisplayFrame> m_Frames;
    // The render thread's view: where the blocks it reads and writes are, and its own copy of the
    // start info.
    struct RenderThreadContext
    {
        XRDisplayFrameSettings* const* currentSettings;
        XRDisplayFrame* const* nextFrame;
        LudexXRGraphicsStartInfo startInfo;
    } m_RenderContext;
    LudexXRDisplayState m_DisplayState;
    XRTextureManager m_Textures;
    std::atomic<bool> m_LegacyEyePoses;
    bool m_PauseHandlerRegistered;
    bool m_HintsInstalled;
    bool m_FrameCallbacksRegistered;
};
