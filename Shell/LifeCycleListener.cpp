/*
 * Connects plug-in objects to application state notifications and render events. A fixed table
 * ties each life-cycle bit to a notification name and a static observer; subscribing reads it
 * against the bits a listener reports, and destruction reads it again to unsubscribe. A render
 * delegate subscribes when it is handed the main display surface. The array delegate is a render
 * delegate too: each event it receives is passed on to the delegates whose own bits ask for it.
 */
#include "Shell/LifeCycleListener.h"

#include "Platform/UIKit/Application.h"
#include "Shell/LudexAppController.h"

namespace
{
    // The member function is a template argument, so each instantiation is a plain function with
    // its own address, as the notification centre needs. The void* must have started as a
    // LifeCycleListener*: the cast back cannot adjust a pointer to another base or to a derived
    // class.
    template<void (LifeCycleListener::*Call)(const plat::Notification&)>
    void ForwardLifeCycle(const plat::Notification& notification, void* listener)
    {
        (static_cast<LifeCycleListener*>(listener)->*Call)(notification);
    }

    struct LifeCycleSubscription
    {
        uint32_t call;
        // Address of the name variable, not the name: it is read only when subscribing, so the
        // table does not depend on when that variable gets its value.
        const char* const* name;
        plat::NotificationObserver observer;
    };

    // Both subscribing and unsubscribing depend on this table, so a new life-cycle call needs a
    // row here besides its bit.
    const LifeCycleSubscription kLifeCycleSubscriptions[] = {
        {kLifeCycleDidFinishLaunching, &plat::kApplicationDidFinishLaunchingNotification,
            &ForwardLifeCycle<&LifeCycleListener::didFinishLaunching>},
        {kLifeCycleDidBecomeActive, &plat::kApplicationDidBecomeActiveNotification,
            &ForwardLifeCycle<&LifeCycleListener::didBecomeActive>},
        {kLifeCycleWillResignActive, &plat::kApplicationWillResignActiveNotification,
            &ForwardLifeCycle<&LifeCycleListener::willResignActive>},
        {kLifeCycleDidEnterBackground, &plat::kApplicationDidEnterBackgroundNotification,
            &ForwardLifeCycle<&LifeCycleListener::didEnterBackground>},
        {kLifeCycleWillEnterForeground, &plat::kApplicationWillEnterForegroundNotification,
            &ForwardLifeCycle<&LifeCycleListener::willEnterForeground>},
        {kLifeCycleWillTerminate, &plat::kApplicationWillTerminateNotification,
            &ForwardLifeCycle<&LifeCycleListener::willTerminate>},
    };

    // Null entries are skipped, and each delegate is asked for its bits just before its turn, so a
    // change made during an earlier call already counts.
    template<typename Call>
    void ForEachAnswering(const std::vector<std::shared_ptr<RenderPluginDelegate>>& delegates,
        bool (*answers)(RenderPluginDelegate&), Call call)
    {
        // Walks a copy: a delegate may change the array (or drop itself from it) while it is called.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the point
        const std::vector<std::shared_ptr<RenderPluginDelegate>> walked = delegates;
        // The copied pointers keep each delegate alive until the walk ends, even one removed
        // meanwhile; a delegate added during the walk is first called on the next event.
        for (const std::shared_ptr<RenderPluginDelegate>& d : walked)
            if (d != nullptr && answers(*d))
                call(*d);
    }

    // With the bit as template argument the test keeps the plain function type that
    // ForEachAnswering takes. For bit 4, a delegate reporting 6 passes and one reporting 3 does
    // not.
    template<uint32_t Bit>
    bool AnswersLifeCycle(RenderPluginDelegate& d)
    {
        return (d.AnsweredLifeCycleCalls() & Bit) != 0;
    }

    template<uint32_t Bit>
    bool AnswersRender(RenderPluginDelegate& d)
    {
        return (d.AnsweredRenderPluginCalls() & Bit) != 0;
    }

    bool AnswersMainDisplay(RenderPluginDelegate&)
    {
        return true;  // required of every render delegate
    }
}

// Goes through all rows, subscribed or not: the derived part is already gone here, so asking
// AnsweredLifeCycleCalls would reach the base version and give 0.
LifeCycleListener::~LifeCycleListener()
{
    for (const LifeCycleSubscription& s : kLifeCycleSubscriptions)
        plat::NotificationCenter::Default().RemoveObserver(s.observer, this);
}

