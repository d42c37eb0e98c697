/*
 * Runs the application's life from launch to quit: it creates the window, game view and view
 * controllers, starts the engine, and pauses and resumes it as the application loses and regains
 * focus. Launching only builds the UI behind the splash screen; the first activation posts the
 * engine start, which shows the game UI, sets AppReadyFlag and creates the display link. Most
 * later callbacks test that flag before they touch the player. Orientation changes swap the root
 * view controller while the same game view moves between them. State shared with free functions
 * lives in file-level flags and one current-controller pointer.
 */
#include "Shell/LudexAppController.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Shell/DisplayManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexView.h"
#include "Shell/LudexViewControllers.h"
#include "Shell/MetalSurface.h"
#include "Shell/MotionSensors.h"
#include "Shell/Screenshot.h"
#include "Shell/ShellStandIns.h"
#include "Shell/SplashScreen.h"
#include "Shell/UncaughtExceptionHandler.h"
#include "Shell/VideoPlayer.h"

const char* const kLudexWillFinishLaunchingWithOptions = "kLudexWillFinishLaunchingWithOptions";
const char* const kLudexDidReceiveLocalNotification = "kLudexDidReceiveLocalNotification";
const char* const kLudexOnOpenURL = "kLudexOnOpenURL";
const char* const kLudexHandleEventsForBackgroundURLSession = "kLudexHandleEventsForBackgroundURLSession";

// A writable buffer, so a load hook can put in another delegate class. Its initial value is a
// constant, in place before such hooks run and therefore unable to overwrite their choice.
char AppDelegateClassName[128] = "LudexAppController";
// Set in showGameUI once the first scene is loaded; callbacks use it to tell a running player from
// one still starting.
bool AppReadyFlag = false;
bool AppInactiveFlag = false;
// Whether the player was already paused when the application lost focus; if so, becoming active
// leaves it paused.
bool PausedAtResignFlag = false;
// True only around the first frame that showGameUI drives.
bool FirstFramePresentSuppressed = false;

namespace
{
    // The controller whose init ran last; not owned, and cleared by that controller's destructor.
    LudexAppController* s_AppController = nullptr;
    // Keeps a second activation before the engine is up from posting a second start.
    bool s_StartScheduled = false;
    // Set by a quit request: the application never becomes active again.
    bool s_Quitting = false;
    // The latest status bar orientation as a single bit, added to the supported mask: orientation
    // 3 is stored as 8.
    unsigned s_StatusBarOrientationBit = 0;

    // "8.1" ... "11.2"; flags 3 and 9 are exported.
    const char* const kVersionFlags[12] = {"8.1", "8.2", "8.3", "9.0", "9.1", "10.0", "10.1", "10.2", "10.3", "11.0",
        "11.1", "11.2"};
    bool s_VersionFlags[12] = {};

    plat::ApplicationDelegate* MakeAppController()
    {
        return LUDEX_NEW(LudexAppController, kMemBootstrap)()->init();
    }
    plat::DelegateClassRegistration s_AppControllerClass("LudexAppController", &MakeAppController);

    void PostAppControllerNotification(const char* name, const plat::Dictionary* userInfo)
    {
        plat::NotificationCenter::Default().Post(name, s_AppController, userInfo);
    }

    // Runs from the main run loop with the bare controller pointer, so the controller must still
    // exist then; without an application object the start is left out.
    void StartLudexTask(void* controller)
    {
        if (plat::Application* application = plat::Application::Shared())
            static_cast<LudexAppController*>(controller)->startLudex(*application);
    }

    void ShowSnapshotTask(void* controller)
    {
        LudexAppController* self = static_cast<LudexAppController*>(controller);
        // The task was posted while resigning, so by now the application may be active again or
        // the controller replaced. The pointer is compared before it is used.
        if (AppInactiveFlag && self == s_AppController)
        {
            plat::View* snapshot = self->createSnapshotView();
            if (snapshot && self->rootView())
                self->rootView()->AddSubview(snapshot);
        }
    }

    // TracerPid of the process record; -1 when the record cannot be read.
    int TracerPid()
    {
        FILE* status = std::fopen("/proc/self/status", "r");
        if (status == nullptr)
            return -1;
        char line[256];
        // Stays -1 as well when no line of the record matches.
        int pid = -1;
        while (std::fgets(line, sizeof(line), status))
        {
            if (std::sscanf(line, "TracerPid: %d", &pid) == 1)
                break;
        }
        std::fclose(status);
        return pid;
    }
}

