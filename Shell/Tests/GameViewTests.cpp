// The game view inside the running shell: input-script taps, drags and keys reach each frame's
// touch snapshot and key state, scripts' orientation requests move the view between its root
// controllers, device rotations follow the allowed orientations, the cutout of a device reaches
// the screen manager; sensors and controllers are turned to the interface and polled; hardware
// key commands are released half a second after their last repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/Output.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Shell/DisplaySurface.h"
#include "Shell/LudexViewControllers.h"
#include "Shell/Tests/GameViewTestSupport.h"

using namespace GameViewTests;

namespace
{

    // The phase of the first published touch per frame, -1 for none.
    std::vector<int> FirstPhases()
    {
        std::vector<int> phases;
        // Every frame adds one entry, touched or not, so phases[i] always describes s_Frames[i].
        for (const FrameRecord& frame : s_Frames)
            phases.push_back(frame.touches.empty() ? -1 : frame.touches[0].phase);
        return phases;
    }
}

TEST_F(GameViewTest, AScriptedTapIsBeganThenEndedThenGone)
{
    // A command marked @n shows up in s_Frames[n + 2] in these tests, so this tap begins in frame
    // 6.
    Start("@4 tap 200 400\n");
    Step(6);
    // The first two frames are the game UI's own, the first unpresented; then one a display-link
    // refresh. The frames below are read only where the phases say they hold the tap.
    std::vector<int> phases = FirstPhases();
    // Start's two passes and the six here give nine frames, as start-up renders one more than it
    // has passes. The tap takes exactly two of them, one for its beginning and one for its end.
    const std::vector<int> expected = {-1, -1, -1, -1, -1, -1, kTouchBegan, kTouchEnded, -1};
    ASSERT_EQ(expected, phases);
    const Touch& began = s_Frames[6].touches[0];
    EXPECT_FLOAT_EQ(200.0f, began.position.x) << "script pixels are screen pixels";
    // The script counts y from the top and the published touch from the bottom: on a screen of 667
    // points at scale 2, 1334 - 400 = 934.
    EXPECT_FLOAT_EQ(1334.0f - 400.0f, began.position.y);
    // The finger lifts where it landed, so the closing frame carries no movement.
    EXPECT_EQ(0.0f, s_Frames[7].touches[0].deltaPosition.x);
}

TEST_F(GameViewTest, AScriptedDragMovesOnceAFrameAndItsDeltasSumToTheDistance)
{
    // The drag runs from (100, 100) to (300, 100) in 4 steps, which appear below as four moved
    // phases between began and ended.
    Start("@3 drag 100 100 300 100 4\n");
    Step(8);
    float sum = 0;
    std::vector<int> phases;
    for (const FrameRecord& frame : s_Frames)
    {
        // Frames before and after the drag hold no touch and are skipped, so the phase list shows
        // the drag alone.
        if (frame.touches.empty())
            continue;
        phases.push_back(frame.touches[0].phase);
        sum += frame.touches[0].deltaPosition.x;
    }
    const std::vector<int> expected = {kTouchBegan, kTouchMoved, kTouchMoved, kTouchMoved, kTouchMoved, kTouchEnded};
    EXPECT_EQ(expected, phases);
    // 300 - 100 = 200: no part of the distance is lost or counted twice between frames.
    EXPECT_FLOAT_EQ(200.0f, sum);
}

TEST_F(GameViewTest, AScriptedKeyIsDownInExactlyOneFrame)
{
    // Two ways to press the key: a tap that goes down and up by itself, and a hold from @6 until
    // the release at @8.
    Start("@3 key space\n@6 key-down space\n@8 key-up space\n");
    Step(8);
    int downFrames = 0;
    std::vector<bool> held;
    for (const FrameRecord& frame : s_Frames)
    {
        // Adds one for a frame with a fresh press, so a held key does not count again in its
        // second frame.
        downFrames += frame.spaceDown;
        held.push_back(frame.spaceHeld);
    }
    EXPECT_EQ(2, downFrames) << "once for the tap, once for the hold";
    // With the offset of two frames, the tap at @3 is held in frame 5 only, and the hold from @6
    // to @8 covers frames 8 and 9 but not 10.
    const std::vector<bool> expected = {false, false, false, false, false, true, false, false, true, true, false};
    EXPECT_EQ(expected, held);

    plat::InputScript script;
    core::string error;
    // Parse takes the length without the terminating null: 4 bytes here, 16 and 17 below. A
    // failure returns false and names the line in the error text.
    EXPECT_FALSE(script.Parse("key\n", 4, error));
    EXPECT_STREQ("input script line 1: 'key' needs an argument", error.c_str());
    EXPECT_FALSE(script.Parse("key no such key\n", 16, error));
    EXPECT_STREQ("input script line 1: unknown key 'no such key'", error.c_str());
    EXPECT_TRUE(script.Parse("key left   shift\n", 17, error)) << "key names of several words";
    // The three blanks between the words are stored as one, which gives the key's usual name.
    EXPECT_STREQ("left shift", script.GetCommands().back().argument.c_str());
}

namespace
{
    void RecordTransactionDepth(const plat::Notification&, void* depths)
    {
        // The observer's context pointer is the test's vector, so each posting leaves one entry
        // with the transaction depth at that moment.
        static_cast<std::vector<int>*>(depths)->push_back(plat::Transaction::GetDepth());
    }
}

