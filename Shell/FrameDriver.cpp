/*
 * Runs the player's frames from display link ticks and handles the engine's callbacks for set-up,
 * presenting and frame rate. A tick passes from OnDisplayLink through repaintDisplayLink and
 * repaint to DriveOneFrame, and the finished frame comes back through LudexPresentCallback to
 * callbackPresent. The controller methods share the file's static state with the plain functions,
 * which look the controller up on each call. selectRenderingAPI has to run before renderingAPI and
 * callbackGfxInited, since both read the interface it stores. ShutdownFrameDriver puts the static
 * state back to its starting values.
 */
#include "Shell/FrameDriver.h"

#include <algorithm>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/Threads/Thread.h"
#include "Shell/DisplayManager.h"
#include "Shell/FrameStatsLog.h"
#include "Shell/LifeCycleListener.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"
#include "Shell/MetalSurface.h"

namespace
{
    // Owned here: each OpenGL ES probe replaces it and ShutdownFrameDriver releases it.
    ShellContextEGL* s_SharedContextGLES = nullptr;
    void* s_MetalBundle = nullptr;
    bool s_GraphicsInited = false;
    bool s_ProcessTouchesAfterFrame = false;
    bool s_RenderingAPISelected = false;
    bool s_RenderingAPIReported = false;
    int s_RenderingAPIOverride = -1;
    // The frame flags as they were when the frame being presented on the render thread began;
    // only the thread that drives the device touches them.
    enum
    {
        kPresentSuppressedFlag = 1,
        kPresentInactiveFlag = 2,
    };
    // Written by StorePresentFlags, which DriveOneFrame queues, and read by callbackPresent off
    // the main thread; 3 means both flags were set.
    int s_RenderThreadPresentFlags = 0;

    void StorePresentFlags(int flags, void*)
    {
        s_RenderThreadPresentFlags = flags;
    }

    void OnDisplayLink(plat::DisplayLink&, void* controller)
    {
        static_cast<LudexAppController*>(controller)->repaintDisplayLink();
    }

    // Keeps the context of the version as the shared one; false when that version cannot be made.
    bool ProbeContextGLES(int api)
    {
        // The former context is released even when the new one could not be made, so a failed
        // probe leaves the shared context null.
        ShellContextEGL* context = CreateShellContextEGL(api, nullptr);
        ReleaseShellContextEGL(s_SharedContextGLES);
        s_SharedContextGLES = context;
        return context != nullptr;
    }

    // The framework is absent here: only a player that asked for Metal gets the stand-in, which
    // draws no pixels, so a settings list naming Metal falls through to OpenGL ES.
    bool ProbeMetal()
    {
        return s_RenderingAPIOverride == 4 && ProbeMetalStandIn();
    }

    // Null while there is no display manager, no main display or no surface; it does not create
    // the manager, so the getters below can be called early.
    LudexDisplaySurfaceBase* MainDisplaySurface()
    {
        DisplayManager* manager = DisplayManager::InstanceIfExists();
        DisplayConnection* main = manager ? manager->mainDisplay() : nullptr;
        return main ? main->surface() : nullptr;
    }
}

void LudexAppController::selectRenderingAPI()
{
    if (s_RenderingAPISelected)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "[LudexAppController selectRenderingApi] called twice");
    s_RenderingAPISelected = true;
    m_RenderingAPI = 0;
    int apis[3] = {0, 0, 0};
    int count = 0;
    // An override of 0 leaves the interface at 0 without probing anything.
    if (s_RenderingAPIOverride == 0)
        return;
    // An override is the sole candidate: if 3 was asked for and fails, 2 is not tried.
    if (s_RenderingAPIOverride > 0)
        apis[count++] = s_RenderingAPIOverride;
    else
        count = LudexGetRenderingAPIs(3, apis);
    // The first entry that works wins. With the list 4, 3, 2 and no override, 4 is refused by
    // ProbeMetal, 3 is probed, and 2 is reached only if 3 fails. When none works the interface
    // stays 0.
    for (int i = 0; i < count; ++i)
    {
        const int api = apis[i];
        if ((api == 2 || api == 3) && ProbeContextGLES(api))
        {
            m_RenderingAPI = api;
            return;
        }
        if (api == 4 && ProbeMetal())
        {
            m_RenderingAPI = api;
            return;
        }
    }
}

int LudexAppController::renderingAPI() const
{
    // Running without rendering was asked for: no programming error.
    if (m_RenderingAPI == 0 && !s_RenderingAPIReported && s_RenderingAPIOverride != 0)
    {
        // Set before the report, so it is made once until shutdown; later calls just return 0.
        s_RenderingAPIReported = true;
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "[LudexAppController renderingAPI] called before [LudexAppController selectRenderingApi]");
    }
    return m_RenderingAPI;
}