// Compares runs of digits by value and other characters one by one. "10.0" against "9.1" is true
// because the run 10 is longer than 9, while plain text order would say the opposite. Null counts
// as an empty version.
bool IsVersionNotLower(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    while (*a || *b)
    {
        const bool digitA = *a >= '0' && *a <= '9';
        const bool digitB = *b >= '0' && *b <= '9';
        if (digitA && digitB)
        {
            // Without leading zeros, the longer run is the larger number. "01" and "1" become
            // equal, and a lone "0" becomes an empty run.
            while (*a == '0')
                ++a;
            while (*b == '0')
                ++b;
            const char* endA = a;
            const char* endB = b;
            while (*endA >= '0' && *endA <= '9')
                ++endA;
            while (*endB >= '0' && *endB <= '9')
                ++endB;
            // Nothing is converted to an integer, so a run of any length cannot overflow; runs of
            // equal length are decided by their digits.
            if (endA - a != endB - b)
                return endA - a > endB - b;
            const int order = std::strncmp(a, b, size_t(endA - a));
            if (order != 0)
                return order > 0;
            a = endA;
            b = endB;
            continue;
        }
        // An ended string reads as 0, below other characters, so the version with more parts is
        // higher: "9.1" against "9.1.1" gives false, the reverse true.
        if (*a != *b)
            return static_cast<unsigned char>(*a) > static_cast<unsigned char>(*b);
        // Both characters are equal here and the loop condition rules out two terminators, so
        // neither pointer runs past its end.
        ++a;
        ++b;
    }
    return true;
}

// Each flag means "this version or newer": with "10.2", flags 0 to 7 are true and 8 to 11 false.
void UpdateOSVersionFlags()
{
    const core::string& version = plat::Device::GetProfile().systemVersion;
    for (int i = 0; i < 12; ++i)
        s_VersionFlags[i] = IsVersionNotLower(version.c_str(), kVersionFlags[i]);
}

void LudexInitShell()
{
    InstallUncaughtExceptionHandler();
    UpdateOSVersionFlags();
    // The platform's display link, screen and view answer preferredFramesPerSecond,
    // maximumFramesPerSecond and safeAreaInsets on every system version: no method to back-fill.
    const int tracer = TracerPid();
    // A negative value means the state is unknown and is reported; a positive one means a tracer
    // is attached. In both cases the log handler stays as it was.
    if (tracer < 0)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "junk == 0");
    else if (tracer == 0)
        LudexSetLogEntryHandler(&LogToSystemConsole, nullptr);
}

int LogToSystemConsole(void*, const char* format, va_list arguments)
{
    plat::LogV(format, arguments);
    return 1;
}

LudexAppController::LudexAppController()
    : m_LudexView(nullptr)
    , m_DisplayLink(nullptr)
    , m_Window(nullptr)
    , m_RootView(nullptr)
    , m_RootController(nullptr)
    , m_SnapshotView(nullptr)
    , m_ViewControllerForOrientation{}
    , m_RetiredControllers(kMemBootstrap)
    , m_CurOrientation(0)
    , m_QuitHandler(nullptr)
    , m_QuitHandlerData(nullptr)
    , m_RenderingAPI(0)
{
}

// Takes things down from the outside in: display link, display manager, controllers, view, window.
// A controller that is no longer the current one leaves the display manager alone.
LudexAppController::~LudexAppController()
{
    destroyDisplayLink();
    // The main display refers to the game view and window.
    if (s_AppController == this)
        DestroyDisplayManager();
    if (s_AppController == this)
        s_AppController = nullptr;
    LUDEX_DELETE(m_SnapshotView, kMemBootstrap);
    // The window lets go of its root before the controllers are deleted, so it holds no pointer to
    // a deleted one.
    if (m_Window)
        m_Window->SetRootViewController(nullptr);
    // The root is normally also in a slot or on the retired list. This remembers that a loop below
    // has deleted it, so that it is not deleted twice; a root found in neither is deleted on its
    // own.
    bool rootCached = false;
    for (plat::ViewController*& controller : m_ViewControllerForOrientation)
    {
        rootCached |= controller == m_RootController;
        LUDEX_DELETE(controller, kMemBootstrap);
    }
    for (plat::ViewController* controller : m_RetiredControllers)
    {
        rootCached |= controller == m_RootController;
        LUDEX_DELETE(controller, kMemBootstrap);
    }
    if (!rootCached)
        LUDEX_DELETE(m_RootController, kMemBootstrap);
    // The same object as m_LudexView under another type, so it is cleared, not deleted.
    m_GameView = nullptr;
    LUDEX_DELETE(m_LudexView, kMemBootstrap);
    LUDEX_DELETE(m_Window, kMemBootstrap);
}

