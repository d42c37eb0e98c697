// The process entry's shell start-up and the application delegate, LudexAppController: it turns
// every lifecycle event into calls of the engine's entry points in a fixed order, builds the
// window and game view at launch, starts the engine on the first activation, and forwards URLs
// to the engine and to listeners through named notifications. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/View.h"

class LudexView;
class RenderPluginDelegate;

// Notifications posted by the shell, synchronously, on the default centre.
extern const char* const kLudexWillFinishLaunchingWithOptions;
extern const char* const kLudexDidReceiveLocalNotification;
extern const char* const kLudexOnOpenURL;
extern const char* const kLudexHandleEventsForBackgroundURLSession;
// The payload of kLudexHandleEventsForBackgroundURLSession: one entry, the session's identifier and
// its completion handler.
struct BackgroundURLSessionEvents
{
    const char* identifier;
    std::function<void()> completionHandler;
};

// The delegate class ApplicationMain makes; a subclass that wants to be the delegate replaces the
// name from a static initialiser, which runs before main.
extern char AppDelegateClassName[128];
// The game UI is shown and the engine started.
extern bool AppReadyFlag;
// The application is not active (or quitting): frames are skipped.
extern bool AppInactiveFlag;
// The player was already paused when the application last resigned active.
extern bool PausedAtResignFlag;
extern bool FirstFramePresentSuppressed;

class LudexAppController : public plat::ApplicationDelegate
{
public:
    LudexAppController();
    ~LudexAppController() override;

    // Runs once the object is made, as init does after allocation: stores the instance as the
    // application-controller reference and reports retired hooks that a subclass still answers.
    virtual LudexAppController* init();
    // Whether the object answers a selector a subclass may implement (the retired hooks).
    virtual bool respondsToSelector(const char* /*selector*/) const { return false; }

    // Empty hooks for subclasses.
    virtual void shouldAttachRenderDelegate() {}
    virtual void preStartLudex() {}

    // Views: the game view, the root controller and the splash, the game UI, the inactive snapshot.
    virtual plat::View* createLudexView();
    virtual void createUI();
    // Root controllers: the default (autorotating) one and one locked to each orientation, made
    // on first use and kept; the game view moves between them.
    virtual plat::ViewController* createLudexViewControllerDefault();
    virtual plat::ViewController* createLudexViewControllerForOrientation(int orientation);
    plat::ViewController* createRootViewControllerForOrientation(int orientation);
    plat::ViewController* createRootViewController();
    plat::ViewController* topMostController();
    virtual void willStartWithViewController(plat::ViewController* controller);
    virtual void willTransitionToViewController(plat::ViewController*, plat::ViewController*) {}
    virtual void didTransitionToViewController(plat::ViewController* to, plat::ViewController* from);
    void transitionToViewController(plat::ViewController* controller);
    void updateAppOrientation(int orientation);
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    // The scripts' orientation request, carried out before each frame.
    void checkOrientationRequest();
    void orientInterface(int orientation);
    void orientLudex(int orientation) { orientInterface(orientation); }
    // The block with each cached controller, slots 0 to 4 in order.
    void executeForEveryViewController(const std::function<void(plat::ViewController*)>& block) const;
    // The engine's home-indicator or deferred-edges setting changed: on iOS 11 and later the
    // cached controllers ask the platform to read their answers again.
    void notifyHideHomeButtonChange();
    void notifyDeferSystemGesturesChange();
    // Asks for tracking authorisation on iOS 14 and later; the answer is not used.
    virtual void requestIDFA();
    plat::ViewController* cachedViewController(int slot) const
    {
        return slot >= 0 && slot < 5 ? m_ViewControllerForOrientation[slot] : nullptr;
    }
    // Sets AppReadyFlag and renders the first frame.
    virtual void showGameUI();
    virtual plat::View* createSnapshotView();
    void removeSnapshotView();

    // Rendering: the interface the shell runs with (0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal),
    // the display link and the frame it drives.
    void selectRenderingAPI();
    // The player's pause state; setting it pauses or resumes the player as LudexPause does.
    bool paused() const;
    void setPaused(bool paused);
    // Reports a programming error once when no interface was selected (unless none was asked for).
    int renderingAPI() const;
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void processTouchEvents();
    // The engine's graphics device exists: the surfaces are set up and built.
    void callbackGfxInited();
    void callbackPresent(const struct LudexFrameStats* stats);
    void callbackFramerateChange(int framesPerSecond);

    void startLudex(plat::Application& application);