TEST_F(GameViewTest, AScriptOrientationRequestMovesTheViewIntoTheLockedController)
{
    Start();
    ASSERT_EQ(1, View()->contentOrientation());
    // Taken after Start, whose own rebuilds would otherwise be counted in the comparison at the
    // end.
    const int rebuilds = View()->surfaceRebuildCount();
    // The request is only noted here; the step below carries it out.
    EXPECT_EQ(4, GetScreenManagerIPhone().RequestOrientation(4));
    std::vector<int> depths;
    plat::NotificationCenter::Default().AddObserver("kLudexViewWillAppear", &RecordTransactionDepth, &depths);
    Step();
    // The list is a local of this test, so the observer is taken off again before the list can go
    // out of scope.
    plat::NotificationCenter::Default().RemoveObserver(&RecordTransactionDepth, &depths);
    // One entry means the notification came once, and its value 1 means a single transaction was
    // open. The check after it shows that transaction closed again.
    EXPECT_EQ(std::vector<int>{1}, depths) << "the new root appears inside one transaction";
    EXPECT_EQ(0, plat::Transaction::GetDepth());
    plat::ViewController* root = m_Controller->rootViewController();
    EXPECT_EQ(m_Controller->cachedViewController(4), root) << "the landscape-left-only controller";
    // The mask has one bit per orientation number, and 1 << 4 = 16, so this controller accepts
    // orientation 4 and nothing else.
    EXPECT_EQ(16u, root->GetSupportedInterfaceOrientations());
    EXPECT_EQ(m_Controller->window(), View()->GetSuperview());
    EXPECT_EQ(4, plat::GetInterfaceOrientation());
    EXPECT_EQ(4, View()->contentOrientation());
    EXPECT_EQ(4, GetScreenManagerIPhone().GetScreenOrientation());
    // Turned to landscape, the 667-point side is the width, and at scale 2 it gives 1334 pixels.
    EXPECT_EQ(1334, GetScreenManagerIPhone().GetWidth()) << "the view reported its landscape size";
    // Once the interface matches the request, no change is left waiting.
    EXPECT_EQ(0, LudexShouldChangeOrientation());
    EXPECT_EQ(1334u, View()->surfaceWidth());
    EXPECT_GT(View()->surfaceRebuildCount(), rebuilds);
}

TEST_F(GameViewTest, WithAutorotationTheDeviceTurnsTheInterfaceWithinTheAllowedSet)
{
    Start("@4 rotate 3\n@6 rotate 2\n");
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    // The mask 1 | 4 = 5 lets the interface turn to orientations 1 and 3. Orientation 2 is left
    // out, which the last check of this test depends on.
    screen.SetAllowedAutorotation(1 | 4, true);  // portrait and landscape left
    // 5 asks for autorotation instead of a fixed orientation, so the root becomes the controller
    // cached under 0, not one locked to a single direction.
    screen.RequestOrientation(5);
    Step();
    EXPECT_EQ(m_Controller->cachedViewController(0), m_Controller->rootViewController());
    // Counted just before the passes in which the first rotation falls, so the difference covers
    // that turn and its surface rebuild.
    const size_t framesBefore = s_Frames.size();
    Step(3);
    EXPECT_EQ(3, plat::GetInterfaceOrientation());
    EXPECT_EQ(3, View()->contentOrientation());
    EXPECT_EQ(3, screen.GetScreenOrientation());
    EXPECT_FALSE(View()->isRotating());
    EXPECT_GE(s_Frames.size() - framesBefore, 3u) << "the rebuild renders two frames besides the tick's";
    // The second rotation, to orientation 2, falls in these passes. The interface has to stay at
    // 3.
    Step(3);
    EXPECT_EQ(3, plat::GetInterfaceOrientation()) << "upside down is not allowed";
}

TEST_F(GameViewTest, ADeviceWithACutoutReportsIt)
{
    struct Case
    {
        const char* model;
        size_t count;
    };
    const Case cases[] = {{"iPhone11,8", 1}, {"iPhone10,1", 0}};
    for (const Case& c : cases)
    {
        UseModel(c.model);
        // The view is made without Start, so there is no window or controller to lay it out, and
        // the calls below do that by hand.
        LudexView* view = LudexView::initFromMainScreen();
        // The first report has no orientation yet; the controller's appearance gives it one.
        view->willRotateToOrientation(1, 0);
        // The layout is what reports the cutouts to the screen manager, so it has to run before
        // they are read.
        view->LayoutSubviews();
        dynamic_array<Rectf> cutouts(kMemTempAlloc);
        GetScreenManagerIPhone().GetCutouts(cutouts);
        ASSERT_EQ(c.count, cutouts.size()) << c.model;
        if (c.count)
        {
            // The rect reaches up to 1726 + 66 = 1792, above the 1334 pixels of the screen set in
            // SetUp, so it follows the device model and not that screen.
            EXPECT_EQ(Rectf(184, 1726, 460, 66), cutouts[0]);
        }
        // The fixture does not own this view, and each case needs a new one for its model.
        LUDEX_DELETE(view, kMemBootstrap);
    }
}