LudexAppController* LudexAppController::init()
{
    // Set first, so GetAppController already answers during the rest of the setup.
    s_AppController = this;
    InstallShellServices();
    // A target frame rate set by scripts or the VR module reaches the display link.
    SetFrameRateChangeHook(&LudexFramerateChangeCallback);
    // These three checks only report a subclass that still has an old hook; the start goes on and
    // the hook is not called.
    if (respondsToSelector("createLudexViewImpl"))
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "createLudexViewImpl is deprecated and will not be called. Override createLudexView");
    if (respondsToSelector("createViewHierarchyImpl"))
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController");
    if (respondsToSelector("createViewHierarchy"))
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "createViewHierarchy is deprecated and will not be implemented. Use createUI");
    return this;
}

// An override may return another kind of view. m_GameView is then null, and the steps that need a
// LudexView are skipped.
plat::View* LudexAppController::createLudexView()
{
    return LudexView::initFromMainScreen();
}

plat::ViewController* LudexAppController::createLudexViewControllerDefault()
{
    return LUDEX_NEW(LudexDefaultViewController, kMemBootstrap)();
}

// Here 3 is landscape right and 4 landscape left, as in UIInterfaceOrientation. Returns a new
// controller on each call; createRootViewControllerForOrientation keeps it in a slot.
plat::ViewController* LudexAppController::createLudexViewControllerForOrientation(int orientation)
{
    switch (orientation)
    {
        case 1: return LUDEX_NEW(LudexPortraitOnlyViewController, kMemBootstrap)();
        case 2: return LUDEX_NEW(LudexPortraitUpsideDownOnlyViewController, kMemBootstrap)();
        case 3: return LUDEX_NEW(LudexLandscapeRightOnlyViewController, kMemBootstrap)();
        case 4: return LUDEX_NEW(LudexLandscapeLeftOnlyViewController, kMemBootstrap)();
        default:
            plat::ReportAssertionFailure(__FILE__, __LINE__, "bad UIInterfaceOrientation provided");
            return nullptr;
    }
}