    plat::View* ludexView() const { return m_LudexView; }
    // The game view as its own class (null when the view made is another kind), cast once.
    LudexView* gameView() const { return m_GameView; }
    plat::DisplayLink* ludexDisplayLink() const { return m_DisplayLink; }
    plat::Window* window() const { return m_Window; }
    void setWindow(plat::Window*) {}
    plat::View* rootView() const { return m_RootView; }
    plat::ViewController* rootViewController() const { return m_RootController; }
    int64_t interfaceOrientation() const { return m_CurOrientation; }
    typedef void (*QuitHandler)(void* userData);
    void setQuitHandler(QuitHandler handler, void* userData)
    {
        m_QuitHandler = handler;
        m_QuitHandlerData = userData;
    }
    QuitHandler quitHandler() const { return m_QuitHandler; }
    // The rendering plug-in delegate (not owned; null for none): told when the main display is
    // set up and rebuilt and when each frame is resolved (LifeCycleListener.h).
    RenderPluginDelegate* renderDelegate() const { return m_RenderDelegate; }
    void setRenderDelegate(RenderPluginDelegate* renderDelegate) { m_RenderDelegate = renderDelegate; }
    void callQuitHandler() const { m_QuitHandler(m_QuitHandlerData); }

    bool applicationWillFinishLaunchingWithOptions(plat::Application& application,
        const plat::Dictionary& options) override;
    bool applicationDidFinishLaunchingWithOptions(plat::Application& application,
        const plat::Dictionary& options) override;
    void applicationDidBecomeActive(plat::Application& application) override;
    void applicationWillResignActive(plat::Application& application) override;
    void applicationDidEnterBackground(plat::Application& application) override;
    void applicationWillEnterForeground(plat::Application& application) override;
    void applicationWillTerminate(plat::Application& application) override;
    void applicationDidReceiveMemoryWarning(plat::Application& application) override;
    // options may hold "sourceApplication" and "annotation".
    bool applicationOpenURL(plat::Application& application, const char* url, const plat::Dictionary& options) override;
    // The activity's web page URL, when it has one, becomes the engine's absolute URL.
    bool applicationContinueUserActivity(plat::Application& application, const char* webpageURL) override;
    // Posts kLudexDidReceiveLocalNotification with the notification as the payload, then hands it
    // to the engine.
    void applicationDidReceiveLocalNotification(plat::Application& application,
        const std::shared_ptr<const plat::LocalNotification>& notification) override;
    // Posts kLudexHandleEventsForBackgroundURLSession with a BackgroundURLSessionEvents payload (the
    // identifier and a copy of the handler); calling the handler is left to the listeners.
    void applicationHandleEventsForBackgroundURLSession(plat::Application& application, const char* identifier,
        const std::function<void()>& completionHandler) override;
    unsigned applicationSupportedInterfaceOrientationsForWindow(plat::Application& application,
        plat::Window* window) override;
    void applicationWillChangeStatusBarOrientation(plat::Application& application, int64_t orientation);

private:
    plat::View* m_LudexView;
    LudexView* m_GameView = nullptr;
    plat::DisplayLink* m_DisplayLink;
    plat::Window* m_Window;
    plat::View* m_RootView;
    plat::ViewController* m_RootController;
    plat::View* m_SnapshotView;
    plat::ViewController* m_ViewControllerForOrientation[5];
    // Default controllers replaced after the allowed orientations changed; freed with the controller.
    dynamic_array<plat::ViewController*> m_RetiredControllers;
    int64_t m_CurOrientation;
    QuitHandler m_QuitHandler;
    void* m_QuitHandlerData;
    int m_RenderingAPI;
    RenderPluginDelegate* m_RenderDelegate = nullptr;
};

// The application-controller reference; null before init.
LudexAppController* GetAppController();

// Process start, before the engine exists: uncaught-exception logging, OS-version flags, and the
// engine's console routed to the system log when no debugger is attached.
void LudexInitShell();
// The OS-version flags from the device profile's system version (start-up sets them once).
void UpdateOSVersionFlags();
// Writes the formatted text to the system log; answers 1 (taken).
int LogToSystemConsole(void* userData, const char* format, va_list arguments);

plat::ViewController* LudexGetRootViewController();
// The application controller's notify methods (nothing without one); the screen state needs none.
void LudexNotifyHideHomeButtonChange();
void LudexNotifyDeferSystemGesturesChange();
void LudexNotifyScreenStateChange();
plat::View* LudexGetGameView();
// The engine has cleaned up after a script quit: the frames stop; the quit handler runs when set,
// else the application ends with status 0 without the termination path.
void LudexRequestQuit();
void LudexDestroyDisplayLink();
int LudexSelectedRenderingAPI();
bool LudexIsIOS91OrNewer();
bool LudexIsIOS11OrNewer();
// The shell's last shutdown step, once the application has ended: forgets the controller and its
// flags, the display manager, the frame driver, the surfaces, the status bar, the hardware keys, the
// motion sensors and the on-screen keyboard, then the player's state (LudexShutdownPlayer), so
// that an application can launch again in this process. The process entry calls it when the
// application returns.
void LudexShutdownShell();

// Whether version a is not lower than b, comparing runs of digits as numbers ("10.0" >= "9.1").
bool IsVersionNotLower(const char* a, const char* b);