TEST_F(GameViewTest, TheGameViewIsAFullScreenDirectTouchViewWithTheInterfacesLayer)
{
    Start();
    LudexView* view = View();
    // Flexible width is 1 << 1 and flexible height is 1 << 4, and 2 + 16 = 18.
    EXPECT_EQ(18u, view->GetAutoresizingMask()) << "flexible width and height";
    EXPECT_TRUE(view->IsMultipleTouchEnabled());
    EXPECT_TRUE(view->IsExclusiveTouch());
    EXPECT_TRUE(view->IsAccessibilityElement());
    // Looks at one bit only, so further traits on the view do not matter.
    EXPECT_NE(0u, view->GetAccessibilityTraits() & plat::kAccessibilityTraitAllowsDirectInteraction);

    struct Case
    {
        int api;
        const char* layer;
    };
    // Only 2, 3 and 4 have a layer class. The other numbers must give null, and EXPECT_STREQ takes
    // two null pointers as equal.
    const Case cases[] = {{0, nullptr}, {1, nullptr}, {2, "CAEAGLLayer"}, {3, "CAEAGLLayer"}, {4, "CAMetalLayer"},
        {5, nullptr}};
    for (const Case& c : cases)
    {
        // The layer class is static state of the rendering view, so each case selects its
        // interface before asking.
        LudexRenderingView::InitializeForAPI(c.api);
        const char* layer = LudexRenderingView::layerClass();
        EXPECT_STREQ(c.layer, layer) << c.api;
    }
}

namespace
{
    // A subview told after the game view's layouts.
    class LayoutCountingView : public plat::View, public LudexViewLayoutResponder
    {
    public:
        LayoutCountingView() : plat::View(plat::Rect{0, 0, 10, 10}) {}
        // Counts the calls, so the test can tell one notice per layout from none or several.
        void onLudexUpdateViewLayout() override { ++layouts; }
        int layouts = 0;
    };
}

TEST_F(GameViewTest, LayoutTellsItsRespondingSubviewsAndRebuildsOnlyForANewSize)
{
    Start();
    LudexView* view = View();
    LayoutCountingView responder;
    // An ordinary view without the responder interface: the layout has to pass over it and still
    // reach the other subview.
    plat::View plain(plat::Rect{0, 0, 10, 10});
    view->AddSubview(&responder);
    view->AddSubview(&plain);
    const int rebuilds = view->surfaceRebuildCount();

    // LayoutIfNeeded works only on a view marked as needing layout, so the mark is set before each
    // call.
    view->SetNeedsLayout();
    view->LayoutIfNeeded();
    EXPECT_EQ(1, responder.layouts);
    EXPECT_FALSE(view->shouldRecreateView()) << "the bounds did not change";
    // With unchanged bounds this call does nothing, and the counter keeps its value.
    view->recreateGLESSurfaceIfNeeded();
    EXPECT_EQ(rebuilds, view->surfaceRebuildCount());

    const plat::Rect frame = view->GetFrame();
    // Only the height changes, from 667 to 627 points, and that is enough to ask for a new
    // surface.
    view->SetFrame(plat::Rect{frame.x, frame.y, frame.width, frame.height - 40});
    view->SetNeedsLayout();
    view->LayoutIfNeeded();
    EXPECT_EQ(2, responder.layouts);
    EXPECT_TRUE(view->shouldRecreateView());
    // The rebuild also clears the request, so the second call below finds nothing to do.
    view->recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(rebuilds + 1, view->surfaceRebuildCount());
    EXPECT_FALSE(view->shouldRecreateView());
    view->recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(rebuilds + 1, view->surfaceRebuildCount()) << "once per change";
    // Both subviews live on this test's stack while the game view lasts until TearDown, so they
    // leave it before they are destroyed.
    responder.RemoveFromSuperview();
    plain.RemoveFromSuperview();
}

namespace
{
    // The shell on Metal with the main display on a game view of the main screen in the window.
    LudexView* StartMetalMainDisplay(LudexAppController*& controller, plat::Window& window)
    {
        // The override has to be set before selectRenderingAPI, which makes the choice that the
        // tests then check to be 4, Metal.
        SetRenderingAPIOverride(4);
        // The controller comes back through the reference. Tests pass m_Controller, so TearDown
        // deletes it; the returned view is the test's own to delete.
        controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
        controller->init();
        controller->selectRenderingAPI();
        LudexView* view = LudexView::initFromMainScreen();
        DisplayManager::Instance().mainDisplay()->createWithWindowAndView(&window, view);
        return view;
    }
}

TEST_F(GameViewTest, WithMetalTheLayersDrawablesFollowTheViewsSize)
{
    plat::Window window(plat::MainScreen().bounds);
    LudexView* view = StartMetalMainDisplay(m_Controller, window);
    ASSERT_EQ(4, LudexSelectedRenderingAPI());
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    main->initRendering();
    // The last size has a fractional width: 300.7 * 2 = 601.4, and the drawable is expected at the
    // whole 601.
    const plat::Rect sizes[] = {{0, 0, 375, 667}, {0, 0, 667, 375}, {0, 0, 300.7, 500}};
    for (const plat::Rect& size : sizes)
    {
        view->SetFrame(size);
        // Called directly, as no run loop pass lays the view out in this test.
        view->LayoutSubviews();
        uint64_t width = 0, height = 0;
        GetLayerDrawableSizeMTL(main->surfaceMTL(), &width, &height);
        EXPECT_EQ(uint64_t(size.width * 2), width);
        EXPECT_EQ(uint64_t(size.height * 2), height);
    }
    // Another view does not size the main display's layer.
    LudexView other(plat::Rect{0, 0, 10, 10}, 1);
    uint64_t width = 0, height = 0;
    GetLayerDrawableSizeMTL(main->surfaceMTL(), &width, &height);
    // The height is still 500 * 2 = 1000 from the last size in the list, untouched by the 10-point
    // view.
    EXPECT_EQ(1000u, height);
    // The main display was created with the view, so the display manager goes before the view is
    // deleted.
    DestroyDisplayManager();
    LUDEX_DELETE(view, kMemBootstrap);
}