plat::ViewController* LudexAppController::createRootViewControllerForOrientation(int orientation)
{
    // Slot 0 holds the autorotating default controller, so 0 is refused here along with values
    // above 4.
    if (orientation <= 0 || orientation > 4)
    {
        plat::ReportAssertionFailure(__FILE__, __LINE__, "Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    // Built on first use and kept, so turning back to an orientation brings back the same
    // controller.
    if (m_ViewControllerForOrientation[orientation] == nullptr)
        m_ViewControllerForOrientation[orientation] = createLudexViewControllerForOrientation(orientation);
    return m_ViewControllerForOrientation[orientation];
}

plat::ViewController* LudexAppController::createRootViewController()
{
    plat::ViewController* controller = nullptr;
    if (LudexIsAutorotationRequested())
    {
        // With autorotation one default controller serves the allowed orientations, so no fixed
        // one is built unless this gives null.
        if (m_ViewControllerForOrientation[0] == nullptr)
            m_ViewControllerForOrientation[0] = createLudexViewControllerDefault();
        controller = m_ViewControllerForOrientation[0];
    }
    if (controller == nullptr)
    {
        // Before any orientation was requested or reported, the interface's own.
        const int requested = SanitizeOrientation(LudexGetRequestedOrientation());
        controller = createRootViewControllerForOrientation(
            requested != 0 ? requested : plat::GetInterfaceOrientation());
    }
    return controller;
}

// Follows the chain of presented controllers to its end; null without a window or root controller.
plat::ViewController* LudexAppController::topMostController()
{
    plat::ViewController* top = m_Window ? m_Window->GetRootViewController() : nullptr;
    while (top && top->GetPresentedViewController())
        top = top->GetPresentedViewController();
    return top;
}

void LudexAppController::willStartWithViewController(plat::ViewController* controller)
{
    m_LudexView->SetContentScaleFactor(ScreenScaleFactor(plat::MainScreen()));
    m_LudexView->SetAutoresizingMask(18);  // flexible width and height
    // The game view itself serves as root view; transitions later hand this same view from
    // controller to controller.
    m_RootView = m_LudexView;
    controller->SetView(m_RootView);
}

void LudexAppController::didTransitionToViewController(plat::ViewController* to, plat::ViewController*)
{
    LudexView* view = m_GameView;
    const int orientation = OrientationOfViewController(to);
    if (view)
    {
        view->willRotateToOrientation(orientation, SanitizeOrientation(view->contentOrientation()));
        view->didRotate();
    }
    m_CurOrientation = orientation;
}

// Moves the one root view from the old controller to the new one. The order matters: the old
// controller gives the view up and the window drops its root before the new controller takes both.
void LudexAppController::transitionToViewController(plat::ViewController* controller)
{
    willTransitionToViewController(controller, m_RootController);
    m_Window->SetHidden(true);
    m_Window->SetHidden(false);
    if (m_RootController)
        m_RootController->SetView(nullptr);
    m_Window->SetRootViewController(nullptr);
    m_RootController = controller;
    controller->SetView(m_RootView);
    m_Window->SetRootViewController(controller);
    // The window goes back to the full screen before the root view takes its bounds, so both end
    // up the same size.
    m_Window->SetFrame(plat::MainScreen().bounds);
    m_RootView->SetFrame(m_Window->GetBounds());
    m_Window->MakeKeyAndVisible();
    m_RootView->SetNeedsLayout();
    m_Window->LayoutIfNeeded();
    didTransitionToViewController(controller, m_RootController);
}

// Passes 0 as the previous orientation, because this sets a starting state and does not turn from
// a known one.
void LudexAppController::updateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    if (LudexView* view = m_GameView)
    {
        view->willRotateToOrientation(orientation, 0);
        view->didRotate();
    }
}

void LudexAppController::interfaceWillChangeOrientationTo(int orientation)
{
    // Saved before it is overwritten, because the view is told both the old and the new
    // orientation.
    const int64_t old = m_CurOrientation;
    m_CurOrientation = orientation;
    if (LudexView* view = m_GameView)
        view->willRotateToOrientation(orientation, int(old));
}

void LudexAppController::interfaceDidChangeOrientationFrom(int)
{
    if (LudexView* view = m_GameView)
        view->didRotate();
}

// Acts on orientation requests and changes of the allowed set that scripts have made, then clears
// them. A request leads to a transition when another controller is needed; a change of the allowed
// set matters only while autorotating.
void LudexAppController::checkOrientationRequest()
{
    const bool requested = LudexShouldChangeOrientation() != 0;
    const bool autorotate = LudexIsAutorotationRequested() != 0;
    const bool changed = LudexAutorotationOrientationsChanged() != 0;
    if (!requested && !changed)
        return;
    bool relayout = requested;
    if (changed && autorotate)
    {
        const int current = OrientationOfViewController(m_Window ? m_Window->GetRootViewController() : nullptr);
        // If the default controller is root and its orientation is still allowed, it can stay and
        // the system is only asked to turn. The range test keeps the shift valid: orientation 3
        // tests bit 8 of the mask.
        if (m_RootController && m_RootController == m_ViewControllerForOrientation[0] && current >= 0 && current < 31 &&
            (AutorotationOrientationMask() & (1u << unsigned(current))) != 0)
            plat::ViewController::AttemptRotationToDeviceOrientation();
        else
        {
            // A fresh default controller: the old one may still be root until the transition.
            if (m_ViewControllerForOrientation[0])
                m_RetiredControllers.push_back(m_ViewControllerForOrientation[0]);
            // The replaced controller is on the retired list, which the destructor frees.
            m_ViewControllerForOrientation[0] = createLudexViewControllerDefault();
            relayout = true;
        }
    }
    // Reached when only the allowed set changed and no new controller was needed; clearing here
    // keeps the next check from repeating the work.
    if (!relayout)
    {
        LudexClearOrientationChangeRequest();
        return;
    }
    if (m_RootView)
        m_RootView->SetNeedsLayout();
    if (autorotate)
    {
        if (m_ViewControllerForOrientation[0] == nullptr)
            m_ViewControllerForOrientation[0] = createLudexViewControllerDefault();
        // Skipped when the default controller is already root, so a repeated request does not
        // rebuild the window's contents.
        if (m_ViewControllerForOrientation[0] != m_RootController && m_Window)
            transitionToViewController(m_ViewControllerForOrientation[0]);
        plat::ViewController::AttemptRotationToDeviceOrientation();
    }
    else
    {
        // A value outside 1 to 4 changes nothing, and neither does an orientation whose cached
        // controller is already root.
        const int orientation = SanitizeOrientation(LudexGetRequestedOrientation());
        if (orientation >= 1 && orientation <= 4 && m_RootController != m_ViewControllerForOrientation[orientation] &&
            m_Window)
            orientInterface(orientation);
    }
    LudexClearOrientationChangeRequest();
}

// Switches to a fixed orientation inside one transaction and one keyboard reorientation, so the
// steps between Begin and Commit belong together and both pairs must be closed.
void LudexAppController::orientInterface(int orientation)
{
    // Before the start has finished there is no running player to take the graphics thread from.
    if (AppReadyFlag)
        GetPlayerCoreServices().AcquireGfxThreadOwnership();
    plat::Keyboard::StartReorientation();
    plat::Transaction::Begin();
    // interfaceWillChangeOrientationTo overwrites m_CurOrientation, and the closing call still
    // needs the old value.
    const int64_t old = m_CurOrientation;
    interfaceWillChangeOrientationTo(orientation);
    // An orientation outside 1 to 4 gives null: the root stays, although the calls around it still
    // go out.
    if (plat::ViewController* controller = createRootViewControllerForOrientation(orientation))
        transitionToViewController(controller);
    interfaceDidChangeOrientationFrom(int(old));
    // Called directly, so the bit added to the supported orientations follows this switch.
    if (plat::Application* application = plat::Application::Shared())
        applicationWillChangeStatusBarOrientation(*application, orientation);
    plat::Transaction::Commit();
    plat::Keyboard::FinishReorientation();
}

// Visits the filled slots only, not controllers on the retired list.
void LudexAppController::executeForEveryViewController(const std::function<void(plat::ViewController*)>& block) const
{
    for (plat::ViewController* controller : m_ViewControllerForOrientation)
    {
        if (controller)
            block(controller);
    }
}

void LudexAppController::notifyHideHomeButtonChange()
{
    if (LudexIsIOS11OrNewer())
        executeForEveryViewController([](plat::ViewController* c) { c->SetNeedsUpdateOfHomeIndicatorAutoHidden(); });
}

void LudexAppController::notifyDeferSystemGesturesChange()
{
    if (LudexIsIOS11OrNewer())
        executeForEveryViewController([](plat::ViewController* c) {
            c->SetNeedsUpdateOfScreenEdgesDeferringSystemGestures();
        });
}

// The system asks for tracking permission from 14.0 on. The callback is empty, so the user's
// answer is not used here.
void LudexAppController::requestIDFA()
{
    if (IsVersionNotLower(plat::Device::GetProfile().systemVersion.c_str(), "14.0"))
        plat::TrackingManager::RequestTrackingAuthorization([](int) {});
}

void LudexAppController::createUI()
{
    if (m_LudexView == nullptr)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "_ludexView should be inited at this point");
    if (m_Window == nullptr)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "_window should be inited at this point");
    // The reports above do not return from this method by themselves, so the pointers are tested
    // again before use.
    if (m_LudexView == nullptr || m_Window == nullptr)
        return;
    m_RootController = createRootViewController();
    if (m_RootController)
        willStartWithViewController(m_RootController);
    if (m_RootView == nullptr)
        plat::ReportAssertionFailure(__FILE__, __LINE__, "_rootView  should be inited at this point");
    if (m_RootController == nullptr)
    {
        plat::ReportAssertionFailure(__FILE__, __LINE__, "_rootController should be inited at this point");
        return;
    }
    m_Window->MakeKeyAndVisible();
    // Animations stay off until showGameUI has drawn its first frames and turns them on again.
    plat::SetAnimationsEnabled(false);
    // The launch screen is the root until the game UI is shown.
    ShowSplashScreen(m_Window);
    updateAppOrientation(SanitizeOrientation(OrientationOfViewController(m_Window->GetRootViewController())));
    const core::string* style = plat::Bundle::GetInfoString("Ludex_LoadingActivityIndicatorStyle");
    // A missing setting passes -1; text that is not a number becomes 0 through atoi.
    ShowActivityIndicator(SplashScreen::Instance(), style ? std::atoi(style->c_str()) : -1);
    const core::string* statusBar = plat::Bundle::GetInfoString("UIViewControllerBasedStatusBarAppearance");
    if (statusBar && (*statusBar == "false" || *statusBar == "NO" || *statusBar == "0"))
        plat::Printf(
            "\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\n"
            "Apple actively discourages that, and all application-wide methods of changing status bar "
            "appearance are deprecated\n");
}

