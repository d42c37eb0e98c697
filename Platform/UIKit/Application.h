// The application object and its delegate. ApplicationMain makes the delegate from its class name,
// delivers the launch (will finish, did finish, did become active) and turns the main run loop
// until the application ends: by the terminate path (resign active when active, then will
// terminate; status 0), or by ExitProcess, which skips the terminate path as exit() does. On the
// virtual clock a pass with nothing to do means nothing can happen any more: the application
// takes the terminate path. Tests drive the same object pass by pass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/UIKit/LocalNotifications.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/RunLoop.h"

namespace plat
{
    // Posted on the default centre, with the application as the object, after the delegate was told.
    extern const char* const kApplicationDidFinishLaunchingNotification;
    extern const char* const kApplicationDidBecomeActiveNotification;
    extern const char* const kApplicationWillResignActiveNotification;
    extern const char* const kApplicationDidEnterBackgroundNotification;
    extern const char* const kApplicationWillEnterForegroundNotification;
    extern const char* const kApplicationWillTerminateNotification;

    class Application;
    class Window;

    // The lifecycle messages, named after the delegate methods they stand for.
    class ApplicationDelegate
    {
    public:
        virtual ~ApplicationDelegate() {}
        virtual bool applicationWillFinishLaunchingWithOptions(Application&, const Dictionary&) { return true; }
        virtual bool applicationDidFinishLaunchingWithOptions(Application&, const Dictionary&) { return true; }
        virtual void applicationDidBecomeActive(Application&) {}
        virtual void applicationWillResignActive(Application&) {}
        virtual void applicationDidEnterBackground(Application&) {}
        virtual void applicationWillEnterForeground(Application&) {}
        virtual void applicationWillTerminate(Application&) {}
        virtual void applicationDidReceiveMemoryWarning(Application&) {}
        virtual bool applicationOpenURL(Application&, const char* /*url*/, const Dictionary& /*options*/)
        {
            return false;
        }
        // A user activity handed over to the application (a universal link): its web page URL, may be null.
        virtual bool applicationContinueUserActivity(Application&, const char* /*webpageURL*/) { return false; }
        virtual unsigned applicationSupportedInterfaceOrientationsForWindow(Application&, Window*) { return 30; }
        virtual void applicationDidReceiveLocalNotification(Application&,
            const std::shared_ptr<const LocalNotification>& /*notification*/)
        {
        }
        // The session's events were delivered; the completion handler belongs to whoever takes it.
        virtual void applicationHandleEventsForBackgroundURLSession(Application&, const char* /*identifier*/,
            const std::function<void()>& /*completionHandler*/)
        {
        }
    };

    // A delegate class found by name. Registrations are static objects; a later registration of
    // a name replaces an earlier one.
    typedef ApplicationDelegate* (*DelegateFactory)();
    class DelegateClassRegistration
    {
    public:
        DelegateClassRegistration(const char* className, DelegateFactory factory);
        DelegateClassRegistration(const DelegateClassRegistration&) = delete;
        DelegateClassRegistration& operator=(const DelegateClassRegistration&) = delete;

        const char* className;
        DelegateFactory factory;
        DelegateClassRegistration* next;
    };
    // Null when no class of that name is registered.
    ApplicationDelegate* CreateDelegateByName(const char* className);

    // When a headless run ends by itself: after this many display-link frames, or once the clock
    // has moved this many seconds since launch (negative: no limit).
    struct ApplicationRunLimits
    {
        int64_t frames = -1;
        double seconds = -1.0;
    };

    class Application
    {
    public:
        // The process's application; null outside ApplicationMain and tests.
        static Application* Shared();
        // Makes the shared application around the delegate, which the caller keeps.
        static Application* Create(ApplicationDelegate* delegate);
        static void Destroy();

        ApplicationDelegate* GetDelegate() const { return m_Delegate; }
        RunLoop& GetRunLoop() const { return RunLoop::Main(); }
        bool IsActive() const { return m_Active; }
        bool IsLaunched() const { return m_Launched; }
        void SetRunLimits(const ApplicationRunLimits& limits) { m_Limits = limits; }

        // Will finish, did finish and did become active, in that order. The local notification the
        // application was launched from (may be null) is the launch options' one while they run.
        void Launch(const Dictionary& launchOptions);
        void Launch(const Dictionary& launchOptions, const std::shared_ptr<const LocalNotification>& localNotification);
        const std::shared_ptr<const LocalNotification>& GetLaunchLocalNotification() const
        {
            return m_LaunchLocalNotification;
        }
        // One run-loop pass, then the stop checks; nothing once the application has ended.
        void Step();
        // Passes until the application has ended; the exit status.
        int Run();

        void ResignActive();
        void BecomeActive();
        void EnterBackground();
        void EnterForeground();
        void ReceiveMemoryWarning();
        bool OpenURL(const char* url);
        bool ContinueUserActivity(const char* webpageURL);

        // The terminate path runs after the current pass.
        void RequestTerminate() { m_TerminateRequested = true; }
        // Ends after the current pass with the status, skipping the terminate path.
        void ExitProcess(int status);
        bool HasEnded() const { return m_Ended; }
        int GetExitStatus() const { return m_ExitStatus; }
        // Display-link frames since launch.
        uint64_t GetFramesSinceLaunch() const;
        double GetSecondsSinceLaunch() const;

        // Asks the system to open a URL elsewhere: the player has nowhere to send it, so it is logged.
        static void OpenExternalURL(const char* url);

        // Async-signal-safe: the next pass of any application takes the terminate path.
        static void RequestTerminateFromSignal();
        // SIGINT and SIGTERM take the terminate path; when the main loop has not taken it 0.5 s after the
        // signal (busy in a script), or on another of them more than 0.2 s after the first, the process ends
        // by the signal. Uses SIGALRM for the grace.
        static void InstallTerminationSignalHandlers();

        // Through Create only.
        explicit Application(ApplicationDelegate* delegate);

    private:
        void Terminate();

        ApplicationDelegate* m_Delegate;
        ApplicationRunLimits m_Limits;
        std::shared_ptr<const LocalNotification> m_LaunchLocalNotification;
        bool m_Launched;
        bool m_Active;
        bool m_TerminateRequested;
        bool m_Ended;
        int m_ExitStatus;
        // Lifecycle events delivered: a pass that delivers none, runs no task and shows no frame is idle.
        uint64_t m_EventCount;
        uint64_t m_LaunchFrames;
        double m_LaunchTime;
    };

    class InputScript;
    struct ApplicationMainOptions
    {
        ApplicationRunLimits limits;
        // Commands handed to the application during the run (kept by the caller).
        const InputScript* script = nullptr;
        // A descriptor whose lines are read as commands as they arrive; -1: none.
        int liveInputDescriptor = -1;
    };

    // Makes the application and its delegate, launches and runs it; the exit status. A delegate
    // class that is not registered is reported and gives status 1.
    int ApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName,
        const ApplicationMainOptions& options);
}