// The layer's pixel format follows the surface's colour wishes: sRGB when asked, and no extended
// range where the screen has none.
TEST_F(GameViewTest, WithMetalTheLayersFormatFollowsTheColourSettings)
{
    plat::Window window(plat::MainScreen().bounds);
    LudexView* view = StartMetalMainDisplay(m_Controller, window);
    ASSERT_EQ(4, LudexSelectedRenderingAPI());
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    struct Case
    {
        int srgb, wideColor;
        uint32_t format;
    };
    // The format follows the first value alone: 80 without sRGB and 81 with it. Asking for wide
    // colour changes neither on this screen.
    for (const Case& c : {Case{0, 0, 80u}, Case{1, 0, 81u}, Case{1, 1, 81u}, Case{0, 1, 80u}})
    {
        main->recreateSurface(RenderingSurfaceParams{1, 0, 0, c.srgb, c.wideColor, 0, 0, 0, 0});
        // The format is held in two places, the surface record and the layer itself, and both have
        // to agree after each rebuild. On failure the two settings are printed side by side, such
        // as 01.
        EXPECT_EQ(c.format, main->surfaceMTL()->colorFormat) << c.srgb << c.wideColor;
        EXPECT_EQ(c.format, static_cast<mtl::MetalLayer*>(main->surfaceMTL()->layer)->pixelFormat());
    }
    DestroyDisplayManager();
    LUDEX_DELETE(view, kMemBootstrap);
}

// A rebuild of the layer's buffers alone (a new colour format at the same size) wraps the engine's
// back-buffer records again, so the multisampled colour follows the drawable's format.
TEST_F(GameViewTest, WithMetalANewColourFormatAtTheSameSizeWrapsTheEngineSurfacesAgain)
{
    plat::Window window(plat::MainScreen().bounds);
    LudexView* view = StartMetalMainDisplay(m_Controller, window);
    ASSERT_EQ(4, LudexSelectedRenderingAPI());
    // A full copy of the global capabilities, taken before the Metal device exists and put back
    // after it is deleted, so later tests find them as they were.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GfxDevice* device = CreateGfxDeviceMetal();
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    InitRenderingMTL();
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    // Going 0, 1, 0 changes the format in both directions, so a flag left over from the step
    // before would show.
    for (int srgb : {0, 1, 0})
    {
        main->recreateSurface(RenderingSurfaceParams{4, 0, 0, srgb, 0, 0, 0, 0, 0});
        // Read again after each rebuild, because the rebuild may have put another record here.
        const RenderSurfaceBase* color = main->surfaceMTL()->engineColorBuffer;
        ASSERT_NE(nullptr, color);
        EXPECT_EQ(srgb != 0, (color->flags & kSurfaceCreateSRGB) != 0) << srgb;
    }
    // The engine's records are released while the device is still set. Only then are the two
    // device pointers cleared and the device deleted.
    UnwrapSurfaceBuffersMTL(main->surfaceMTL());
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    LUDEX_DELETE(device, kMemGfxDevice);
    GetGraphicsCaps() = savedCaps;
    DestroyDisplayManager();
    LUDEX_DELETE(view, kMemBootstrap);
}

// The texture caches' getters belong to one interface each: asking the other's is a programming error.
TEST_F(GameViewTest, TextureCacheGettersReportTheWrongInterface)
{
    std::vector<std::string> reports;
    plat::SetOutputHook(
        [](plat::OutputStream, const char* text, void* out) {
            // The lambda has no captures; the list reaches it through the last argument of
            // SetOutputHook.
            static_cast<std::vector<std::string>*>(out)->push_back(text);
            return true;
        },
        &reports);
    const auto Reported = [&reports](const char* text) {
        size_t n = 0;
        // Counts the lines that contain the text. The list is never emptied, so the counts below
        // add up over the whole test.
        for (const std::string& line : reports)
            n += line.find(text) != std::string::npos;
        return n;
    };
    plat::Window window(plat::MainScreen().bounds);
    LudexView* view = StartMetalMainDisplay(m_Controller, window);
    ASSERT_EQ(4, LudexSelectedRenderingAPI());
    // Metal is selected, so this getter is the right one: a null image gives a null texture and no
    // report.
    EXPECT_EQ(nullptr, GetMetalTextureFromCVTextureCache(nullptr));
    EXPECT_EQ(0u, Reported("LudexSelectedRenderingAPI() == apiMetal"));
    EXPECT_EQ(0u, GetGLTextureFromCVTextureCache(nullptr));
    // The GL getter still returns 0, but its failed condition is written to the output once.
    EXPECT_EQ(1u, Reported("LudexSelectedRenderingAPI() != apiMetal"));
    EXPECT_EQ(0u, GetTextureFromCVTextureCache(nullptr));
    // Still one: the general getter chooses the one that fits the selected interface and adds no
    // report of its own.
    EXPECT_EQ(1u, Reported("LudexSelectedRenderingAPI() != apiMetal"));
    EXPECT_EQ(0u, Reported("LudexSelectedRenderingAPI() == apiMetal"));
    // The hook points at a local list, so it is removed before the list goes away.
    plat::SetOutputHook(nullptr, nullptr);
    DestroyDisplayManager();
    LUDEX_DELETE(view, kMemBootstrap);
}