// Replaces the splash screen with the game view and makes the first frames. It runs inside
// startLudex after the first scene is loaded, and the display link is created only after it
// returns.
void LudexAppController::showGameUI()
{
    requestIDFA();
    HideActivityIndicator();
    HideSplashScreen();
    checkOrientationRequest();
    // Comes after the orientation check, so the surface is rebuilt for the layout that check
    // leaves behind.
    if (LudexView* view = m_GameView)
        view->recreateRenderingSurface();
    if (m_Window && m_RootController)
    {
        m_Window->AddSubview(m_RootView);
        m_Window->SetRootViewController(m_RootController);
        m_Window->BringSubviewToFront(m_RootView);
    }
    updateAppOrientation(SanitizeOrientation(OrientationOfViewController(m_RootController)));
    // Set before the post, so an observer of "LudexReady" that looks at the flag finds it true.
    AppReadyFlag = true;
    // Notification actions tapped before now wait for this.
    plat::NotificationCenter::Default().Post("LudexReady", nullptr, nullptr);
    // A first frame that is not presented, then a presented one through the shell's pass.
    FirstFramePresentSuppressed = true;
    // A script may already have paused the player while the scene loaded; then this frame is left
    // out and only the repaint follows.
    if (!LudexIsPaused())
        DriveOneFrame();
    FirstFramePresentSuppressed = false;
    repaint();
    plat::SetAnimationsEnabled(true);
}