bool LudexAppController::paused() const
{
    return LudexIsPaused() != 0;
}

void LudexAppController::setPaused(bool paused)
{
    LudexPause(paused ? 1 : 0);
}

void LudexAppController::createDisplayLink()
{
    if (m_DisplayLink != nullptr)
        return;
    m_DisplayLink = plat::DisplayLink::Create(&OnDisplayLink, this);
    // The link must already be stored, because callbackFramerateChange passes the rate to
    // m_DisplayLink; -1 makes it take the engine's target rate. Doing this before the link joins
    // the run loop gives the first tick the right rate.
    callbackFramerateChange(-1);
    m_DisplayLink->AddToRunLoop(plat::RunLoop::Main());
}

void LudexAppController::destroyDisplayLink()
{
    if (m_DisplayLink == nullptr)
        return;
    plat::DisplayLink* link = m_DisplayLink;
    // Cleared before the link is invalidated. When a frame destroys the link from inside its own
    // tick, repaintDisplayLink sees the member changed and leaves the old link paused.
    m_DisplayLink = nullptr;
    link->Invalidate();
    link->Release();
}

void LudexAppController::callbackFramerateChange(int framesPerSecond)
{
    const int maximum = plat::DisplayLink::GetScreenMaximumFramesPerSecond();
    if (framesPerSecond <= 0)
        framesPerSecond = LudexGetTargetFrameRate();
    // Tested on the rate before it is capped. On a 60 Hz screen with two processors, a request for
    // 120 sets the flag and the link runs at 60; a request for 30 clears it and the link runs at
    // 30.
    s_ProcessTouchesAfterFrame = framesPerSecond >= maximum && LudexGetProcessorCount() > 1;
    if (m_DisplayLink)
        m_DisplayLink->SetPreferredFramesPerSecond(std::min(framesPerSecond, maximum));
}

void LudexAppController::repaintDisplayLink()
{
    if (m_DisplayLink == nullptr)
        return;
    // The link is held across the tick; the frame may destroy it.
    plat::DisplayLink* link = m_DisplayLink;
    link->Retain();
    // Paused for the length of the tick and resumed below only if the link is still the
    // controller's.
    link->SetPaused(true);
    if (!AppInactiveFlag)
    {
        repaint();
        processTouchEvents();
    }
    // Because the old link is still retained, a new link made during the frame cannot have its
    // address, so comparing pointers is enough.
    if (m_DisplayLink == link)
        link->SetPaused(false);
    link->Release();
}

void LudexAppController::repaint()
{
    // Ticks that arrive before the engine runs or after it stops do nothing, not even the shell's
    // pass.
    if (GetLudexEngineState() != kEngineRunning)
        return;
    checkOrientationRequest();
    LudexView* view = m_GameView;
    if (view)
    {
        // Any pending surface rebuild happens here, before DriveOneFrame makes the main display's
        // context current.
        view->recreateRenderingSurfaceIfNeeded();
        view->processKeyboard();
    }
    LudexApplyPendingScreenRequests();
    // While the render thread presents, the resolutions asked for are applied here.
    if (DisplayManager* displays = DisplayManager::InstanceIfExists(); displays && !LudexIsGfxDeviceThread())
        displays->applyRequestedResolutions();
    // A paused player gets the shell's pass but no frame and no present.
    if (!LudexIsPaused())
        DriveOneFrame();
}

void LudexAppController::processTouchEvents()
{
    // Queued input is delivered by the run loop's own pass before the next tick; nothing waits here.
    if (!s_ProcessTouchesAfterFrame)
        return;
}

void LudexAppController::callbackGfxInited()
{
    if (m_RenderingAPI == apiMetal)
        InitRenderingMTL();
    else
        InitRenderingGLES();
    // Set after the interface's own set-up and before the delegate and the view are called, so
    // IsGraphicsInited already answers true to them.
    s_GraphicsInited = true;
    shouldAttachRenderDelegate();
    if (m_RenderDelegate != nullptr)
        m_RenderDelegate->mainDisplayInited(MainDisplaySurface());
    if (LudexView* view = m_GameView)
        view->recreateRenderingSurface();
    // The surface is looked up again after the view's rebuild instead of reusing the pointer given
    // to the delegate.
    if (LudexDisplaySurfaceBase* surface = MainDisplaySurface())
        surface->allowScreenshot = 1;
}