TEST_F(GameViewTest, TheStatusBarAnswersComeFromTheInfoPlistReadOnce)
{
    struct Case
    {
        const char* hidden;  // null: absent
        const char* style;
        bool expectHidden;
        int expectStyle;
    };
    // With no entries the bar is hidden and the style is 0. Both "false" and "NO" show the bar,
    // and a style name has to match in full: one extra letter at the end gives 0 again.
    const Case cases[] = {
        {nullptr, nullptr, true, 0},
        {"false", "UIStatusBarStyleLightContent", false, 1},
        {"true", "UIStatusBarStyleDefault", true, 0},
        {"NO", "UIStatusBarStyleLightContentX", false, 0},
    };
    LudexPortraitOnlyViewController controller;
    for (const Case& c : cases)
    {
        // The answers are kept after the first read, so they are dropped here to make each case
        // read its own entries.
        ForgetStatusBarInfo();
        plat::Bundle::RemoveInfoValue("UIStatusBarHidden");
        plat::Bundle::RemoveInfoValue("UIStatusBarStyle");
        if (c.hidden)
            plat::Bundle::SetInfoString("UIStatusBarHidden", c.hidden);
        if (c.style)
            plat::Bundle::SetInfoString("UIStatusBarStyle", c.style);
        EXPECT_EQ(c.expectHidden, controller.prefersStatusBarHidden()) << c.hidden;
        EXPECT_EQ(c.expectStyle, controller.preferredStatusBarStyle()) << c.style;
        // The entries are now turned to the opposite of what was read. Answers that stay the same
        // prove that the plist is not read a second time.
        plat::Bundle::SetInfoString("UIStatusBarHidden", c.expectHidden ? "false" : "true");
        plat::Bundle::SetInfoString("UIStatusBarStyle", c.expectStyle ? "" : "UIStatusBarStyleLightContent");
        EXPECT_EQ(c.expectHidden, controller.prefersStatusBarHidden()) << "kept for the process";
        EXPECT_EQ(c.expectStyle, controller.preferredStatusBarStyle());
    }
    plat::Bundle::RemoveInfoValue("UIStatusBarHidden");
    plat::Bundle::RemoveInfoValue("UIStatusBarStyle");
    // The kept answers belong to the process, so the last case must not reach the tests that
    // follow.
    ForgetStatusBarInfo();
}

TEST_F(GameViewTest, SystemRequestsFollowTheOSVersion)
{
    struct Case
    {
        const char* version;
        int trackingRequests;  // at the game UI
        int updates;           // per cached controller and notice
    };
    // Version 10.3 gets neither kind of request, 11.0 adds the controller updates, and 14.0 adds
    // the tracking request.
    const Case cases[] = {{"10.3", 0, 0}, {"11.0", 0, 1}, {"14.0", 1, 1}, {"16.2", 1, 1}};
    for (const Case& c : cases)
    {
        plat::DeviceProfile profile = m_Profile;
        profile.systemVersion = c.version;
        plat::Device::SetProfile(profile);
        // The version flags are worked out from the profile, so this comes after SetProfile and
        // before the shell starts.
        UpdateOSVersionFlags();
        // The counter runs on across the cases, so only its growth during Start is compared.
        const int requests = plat::TrackingManager::GetRequestCount();
        Start();
        EXPECT_EQ(c.trackingRequests, plat::TrackingManager::GetRequestCount() - requests) << c.version;

        // Moving to orientation 3 creates a second controller beside the portrait one, so the
        // notices below have two to reach.
        GetScreenManagerIPhone().RequestOrientation(3);
        Step();
        ASSERT_NE(nullptr, m_Controller->cachedViewController(1));
        ASSERT_NE(nullptr, m_Controller->cachedViewController(3));
        // Sent twice on purpose. From 11.0 on, each controller then shows 2 home indicator updates
        // and 1 deferred edges update; on 10.3 both counts stay 0.
        LudexNotifyHideHomeButtonChange();
        LudexNotifyHideHomeButtonChange();
        LudexNotifyDeferSystemGesturesChange();
        LudexNotifyScreenStateChange();
        // Without this count the checks in the callback would pass unseen if it were never called.
        int visited = 0;
        m_Controller->executeForEveryViewController([&](plat::ViewController* controller) {
            ++visited;
            EXPECT_EQ(2 * c.updates, controller->GetHomeIndicatorUpdateCount()) << c.version;
            EXPECT_EQ(c.updates, controller->GetDeferringEdgesUpdateCount()) << c.version;
        });
        EXPECT_EQ(2, visited) << "the portrait and landscape-right controllers";

        // Each version needs a newly launched shell, so the fixture is taken down and set up by
        // hand. TearDown restores the saved profile first, which SetUp then saves again.
        TearDown();
        // TearDown has freed these objects but left the pointers. Cleared, they cannot be freed a
        // second time if the next Start stops early.
        m_Source = nullptr;
        m_Controller = nullptr;
        m_Application = nullptr;
        SetUp();
    }
}