// Deletes the previous snapshot first, so the controller owns at most one. The caller adds it to
// the view tree but must not delete it.
plat::View* LudexAppController::createSnapshotView()
{
    LUDEX_DELETE(m_SnapshotView, kMemBootstrap);
    m_SnapshotView = LUDEX_NEW(plat::View, kMemBootstrap)(plat::MainScreen().bounds);
    return m_SnapshotView;
}

void LudexAppController::removeSnapshotView()
{
    // As a block on the main queue: later in this pass's successor.
    plat::RunLoop::Main().Post(
        [](void* controller) {
            LudexAppController* self = static_cast<LudexAppController*>(controller);
            // By the time this runs the controller may have been replaced, or an earlier removal
            // may have taken the snapshot already.
            if (self != s_AppController || self->m_SnapshotView == nullptr)
                return;
            self->m_SnapshotView->RemoveFromSuperview();
            LUDEX_DELETE(self->m_SnapshotView, kMemBootstrap);
            self->m_SnapshotView = nullptr;
        },
        this);
}

void LudexAppController::startLudex(plat::Application&)
{
    // Only reports a second start; the steps below still run.
    if (AppReadyFlag)
        plat::ReportAssertionFailure(__FILE__, __LINE__,
            "[LudexAppController startLudex:] called after Ludex has been initialized");
    // Graphics must be up before the display list is passed on, and the first scene is loaded
    // before its UI is shown.
    LudexInitGraphics();
    DisplayManager::Instance().updateDisplayListCacheInLudex();
    LudexLoadFirstScene();
    showGameUI();
    // A quit asked in the start's own frames has cleaned the engine up: no display link follows.
    if (s_Quitting)
        return;
    createDisplayLink();
    // Focus is given here because an activation that came before the engine was ready could not
    // pass it on.
    LudexSetApplicationFocus(1);
}

bool LudexAppController::applicationWillFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary& options)
{
    PostAppControllerNotification(kLudexWillFinishLaunchingWithOptions, &options);
    return true;
}

// Builds everything up to the splash screen but does not load a scene: that waits for the first
// applicationDidBecomeActive.
bool LudexAppController::applicationDidFinishLaunchingWithOptions(plat::Application& application,
    const plat::Dictionary&)
{
    plat::Puts("-> applicationDidFinishLaunching()");
    if (const std::shared_ptr<const plat::LocalNotification>& notification = application.GetLaunchLocalNotification())
        LudexDidReceiveLocalNotification(notification);
    if (!plat::Device::IsGeneratingOrientationNotifications())
        plat::Device::BeginGeneratingOrientationNotifications();
    LudexLoadEngine(LudexGetBundlePath());
    // The API has to be chosen before the view class is set up for it, and both come before the
    // first view is created.
    selectRenderingAPI();
    LudexRenderingView::InitializeForAPI(renderingAPI());
    m_Window = LUDEX_NEW(plat::Window, kMemBootstrap)(plat::MainScreen().bounds);
    m_LudexView = createLudexView();
    // Null when a subclass supplies a view that is not a LudexView.
    m_GameView = dynamic_cast<LudexView*>(m_LudexView);
    if (m_LudexView)
        DisplayManager::Instance().mainDisplay()->createWithWindowAndView(m_Window, m_LudexView);
    createUI();
    preStartLudex();
    return true;
}