void LudexAppController::callbackPresent(const LudexFrameStats* stats)
{
    // Written before the suppression test, so frames that are not presented still get a line and a
    // number.
    WriteFrameStatsLine(stats);
    // On the render thread the flags of the frame's own start hold, not the main thread's live ones.
    const bool suppressed = Thread::IsMainThread()
        ? FirstFramePresentSuppressed || AppInactiveFlag
        : (s_RenderThreadPresentFlags & (kPresentSuppressedFlag | kPresentInactiveFlag)) != 0;
    if (suppressed)
        return;
    // With Metal the main display is presented first and the others one by one; with OpenGL ES the
    // manager presents them all.
    if (m_RenderingAPI == apiMetal)
    {
        if (DisplayConnection* main = DisplayManager::Instance().mainDisplay())
            main->present();
        DisplayManager::Instance().enumerateNonMainDisplaysWithBlock([](DisplayConnection* connection) {
            PresentNonMainDisplayMTL(connection->surfaceMTL());
        });
    }
    else
        DisplayManager::Instance().present();
}

void DriveOneFrame()
{
    CurrentContextGuardGLES guard(MainDisplaySurface());
    // Queued ahead of LudexFrameStep, so the flags travel to the device's thread before the work
    // of the frame they belong to. Suppressed and inactive together give 1 | 2 = 3.
    LudexQueueOnGfxThread(&StorePresentFlags,
        (FirstFramePresentSuppressed ? kPresentSuppressedFlag : 0) | (AppInactiveFlag ? kPresentInactiveFlag : 0));
    // Device input is updated first so that the step below works with this tick's input.
    LudexUpdateDeviceInput();
    LudexFrameStep();
}

bool IsGraphicsInited()
{
    return s_GraphicsInited;
}

void LudexDestroyDisplayLink()
{
    if (LudexAppController* controller = GetAppController())
        controller->destroyDisplayLink();
}

int LudexSelectedRenderingAPI()
{
    LudexAppController* controller = GetAppController();
    // Without a controller the answer is 0 and nothing is reported.
    return controller ? controller->renderingAPI() : 0;
}

void LudexGfxInitedCallback()
{
    if (LudexAppController* controller = GetAppController())
        controller->callbackGfxInited();
}

void LudexPresentCallback(const LudexFrameStats* stats)
{
    if (LudexAppController* controller = GetAppController())
        controller->callbackPresent(stats);
}

void LudexFramerateChangeCallback(int framesPerSecond)
{
    if (LudexAppController* controller = GetAppController())
        controller->callbackFramerateChange(framesPerSecond);
}

void* LudexGetMetalBundle()
{
    return s_MetalBundle;
}

void* LudexGetMetalDevice()
{
    return GetProbedMetalDevice();
}

void* LudexGetMetalCommandQueue()
{
    LudexDisplaySurfaceBase* surface = MainDisplaySurface();
    // static_cast checks nothing, so the api field must confirm a Metal surface before the cast.
    return surface && surface->api == apiMetal ? static_cast<LudexDisplaySurfaceMTL*>(surface)->commandQueue : nullptr;
}

void* LudexGetMetalDrawableCommandQueue()
{
    LudexDisplaySurfaceBase* surface = MainDisplaySurface();
    return surface && surface->api == apiMetal
        ? static_cast<LudexDisplaySurfaceMTL*>(surface)->drawableCommandQueue
        : nullptr;
}

ShellContextEGL* LudexGetSharedContextGLES()
{
    // Still owned by this file: the pointer is good only until the next probe or
    // ShutdownFrameDriver.
    return s_SharedContextGLES;
}

RenderSurfaceBase* LudexGetMainDisplayColorBuffer()
{
    LudexDisplaySurfaceBase* surface = MainDisplaySurface();
    return surface ? surface->engineColorBuffer : nullptr;
}

RenderSurfaceBase* LudexGetMainDisplayDepthBuffer()
{
    LudexDisplaySurfaceBase* surface = MainDisplaySurface();
    return surface ? surface->engineDepthBuffer : nullptr;
}

void LudexSetMainDisplayRenderTarget()
{
    LudexSetRenderSurfacesAsTarget(LudexGetMainDisplayColorBuffer(), LudexGetMainDisplayDepthBuffer());
}

void SetRenderingAPIOverride(int api)
{
    // Has to be set before selectRenderingAPI, which reads it once to choose its candidates;
    // setting it later does not change the interface already chosen.
    s_RenderingAPIOverride = api;
}

bool ProcessesTouchesAfterFrame()
{
    return s_ProcessTouchesAfterFrame;
}

void ShutdownFrameDriver()
{
    // Only the file's static state is reset. The controller's m_RenderingAPI and m_DisplayLink are
    // left alone, so the link needs destroyDisplayLink.
    ReleaseShellContextEGL(s_SharedContextGLES);
    s_SharedContextGLES = nullptr;
    s_MetalBundle = nullptr;
    ResetMetalStandIn();
    s_GraphicsInited = false;
    s_ProcessTouchesAfterFrame = false;
    s_RenderingAPISelected = false;
    s_RenderingAPIReported = false;
    s_RenderingAPIOverride = -1;
    s_RenderThreadPresentFlags = 0;
}