TEST_F(GameViewTest, AnimationsAreOffFromTheSplashToTheGameUIAndDuringAnOSRotation)
{
    // Done by hand instead of through Start, which would already step past the splash that the
    // first check is about.
    m_Controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
    m_Controller->init();
    m_Application = plat::Application::Create(m_Controller);
    {
        LogCapture quiet;
        m_Application->Launch(plat::Dictionary());
    }
    EXPECT_FALSE(plat::AreAnimationsEnabled()) << "the splash is up";
    Step(2);
    ASSERT_TRUE(AppReadyFlag);
    EXPECT_TRUE(plat::AreAnimationsEnabled());

    plat::ViewController* root = m_Controller->rootViewController();
    plat::Keyboard& keyboard = plat::Keyboard::Instance();
    for (bool osAnimates : {false, true})
    {
        // The setting decides who animates the turn: when it is off, animations are disabled until
        // the transition completes, and when it is on they stay enabled.
        m_Core.settings.useOSAutorotation = osAnimates;
        // The keyboard is marked rotating only while it is open.
        if (osAnimates)
            keyboard.Open(0, 0, 0, 0, 0, "", "", 0);
        // A resize without a turn, which the locked portrait root allows.
        plat::TransitionCoordinator coordinator(plat::AffineTransformIdentity());
        root->ViewWillTransitionToSize(375, 667, &coordinator);
        EXPECT_EQ(osAnimates, plat::AreAnimationsEnabled());
        EXPECT_TRUE(View()->isRotating());
        // Equal to the setting only because the keyboard was opened in that same pass; in the
        // first pass it is closed and is not marked.
        EXPECT_EQ(osAnimates, keyboard.IsRotating());
        // Ends the transition, which has to undo all three states at once.
        coordinator.Complete();
        EXPECT_TRUE(plat::AreAnimationsEnabled());
        EXPECT_FALSE(View()->isRotating());
        EXPECT_FALSE(keyboard.IsRotating());
    }
    // Without a coordinator there is no transition to wait for: the turn ends at once.
    root->ViewWillTransitionToSize(375, 667, nullptr);
    EXPECT_TRUE(plat::AreAnimationsEnabled());
    EXPECT_FALSE(View()->isRotating());
    EXPECT_FALSE(keyboard.IsRotating());
    // The keyboard is a single shared object and was opened above, so it is put back for later
    // tests.
    keyboard.Reset();
}

TEST_F(GameViewTest, SensorReadingsFollowTheInterfaceOrientation)
{
    struct Case
    {
        int orientation;
        float x, y;
    };
    // The reading (0.5, 0.25) stays as it is for 1 and is negated for 2. For 3 it becomes (-y, x)
    // = (-0.25, 0.5), and for 4 (y, -x) = (0.25, -0.5).
    const Case cases[] = {{1, 0.5f, 0.25f}, {2, -0.5f, -0.25f}, {3, -0.25f, 0.5f}, {4, 0.25f, -0.5f}};
    for (const Case& c : cases)
    {
        float x = 0.5f, y = 0.25f;
        RotateVectorToInterface(c.orientation, x, y);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
    }

    Start("@3 accel 0.5 0.25 -0.8\n");
    // Set before the sample at @3 arrives, so the reading is turned for orientation 3. Only x and
    // y change places; z stays -0.8.
    m_Controller->updateAppOrientation(3);
    Step(3);
    const Vector3f a = GetLastAcceleration();
    EXPECT_FLOAT_EQ(-0.25f, a.x);
    EXPECT_FLOAT_EQ(0.5f, a.y);
    EXPECT_FLOAT_EQ(-0.8f, a.z);
    EXPECT_FLOAT_EQ(1.0f / 60.0f, float(GetShellMotionManager()->GetAccelerometerUpdateInterval()));

    // The gyroscope feature is off: zero vectors and the identity attitude turned to the interface,
    // written again when the orientation changes.
    plat::MotionHardware::SetRotationRate(1, 2, 3);
    m_Controller->updateAppOrientation(1);
    LudexPollGyroscope();
    EXPECT_EQ(0.0f, GetMotionValues().rotationRate.x);
    EXPECT_EQ(1.0f, GetMotionValues().attitude.w);
    m_Controller->updateAppOrientation(3);
    LudexPollGyroscope();
    // The attitude is now a quarter turn about the viewing axis, so w has the size of cos(45°),
    // about 0.7071.
    EXPECT_FLOAT_EQ(-0.70710677f, GetMotionValues().attitude.w);
    // Availability tells about the device, not about the feature being switched on.
    EXPECT_TRUE(LudexIsGyroscopeAvailable());
}