// Before the engine is ready this schedules the start; afterwards it undoes what
// applicationWillResignActive did.
void LudexAppController::applicationDidBecomeActive(plat::Application&)
{
    plat::Puts("-> applicationDidBecomeActive()");
    removeSnapshotView();
    if (AppReadyFlag)
    {
        // Only a pause made while resigning is lifted. If the player was already paused then,
        // PausedAtResignFlag is true and it stays paused.
        if (LudexIsPaused() && !PausedAtResignFlag)
        {
            LudexPrepareForResume();
            LudexPause(0);
        }
        if (PausedAtResignFlag && LudexIsFullScreenVideoActive())
            LudexResumeFullScreenVideo();
        LudexSetApplicationFocus(1);
    }
    else if (!s_StartScheduled)
    {
        s_StartScheduled = true;
        // Posted, not called, so this callback returns to the system before the long start begins.
        plat::RunLoop::Main().Post(&StartLudexTask, this);
    }
    // A quit request is never taken back.
    if (!s_Quitting)
        AppInactiveFlag = false;
}

void LudexAppController::applicationWillResignActive(plat::Application&)
{
    plat::Puts("-> applicationWillResignActive()");
    if (AppReadyFlag)
    {
        LudexSetApplicationFocus(0);
        // Read before the pause below; afterwards the shell's own pause would look like one the
        // game had asked for.
        PausedAtResignFlag = LudexIsPaused() != 0;
        // A game that handles the background itself is not paused and gets no snapshot.
        if (!PausedAtResignFlag && !LudexGetCustomBackgroundBehavior())
        {
            LudexPrepareForPause();
            // Draws once more between the preparation and the pause, since a paused player makes
            // no new picture.
            repaint();
            LudexPause(1);
            // Runs later in the main loop and checks again that the application is still inactive.
            plat::RunLoop::Main().Post(&ShowSnapshotTask, this);
        }
    }
    AppInactiveFlag = true;
}

void LudexAppController::applicationDidEnterBackground(plat::Application&)
{
    plat::Puts("-> applicationDidEnterBackground()");
}

void LudexAppController::applicationWillEnterForeground(plat::Application&)
{
    plat::Puts("-> applicationWillEnterForeground()");
    // Before the start there is no rendering surface to check; showGameUI recreates it then.
    if (AppReadyFlag && m_GameView)
        m_GameView->recreateRenderingSurfaceIfNeeded();
}

void LudexAppController::applicationWillTerminate(plat::Application&)
{
    plat::Puts("-> applicationWillTerminate()");
    // The frame count is read before the engine is cleaned up, and only if a time source is
    // registered.
    if (const ITimeSource& time = GetTimeSource(); time.IsRegistered())
        ConsolePrintf("Player loop: %d frames\n", time.GetFrameCount());
    // The frames taken are written while the engine and its memory are still there.
    FinishScreenshots();
    LudexCleanupEngine();
    FinishMetalFrameLog();
    LudexStopMotionSensors();
}

void LudexAppController::applicationDidReceiveMemoryWarning(plat::Application&)
{
    plat::Puts("WARNING -> applicationDidReceiveMemoryWarning()");
    LudexLowMemory();
}

bool LudexAppController::applicationOpenURL(plat::Application&, const char* url, const plat::Dictionary& options)
{
    plat::Dictionary userInfo;
    if (url != nullptr)
    {
        // Keys are added only for values that exist, so an observer finds a missing key, not an
        // empty value. The engine gets the URL before the post, so observers that ask it see the
        // new one.
        userInfo.Set("url", url);
        LudexSetAbsoluteURL(url);
    }
    if (const char* source = options.Get("sourceApplication"))
        userInfo.Set("sourceApplication", source);
    if (const char* annotation = options.Get("annotation"))
        userInfo.Set("annotation", annotation);
    PostAppControllerNotification(kLudexOnOpenURL, &userInfo);
    return true;
}

bool LudexAppController::applicationContinueUserActivity(plat::Application&, const char* webpageURL)
{
    if (webpageURL != nullptr)
        LudexSetAbsoluteURL(webpageURL);
    return true;
}

