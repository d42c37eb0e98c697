// Lifecycle listeners hear only the notifications they answer, from the application's own state
// changes; the array delegate forwards each call to the delegates that answer it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Application.h"
#include "Shell/DisplaySurface.h"
#include "Shell/LifeCycleListener.h"

namespace
{
    struct RecordingDelegate : RenderPluginDelegate
    {
        RecordingDelegate(uint32_t life, uint32_t render) : lifeCalls(life), renderCalls(render) {}
        uint32_t AnsweredLifeCycleCalls() const override { return lifeCalls; }
        uint32_t AnsweredRenderPluginCalls() const override { return renderCalls; }
        void didFinishLaunching(const plat::Notification&) override { calls.push_back("launched"); }
        void didBecomeActive(const plat::Notification&) override { calls.push_back("active"); }
        void willResignActive(const plat::Notification&) override { calls.push_back("resign"); }
        void didEnterBackground(const plat::Notification&) override { calls.push_back("background"); }
        void willEnterForeground(const plat::Notification&) override { calls.push_back("foreground"); }
        void willTerminate(const plat::Notification&) override { calls.push_back("terminate"); }
        void mainDisplayInited(LudexDisplaySurfaceBase* surface) override
        {
            RenderPluginDelegate::mainDisplayInited(surface);
            calls.push_back("display");
        }
        void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
        {
            params->renderWidth = 64;
            calls.push_back("before");
        }
        void onAfterMainDisplaySurfaceRecreate() override { calls.push_back("after"); }
        void onFrameResolved() override { calls.push_back("resolved"); }

        uint32_t lifeCalls, renderCalls;
        std::vector<std::string> calls;
    };

    // The application's whole life: launch, background and back, terminate.
    void RunApplicationLife()
    {
        plat::Application* app = plat::Application::Create(nullptr);
        app->Launch(plat::Dictionary());
        app->BecomeActive();
        app->EnterBackground();
        app->EnterForeground();
        app->RequestTerminate();
        app->Step();  // the terminate path
        plat::Application::Destroy();
    }
}

TEST(LifeCycleListenerTest, AListenerHearsOnlyTheNotificationsItAnswersUntilItIsGone)
{
    const std::vector<std::string> all = {"launched", "active", "resign", "background", "foreground", "active",
        "resign", "terminate"};
    {
        RecordingDelegate everything(0x3F, 0);
        RecordingDelegate terminateOnly(kLifeCycleWillTerminate, 0);
        LudexAddLifeCycleListener(&everything);
        LudexAddLifeCycleListener(&terminateOnly);
        RunApplicationLife();
        EXPECT_EQ(all, everything.calls);
        EXPECT_EQ(std::vector<std::string>{"terminate"}, terminateOnly.calls);
    }
    RunApplicationLife();  // the destroyed listeners are not called
}

TEST(LifeCycleListenerTest, TheArrayForwardsEachCallToTheDelegatesThatAnswerIt)
{
    auto resolvedOnlyRef = std::make_shared<RecordingDelegate>(0, kRenderPluginFrameResolved);
    auto rebuildsRef = std::make_shared<RecordingDelegate>(kLifeCycleDidBecomeActive | kLifeCycleDidFinishLaunching,
        kRenderPluginBeforeSurfaceRecreate | kRenderPluginAfterSurfaceRecreate);
    RecordingDelegate& resolvedOnly = *resolvedOnlyRef;
    RecordingDelegate& rebuilds = *rebuildsRef;
    RenderPluginArrayDelegate array;
    array.delegateArray = {resolvedOnlyRef, rebuildsRef};
    LudexDisplaySurfaceBase surface{};
    array.mainDisplayInited(&surface);  // listens, and every element is told (the call is required)
    EXPECT_EQ(&surface, array.mainDisplaySurface);
    EXPECT_EQ(&surface, rebuilds.mainDisplaySurface);
    RenderingSurfaceParams params{};
    array.onBeforeMainDisplaySurfaceRecreate(&params);
    EXPECT_EQ(64, params.renderWidth);
    array.onAfterMainDisplaySurfaceRecreate();
    array.onFrameResolved();
    RunApplicationLife();
    EXPECT_EQ((std::vector<std::string>{"display", "resolved"}), resolvedOnly.calls);
    // The elements listen themselves once told of the display; the array forwards "active" once more,
    // and does not answer the launch.
    EXPECT_EQ(
        (std::vector<std::string>{"display", "before", "after", "launched", "active", "active", "active", "active"}),
        rebuilds.calls);
}

namespace
{
    // Empties the array it is called from, dropping the array's reference to itself.
    struct ClearingDelegate : RenderPluginDelegate
    {
        uint32_t AnsweredRenderPluginCalls() const override { return kRenderPluginFrameResolved; }
        void onFrameResolved() override
        {
            ++resolved;
            owner->delegateArray.clear();
        }
        RenderPluginArrayDelegate* owner = nullptr;
        int resolved = 0;
    };
}

TEST(LifeCycleListenerTest, TheArrayKeepsItsDelegatesAliveAndSurvivesADelegateChangingIt)
{
    std::weak_ptr<RecordingDelegate> handedOver;
    {
        RenderPluginArrayDelegate array;
        {
            auto made = std::make_shared<RecordingDelegate>(0, kRenderPluginFrameResolved);
            handedOver = made;
            array.delegateArray.push_back(made);
        }
        // Only the array refers to it now, and it is still told.
        ASSERT_FALSE(handedOver.expired());
        array.onFrameResolved();
        EXPECT_EQ(std::vector<std::string>{"resolved"}, handedOver.lock()->calls);
    }
    EXPECT_TRUE(handedOver.expired());

    RenderPluginArrayDelegate array;
    auto clearing = std::make_shared<ClearingDelegate>();
    clearing->owner = &array;
    std::weak_ptr<ClearingDelegate> clearingWeak = clearing;
    auto kept = std::make_shared<RecordingDelegate>(0, kRenderPluginFrameResolved);
    array.delegateArray = {clearing, kept};
    clearing.reset();
    // The walk goes on to the end although the first delegate emptied the array; what the array
    // dropped is released once the walk is over.
    array.onFrameResolved();
    EXPECT_TRUE(array.delegateArray.empty());
    EXPECT_TRUE(clearingWeak.expired());
    EXPECT_EQ(std::vector<std::string>{"resolved"}, kept->calls);
    EXPECT_EQ(1, kept.use_count());
}