TEST_F(GameViewTest, AControllerPollReportsAxesButtonsAndPause)
{
    plat::GameController pad;
    pad.extendedProfile = true;
    pad.vendorName = "Acme";
    pad.leftThumbstick.x = 0.5f;
    pad.leftThumbstick.y = 0.25f;
    pad.SetButton(plat::GameController::kButtonA, true, 1.0f);
    plat::GameControllers::Connect(&pad);

    LudexPollGameControllers();
    // Button A appears twice: as key "joystick 1 button 14" and, with its pressure, as axis 14.
    const int buttonA = StringToKey(core::string("joystick 1 button 14"));
    EXPECT_EQ(0.5f, m_Input->GetJoystickPosition(1, 0));
    // The stick's y changes sign on the way, 0.25 becoming -0.25, while x is passed on as it is.
    EXPECT_EQ(-0.25f, m_Input->GetJoystickPosition(1, 1));
    EXPECT_EQ(1.0f, m_Input->GetJoystickPosition(1, 14));
    EXPECT_TRUE(m_Input->GetKey(buttonA));
    // Ends the frame, so the release below is seen as a new edge and not mixed with the press.
    m_Input->InputEndFrame();

    pad.SetButton(plat::GameController::kButtonA, false, 0);
    LudexPollGameControllers();
    EXPECT_FALSE(m_Input->GetKey(buttonA));
    EXPECT_TRUE(m_Input->GetKeyUp(buttonA));
    m_Input->InputEndFrame();

    // Pause pressed and released within one frame toggles twice: nothing is reported.
    const int pauseKey = StringToKey(core::string("joystick 1 button 19"));
    pad.PressPause();
    pad.PressPause();
    LudexPollGameControllers();
    EXPECT_FALSE(m_Input->GetKeyDown(pauseKey));
    // A single press leaves the toggle changed, so this time the poll reports the key as down.
    pad.PressPause();
    LudexPollGameControllers();
    EXPECT_TRUE(m_Input->GetKeyDown(pauseKey));

    int count = 0;
    const char* const* names = LudexGetGameControllerNames(&count);
    ASSERT_EQ(1, count);
    EXPECT_STREQ("[extended,wireless] joystick 1 by Acme", names[0]);
    // A vendor name that begins with "Forwarded" changes the connection from wireless to unknown.
    // The names are built at each call, so they are fetched again.
    pad.vendorName = "Forwarded Acme";
    names = LudexGetGameControllerNames(&count);
    EXPECT_STREQ("[extended,unknown] joystick 1 by Forwarded Acme", names[0]);

    plat::GameControllers::SetFrameworkPresent(false);
    LudexGetGameControllerNames(&count);
    EXPECT_EQ(0, count) << "without the framework no controller is seen";
}

TEST_F(GameViewTest, AGravityOnlyControllerTurnsTheRightWay)
{
    // A quarter turn a second about z, sampled 0.1 s apart.
    const double angle = 0.1;
    const plat::Quaterniond before{0, 0, 0, 1};
    // A rotation quaternion holds half the angle: sin(0.05) for z and cos(0.05) for w. The turn of
    // 0.1 radians in 0.1 s makes the expected rate 1 about z.
    const plat::Quaterniond after{0, 0, std::sin(angle / 2), std::cos(angle / 2)};
    const plat::Vector3d rate = RotationRateBetweenAttitudes(before, after, 0.1);
    EXPECT_NEAR(1.0, rate.z, 1e-3) << "a later attitude ahead of the earlier one turns forwards";
    EXPECT_NEAR(0.0, rate.x, 1e-6);
    // No time between the samples gives a zero rate instead of a division by zero.
    const plat::Vector3d none = RotationRateBetweenAttitudes(before, after, 0);
    EXPECT_EQ(0.0, none.z);

    plat::GameController remote;
    remote.motionProfile = true;
    // Without an attitude of its own, the controller's attitude has to be worked out from gravity,
    // and a rotation rate needs two such samples.
    remote.motion.hasAttitudeAndRotationRate = false;
    remote.motion.gravity = plat::Vector3d{0, 0, -1};
    plat::GameControllers::Connect(&remote);
    LudexPollGameControllers();
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(1, 23)) << "the first sample measures nothing";
    EXPECT_EQ(1.0f, m_Input->GetJoystickPosition(1, 27)) << "gravity straight down is the identity attitude";
    EXPECT_EQ(-1.0f, m_Input->GetJoystickPosition(1, 17));
}

// Every key command also hands its input text to the new-input back end, repeats and keys that
// map to no button included.
TEST_F(GameViewTest, HardwareKeyCommandsSendTheirTextToTheBackEnd)
{
    // Static, so that the lambda below can use it without a capture. It therefore outlives the
    // test and is emptied first.
    static std::vector<std::string> s_Texts;
    s_Texts.clear();
    SetKeyCommandTextReceiver([](const char* text) { s_Texts.push_back(text); });
    LudexView* view = LudexView::initFromMainScreen();
    const struct
    {
        const char* input;
        unsigned flags;
    } commands[] = {{"q", 0}, {"q", 0}, {"\x1b[A", 0}, {"7", LudexView::kModifierNumericPad},
        {"", LudexView::kModifierShift}};
    for (const auto& c : commands)
    {
        LudexView::KeyCommand command{};
        // The command starts zeroed and at most size - 1 characters are copied, so the text always
        // ends with a null.
        std::strncpy(command.input, c.input, sizeof(command.input) - 1);
        command.modifierFlags = c.flags;
        view->handleCommand(command);
    }
    SetKeyCommandTextReceiver(nullptr);
    // Five commands give five texts in the same order, the repeat and the empty one included.
    const std::vector<std::string> expected = {"q", "q", "\x1b[A", "7", ""};
    EXPECT_EQ(expected, s_Texts);
    EXPECT_TRUE(m_Input->GetKeyDown('q')) << "the key still goes down";
    m_Input->InputEndFrame();
    // 0.6 s is past the half second after which a key without repeats is let go.
    plat::VirtualClock::Advance(600000000ull);
    view->processKeyboard();  // releases the keys for the tests that follow
    EXPECT_FALSE(m_Input->GetKey('q'));
    LUDEX_DELETE(view, kMemBootstrap);
}