void LudexAppController::applicationDidReceiveLocalNotification(plat::Application&,
    const std::shared_ptr<const plat::LocalNotification>& notification)
{
    plat::NotificationCenter::Default().Post(kLudexDidReceiveLocalNotification, s_AppController, nullptr,
        notification.get());
    LudexDidReceiveLocalNotification(notification);
}

void LudexAppController::applicationHandleEventsForBackgroundURLSession(plat::Application&, const char* identifier,
    const std::function<void()>& completionHandler)
{
    // Lives only for this call: an observer that finishes its work later has to copy the
    // completion handler.
    const BackgroundURLSessionEvents events{identifier, completionHandler};
    plat::NotificationCenter::Default().Post(kLudexHandleEventsForBackgroundURLSession, s_AppController, nullptr,
        &events);
}

unsigned LudexAppController::applicationSupportedInterfaceOrientationsForWindow(plat::Application&,
    plat::Window* window)
{
    // The status bar's bit is added so that the orientation being switched to is allowed even when
    // the root controller's mask lacks it.
    if (window && window->GetRootViewController())
        return window->GetRootViewController()->GetSupportedInterfaceOrientations() | s_StatusBarOrientationBit;
    // 30 is 2 + 4 + 8 + 16, the bits of orientations 1 to 4, so all four are allowed while there
    // is no root controller.
    return 30;
}

void LudexAppController::applicationWillChangeStatusBarOrientation(plat::Application&, int64_t orientation)
{
    // Keeps the shift within an unsigned int; a value out of range leaves the previous bit in
    // place.
    if (orientation >= 0 && orientation < 31)
        s_StatusBarOrientationBit = 1u << unsigned(orientation);
}

LudexAppController* GetAppController()
{
    return s_AppController;
}

plat::ViewController* LudexGetRootViewController()
{
    return s_AppController ? s_AppController->rootViewController() : nullptr;
}

void LudexNotifyHideHomeButtonChange()
{
    if (s_AppController)
        s_AppController->notifyHideHomeButtonChange();
}

void LudexNotifyDeferSystemGesturesChange()
{
    if (s_AppController)
        s_AppController->notifyDeferSystemGesturesChange();
}

void LudexNotifyScreenStateChange() {}

plat::View* LudexGetGameView()
{
    return s_AppController ? s_AppController->ludexView() : nullptr;
}

// May be called from inside a frame, even during the start; startLudex tests s_Quitting and then
// creates no display link.
void LudexRequestQuit()
{
    AppInactiveFlag = true;
    s_Quitting = true;
    // Both quit branches stop the frames, so none runs on the cleaned-up engine.
    LudexDestroyDisplayLink();
    // A quit handler takes the place of the process exit, so the process goes on and the flags
    // above stay set.
    if (s_AppController && s_AppController->quitHandler())
    {
        s_AppController->callQuitHandler();
        return;
    }
    if (plat::Application* application = plat::Application::Shared())
        application->ExitProcess(0);
}

bool LudexIsIOS91OrNewer()
{
    // Index 4 is "9.1" in kVersionFlags; the index must follow if that table changes.
    return s_VersionFlags[4];
}

bool LudexIsIOS11OrNewer()
{
    // Index 9 is "11.0". Like the other flags it is false until LudexInitShell has run.
    return s_VersionFlags[9];
}

// Puts the file's flags back to their starting values, so the shell can be started again in the
// same process. The player is shut down last, after the shell parts that may still refer to it.
void LudexShutdownShell()
{
    AppReadyFlag = false;
    AppInactiveFlag = false;
    PausedAtResignFlag = false;
    FirstFramePresentSuppressed = false;
    s_StartScheduled = false;
    s_Quitting = false;
    s_StatusBarOrientationBit = 0;
    // The controller is not deleted here. Its destructor will find that it is no longer the
    // current one and leave the display manager, destroyed below, alone.
    s_AppController = nullptr;
    // createUI turned animations off, and a start that did not reach the end of showGameUI would
    // leave them off.
    plat::SetAnimationsEnabled(true);
    ForgetStatusBarInfo();
    for (bool& flag : s_VersionFlags)
        flag = false;
    DestroyDisplayManager();
    ShutdownFrameDriver();
    ForgetSurfaceSupport();
    ForgetHardwareKeys();
    ShutdownMotionSensors();
    ForgetOnScreenKeyboard();
    LudexShutdownPlayer();
}
