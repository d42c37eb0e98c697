// Observers for native rendering plug-ins: LifeCycleListener turns the application's state
// notifications into calls, RenderPluginDelegate also hears about the main display surface and
// each resolved frame, and RenderPluginArrayDelegate fans every call out to its delegates. The
// application controller holds one render delegate (LudexAppController::setRenderDelegate).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/UIKit/Notifications.h"

struct LudexDisplaySurfaceBase;
struct RenderingSurfaceParams;

enum LifeCycleCall : uint32_t
{
    kLifeCycleDidFinishLaunching = 1u << 0,
    kLifeCycleDidBecomeActive = 1u << 1,
    kLifeCycleWillResignActive = 1u << 2,
    kLifeCycleDidEnterBackground = 1u << 3,
    kLifeCycleWillEnterForeground = 1u << 4,
    kLifeCycleWillTerminate = 1u << 5,
};

class LifeCycleListener
{
public:
    LifeCycleListener() = default;
    LifeCycleListener(const LifeCycleListener&) = delete;
    LifeCycleListener& operator=(const LifeCycleListener&) = delete;
    // Stops listening, so a notification never reaches a destroyed listener.
    virtual ~LifeCycleListener();

    // The calls the object answers (LifeCycleCall bits); only those are subscribed.
    virtual uint32_t AnsweredLifeCycleCalls() const { return 0; }
    virtual void didFinishLaunching(const plat::Notification&) {}
    virtual void didBecomeActive(const plat::Notification&) {}
    virtual void willResignActive(const plat::Notification&) {}
    virtual void didEnterBackground(const plat::Notification&) {}
    virtual void willEnterForeground(const plat::Notification&) {}
    virtual void willTerminate(const plat::Notification&) {}
};

// Subscribes each call the listener answers to its application notification, from any sender.
void LudexAddLifeCycleListener(LifeCycleListener* listener);

enum RenderPluginCall : uint32_t
{
    kRenderPluginBeforeSurfaceRecreate = 1u << 0,
    kRenderPluginAfterSurfaceRecreate = 1u << 1,
    kRenderPluginFrameResolved = 1u << 2,
};

class RenderPluginDelegate : public LifeCycleListener
{
public:
    // The optional render calls the object answers (RenderPluginCall bits).
    virtual uint32_t AnsweredRenderPluginCalls() const { return 0; }
    // Stores the surface and starts listening to the application's notifications.
    virtual void mainDisplayInited(LudexDisplaySurfaceBase* surface);
    // The parameters may be changed before the main surface is rebuilt with them.
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}

    LudexDisplaySurfaceBase* mainDisplaySurface = nullptr;  // not owned
};

// Forwards every call, with its argument, to each delegate that answers it, in order. It does
// not answer didFinishLaunching. The array holds a reference to each delegate, so a delegate
// handed over lives at least as long as the array keeps it.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    uint32_t AnsweredLifeCycleCalls() const override;
    uint32_t AnsweredRenderPluginCalls() const override;
    void mainDisplayInited(LudexDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const plat::Notification& n) override;
    void willResignActive(const plat::Notification& n) override;
    void didEnterBackground(const plat::Notification& n) override;
    void willEnterForeground(const plat::Notification& n) override;
    void willTerminate(const plat::Notification& n) override;

    std::vector<std::shared_ptr<RenderPluginDelegate>> delegateArray;
};

// The application controller's render delegate at the moments it is told (null does nothing).
void NotifyRenderDelegateFrameResolved();