void LudexAddLifeCycleListener(LifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    // Read once: bits that change later neither add nor drop a subscription. A value of 6 (2 + 4)
    // subscribes didBecomeActive and willResignActive.
    const uint32_t answered = listener->AnsweredLifeCycleCalls();
    for (const LifeCycleSubscription& s : kLifeCycleSubscriptions)
        if ((answered & s.call) != 0)
            plat::NotificationCenter::Default().AddObserver(*s.name, s.observer, listener);
}

// An override that leaves out this base version gets no surface stored and no notifications from
// here.
void RenderPluginDelegate::mainDisplayInited(LudexDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    LudexAddLifeCycleListener(this);
}

// The bits are fixed and do not depend on the current delegates, so one that joins the array after
// the subscription is still reached.
uint32_t RenderPluginArrayDelegate::AnsweredLifeCycleCalls() const
{
    return kLifeCycleDidBecomeActive | kLifeCycleWillResignActive | kLifeCycleDidEnterBackground |
        kLifeCycleWillEnterForeground | kLifeCycleWillTerminate;
}

uint32_t RenderPluginArrayDelegate::AnsweredRenderPluginCalls() const
{
    return kRenderPluginBeforeSurfaceRecreate | kRenderPluginAfterSurfaceRecreate | kRenderPluginFrameResolved;
}

void RenderPluginArrayDelegate::mainDisplayInited(LudexDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    ForEachAnswering(delegateArray, &AnswersMainDisplay, [surface](RenderPluginDelegate& d) {
        d.mainDisplayInited(surface);
    });
}

// The delegates share one parameter block, so a later one sees what an earlier one changed.
void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    ForEachAnswering(delegateArray, &AnswersRender<kRenderPluginBeforeSurfaceRecreate>,
        [params](RenderPluginDelegate& d) { d.onBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    ForEachAnswering(delegateArray, &AnswersRender<kRenderPluginAfterSurfaceRecreate>, [](RenderPluginDelegate& d) {
        d.onAfterMainDisplaySurfaceRecreate();
    });
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    ForEachAnswering(delegateArray, &AnswersRender<kRenderPluginFrameResolved>, [](RenderPluginDelegate& d) {
        d.onFrameResolved();
    });
}

void RenderPluginArrayDelegate::didBecomeActive(const plat::Notification& n)
{
    ForEachAnswering(delegateArray, &AnswersLifeCycle<kLifeCycleDidBecomeActive>, [&n](RenderPluginDelegate& d) {
        d.didBecomeActive(n);
    });
}

void RenderPluginArrayDelegate::willResignActive(const plat::Notification& n)
{
    ForEachAnswering(delegateArray, &AnswersLifeCycle<kLifeCycleWillResignActive>, [&n](RenderPluginDelegate& d) {
        d.willResignActive(n);
    });
}

void RenderPluginArrayDelegate::didEnterBackground(const plat::Notification& n)
{
    ForEachAnswering(delegateArray, &AnswersLifeCycle<kLifeCycleDidEnterBackground>, [&n](RenderPluginDelegate& d) {
        d.didEnterBackground(n);
    });
}

void RenderPluginArrayDelegate::willEnterForeground(const plat::Notification& n)
{
    ForEachAnswering(delegateArray, &AnswersLifeCycle<kLifeCycleWillEnterForeground>, [&n](RenderPluginDelegate& d) {
        d.willEnterForeground(n);
    });
}

void RenderPluginArrayDelegate::willTerminate(const plat::Notification& n)
{
    ForEachAnswering(delegateArray, &AnswersLifeCycle<kLifeCycleWillTerminate>, [&n](RenderPluginDelegate& d) {
        d.willTerminate(n);
    });
}

// Looks the delegate up again for each frame, so no pointer to a replaced one is kept.
void NotifyRenderDelegateFrameResolved()
{
    LudexAppController* controller = GetAppController();
    RenderPluginDelegate* d = controller != nullptr ? controller->renderDelegate() : nullptr;
    if (d != nullptr && (d->AnsweredRenderPluginCalls() & kRenderPluginFrameResolved) != 0)
        d->onFrameResolved();
}