TEST_F(GameViewTest, HardwareKeyCommandsAreReleasedHalfASecondAfterTheirLastRepeat)
{
    LudexView* view = LudexView::initFromMainScreen();
    int count = -1;
    plat::Keyboard& keyboard = plat::Keyboard::Instance();
    keyboard.Reset();
    EXPECT_EQ(nullptr, view->keyCommands(&count)) << "before the on-screen keyboard was used";
    keyboard.Open(0, 0, 0, 0, 0, "", "", 0);
    EXPECT_EQ(nullptr, view->keyCommands(&count)) << "while the on-screen keyboard is up";
    // Now the on-screen keyboard has been used and is closed again, the one state in which the
    // commands are offered.
    keyboard.Done();
    const LudexView::KeyCommand* commands = view->keyCommands(&count);
    ASSERT_EQ(126, count);

    auto command = [](const char* input, unsigned flags) {
        LudexView::KeyCommand c{};
        std::strncpy(c.input, input, sizeof(c.input) - 1);
        c.modifierFlags = flags;
        return c;
    };
    view->handleCommand(commands[12]);  // 'q'
    EXPECT_TRUE(m_Input->GetKeyDown('q'));
    m_Input->InputEndFrame();
    // The key is pressed at 0 s and repeated at 0.4 s. At 0.8 s it is still down, since only 0.4 s
    // have passed since the repeat, and at 1.0 s it is released.
    plat::VirtualClock::Advance(400000000ull);
    view->processKeyboard();
    view->handleCommand(commands[12]);  // a repeat refreshes the time
    EXPECT_TRUE(m_Input->GetKey('q'));
    // A repeat keeps the key down without counting as a new press.
    EXPECT_FALSE(m_Input->GetKeyDown('q'));
    plat::VirtualClock::Advance(400000000ull);
    view->processKeyboard();
    EXPECT_TRUE(m_Input->GetKey('q')) << "0.4 s after the repeat";
    plat::VirtualClock::Advance(200000000ull);
    view->processKeyboard();
    EXPECT_FALSE(m_Input->GetKey('q')) << "0.6 s after the repeat";

    struct Case
    {
        const char* input;
        unsigned flags;
        const char* key;
    };
    // Shift and command press their own keys, even with no text. The keypad flag turns "5" into
    // "[5]" and a return into "enter", and escape alone is told apart from an arrow's longer
    // sequence.
    const Case cases[] = {{"A", LudexView::kModifierShift, "left shift"}, {"5", LudexView::kModifierNumericPad, "[5]"},
        {"\r", LudexView::kModifierNumericPad, "enter"}, {"=", LudexView::kModifierNumericPad, "equals"},
        {"\x1b[A", 0, "up"}, {"\x1b", 0, "escape"}, {"", LudexView::kModifierCommand, "left cmd"}};
    for (const Case& c : cases)
    {
        view->handleCommand(command(c.input, c.flags));
        // No frame is ended between the cases, so each names a different key; otherwise an earlier
        // press could satisfy a later check.
        EXPECT_TRUE(m_Input->GetKeyDown(StringToKey(core::string(c.key)))) << c.key;
    }
    keyboard.Reset();
    LUDEX_DELETE(view, kMemBootstrap);
}

TEST_F(GameViewTest, MutatedInputScriptsKeepThePoolWithinItsFingersAndLeaveNoFingerDown)
{
    // The shell is not started here, so the screen size is reported by hand: 375 by 667 points at
    // scale 2.
    GetScreenManagerIPhone().ReportScreenSize(750, 1334, 1);
    LogCapture quiet;
    plat::SetOutputHook([](plat::OutputStream, const char*, void*) { return true; }, nullptr);
    // A fixed seed gives the same random sequence in every run, so a failing script can be met
    // again.
    std::mt19937 random(2718);
    for (const std::vector<uint8_t>& seed : input_touch_fuzz::Seeds())
    {
        // Each seed first runs unchanged, where a null result means no failure. A failure in the
        // rounds below then comes from the mutation.
        EXPECT_EQ(nullptr, input_touch_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 12; ++round)
        {
            // Every round starts from the seed again, so changes do not pile up over the 12
            // rounds.
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = input_touch_fuzz::Run(bytes.data(), bytes.size());
            // The message includes the whole mutated script, so the failing input can be read from
            // the test output.
            EXPECT_EQ(nullptr, failure) << failure << " for " << std::string(bytes.begin(), bytes.end());
        }
    }
    plat::SetOutputHook(nullptr, nullptr);
    // The seed with 130 fingers reached the pool's limit.
    EXPECT_TRUE(quiet.Contains("Out of free touches!"));
}
