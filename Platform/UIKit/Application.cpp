/*
 * Runs the application's life: it finds a delegate by class name, launches it, steps the run loop
 * and ends on a request, a run limit, an idle virtual clock or a signal. ApplicationMain ties this
 * together in the order Create, signal handlers, input source, Launch, Run. State changes go to
 * the delegate first and then out as notifications. Signal handlers share only flags and timers
 * with the main loop: Step picks up the request, and the timers end the process if the terminate
 * path is not taken in time.
 */
#include "Platform/UIKit/Application.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include "Platform/UIKit/CrashReport.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/Touches.h"
#include "Platform/UIKit/VirtualClock.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Set by a constant initializer, so the list is ready even for registrations constructed
    // during static initialisation.
    plat::DelegateClassRegistration* s_DelegateClasses = nullptr;
    plat::Application* s_Shared = nullptr;
    // Raised by the signal handler or RequestTerminateFromSignal and read by Step, which does the
    // actual terminating outside the handler.
    volatile std::sig_atomic_t s_SignalTerminate = 0;

    // A termination signal asks for the terminate path; a main loop that has not taken it within the grace
    // (a script that never returns) ends by the signal instead, as does a second signal. The grace is 0.5 s of
    // the main thread's own time, so that a loop the machine's load keeps waiting is not cut short, and 5 s on
    // the wall clock for a script that blocks. The terminal and ./run may both pass one interrupt on: a second
    // signal that close to the first is the same one.
    constexpr long kGraceNanoseconds = 500000000;
    constexpr time_t kBlockedGraceSeconds = 5;
    constexpr int64_t kSameSignalNanoseconds = 200000000;
    // Zero until a signal arrives; the first one stores its number here and later ones find it
    // taken.
    std::atomic<int> s_TerminationSignal{0};
    std::atomic<int64_t> s_TerminationSignalTime{0};
    // Set by Terminate and ExitProcess so that a grace timer running out during the shutdown does
    // nothing.
    std::atomic<bool> s_TerminatePathTaken{false};
    timer_t s_GraceTimer;
    timer_t s_BlockedGraceTimer;
    bool s_GraceTimerMade = false;
    bool s_BlockedGraceTimerMade = false;

    // Called inside a signal handler, where clock_gettime is among the functions allowed; the
    // monotonic clock ignores changes to the system time.
    int64_t MonotonicNanoseconds()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void OnTerminationSignal(int signal)
    {
        // The handler can interrupt code that is about to look at errno, so the value is put back
        // on the way out.
        const int saved = errno;
        int first = 0;
        // Succeeds only for the first signal, which notes its time, raises the flag and starts
        // both grace timers.
        if (s_TerminationSignal.compare_exchange_strong(first, signal))
        {
            s_TerminationSignalTime.store(MonotonicNanoseconds());
            s_SignalTerminate = 1;
            if (s_GraceTimerMade)
            {
                itimerspec grace = {};
                grace.it_value.tv_nsec = kGraceNanoseconds;
                // The interval stays zero, so the timer fires once.
                timer_settime(s_GraceTimer, 0, &grace, nullptr);
            }
            if (s_BlockedGraceTimerMade)
            {
                itimerspec grace = {};
                grace.it_value.tv_sec = kBlockedGraceSeconds;
                timer_settime(s_BlockedGraceTimer, 0, &grace, nullptr);
            }
            errno = saved;
            return;
        }
        // A second signal 50 ms after the first is taken as the same one; at 300 ms it ends the
        // process at once.
        if (MonotonicNanoseconds() - s_TerminationSignalTime.load() >= kSameSignalNanoseconds)
            plat::EndProcessBySignal(signal);
        errno = saved;
    }

    // Runs when either timer expires. It does nothing if the terminate path has begun or a new
    // Create has cleared the signal.
    void OnGraceOver(int)
    {
        const int signal = s_TerminationSignal.load();
        if (signal == 0 || s_TerminatePathTaken.load())
            return;
        const char* parts[] = {program_invocation_short_name, ": ", plat::SignalName(signal),
            ", and the main loop has not taken the terminate path in its next 0.5 s (busy in a script that does "
            "not return?): ending now\n"};
        // Uses plain write, as the logging and stdio functions may not be called in a signal
        // handler.
        for (const char* part : parts)
            if (write(STDERR_FILENO, part, std::strlen(part)) < 0)
                break;
        plat::EndProcessBySignal(signal);
    }
}

namespace plat
{
    const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
    const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

    DelegateClassRegistration::DelegateClassRegistration(const char* name, DelegateFactory function)
        : className(name), factory(function), next(s_DelegateClasses)
    {
        // The object is itself the list node, so it must stay alive for as long as delegates are
        // looked up.
        s_DelegateClasses = this;
    }

    ApplicationDelegate* CreateDelegateByName(const char* className)
    {
        if (className == nullptr)
            return nullptr;
        // The newest registration of a name comes first.
        for (DelegateClassRegistration* r = s_DelegateClasses; r; r = r->next)
        {
            // The search stops at the first match even when it has no factory; an older
            // registration of the same name is not tried.
            if (std::strcmp(r->className, className) == 0)
                return r->factory ? r->factory() : nullptr;
        }
        return nullptr;
    }

    Application::Application(ApplicationDelegate* delegate)
        : m_Delegate(delegate)
        , m_Launched(false)
        , m_Active(false)
        , m_TerminateRequested(false)
        , m_Ended(false)
        , m_ExitStatus(0)
        , m_EventCount(0)
        , m_LaunchFrames(0)
        , m_LaunchTime(0)
    {
    }

    Application* Application::Shared()
    {
        return s_Shared;
    }

    // Replaces any earlier application and clears the signal state, so that a signal from a
    // previous run does not end the new one.
    Application* Application::Create(ApplicationDelegate* delegate)
    {
        Destroy();
        s_SignalTerminate = 0;
        s_TerminationSignal.store(0);
        s_TerminatePathTaken.store(false);
        s_Shared = LUDEX_NEW(Application, kMemBootstrap)(delegate);
        return s_Shared;
    }

    void Application::Destroy()
    {
        // Touches are forgotten before the application goes. The delegate is not deleted here.
        HardwareInput::ForgetAllTouches();
        LUDEX_DELETE(s_Shared, kMemBootstrap);
        s_Shared = nullptr;
    }

    void Application::Launch(const Dictionary& launchOptions)
    {
        Launch(launchOptions, nullptr);
    }

    void Application::Launch(const Dictionary& launchOptions,
        const std::shared_ptr<const LocalNotification>& localNotification)
    {
        // Launching works once; a second call, or one after the end, does nothing.
        if (m_Launched || m_Ended)
            return;
        // Held only during the two delegate calls and released before the launch notification goes
        // out.
        m_LaunchLocalNotification = localNotification;
        m_Launched = true;
        // The starting points are taken before the delegate runs, so frames and time spent
        // launching count towards the run limits.
        m_LaunchFrames = DisplayLink::GetTotalFrameCount();
        m_LaunchTime = CurrentTimeSeconds();
        if (m_Delegate)
        {
            m_Delegate->applicationWillFinishLaunchingWithOptions(*this, launchOptions);
            m_Delegate->applicationDidFinishLaunchingWithOptions(*this, launchOptions);
        }
        m_LaunchLocalNotification.reset();
        NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, this, nullptr);
        // The delegate may have asked to end during the launch.
        if (!m_Ended)
            BecomeActive();
    }

    uint64_t Application::GetFramesSinceLaunch() const
    {
        return DisplayLink::GetTotalFrameCount() - m_LaunchFrames;
    }

    double Application::GetSecondsSinceLaunch() const
    {
        return CurrentTimeSeconds() - m_LaunchTime;
    }

    // One pass of the main loop: runs the tasks, then gathers every reason to stop into
    // m_TerminateRequested and terminates at the end. A request made during the pass is therefore
    // acted on only after its tasks are done.
    void Application::Step()
    {
        if (m_Ended)
            return;
        RunLoop& loop = GetRunLoop();
        // Compared after the pass: a frame shown or an event received means it was not idle, even
        // if no task ran.
        const uint64_t framesBefore = DisplayLink::GetTotalFrameCount();
        const uint64_t eventsBefore = m_EventCount;
        const size_t tasks = loop.RunOnce(loop.IsRealTime() ? 0.05 : 0.0);
        // A task may have ended the application, for instance through ExitProcess, and then
        // nothing more may be sent out.
        if (m_Ended)
            return;
        // On the virtual clock nothing could ever move an idle loop again.
        const bool idle = !loop.IsRealTime() && tasks == 0 && loop.PendingTaskCount() == 0 &&
            framesBefore == DisplayLink::GetTotalFrameCount() && eventsBefore == m_EventCount;
        if (s_SignalTerminate)
            m_TerminateRequested = true;
        // A negative limit means none. With a limit of 3, the first pass that finds three or more
        // frames since launch is the last.
        if (m_Limits.frames >= 0 && GetFramesSinceLaunch() >= uint64_t(m_Limits.frames))
            m_TerminateRequested = true;
        if (m_Limits.seconds >= 0 && GetSecondsSinceLaunch() >= m_Limits.seconds)
            m_TerminateRequested = true;
        // The message appears only when idling is the sole reason to end.
        if (idle && !m_TerminateRequested)
        {
            Log("Application: nothing left to run, terminating");
            m_TerminateRequested = true;
        }
        if (m_TerminateRequested)
            Terminate();
    }

    // Steps until Terminate or ExitProcess marks the end, and returns the status they left.
    int Application::Run()
    {
        while (!m_Ended)
            Step();
        return m_ExitStatus;
    }

    void Application::Terminate()
    {
        if (m_Ended)
            return;
        // Set before the callbacks, so that a slow shutdown in the delegate is not cut off by the
        // grace timers.
        s_TerminatePathTaken.store(true);
        // Resigning has to come before m_Ended is set, because ResignActive does nothing
        // afterwards.
        if (m_Active)
            ResignActive();
        if (m_Delegate)
            m_Delegate->applicationWillTerminate(*this);
        NotificationCenter::Default().Post(kApplicationWillTerminateNotification, this, nullptr);
        m_Ended = true;
        m_ExitStatus = 0;
    }

    // Ends at once with the given status, without resigning or telling the delegate. After an
    // earlier end the call changes nothing but the event count.
    void Application::ExitProcess(int status)
    {
        ++m_EventCount;
        if (m_Ended)
            return;
        s_TerminatePathTaken.store(true);
        m_Ended = true;
        m_ExitStatus = status;
    }

    void Application::ResignActive()
    {
        // Counted even when the state does not change, so that Step does not take the pass for an
        // idle one.
        ++m_EventCount;
        if (!m_Active || m_Ended)
            return;
        if (m_Delegate)
            m_Delegate->applicationWillResignActive(*this);
        NotificationCenter::Default().Post(kApplicationWillResignActiveNotification, this, nullptr);
        // Cleared after the delegate and the observers have been told, while BecomeActive sets it
        // before telling them; the flag is true during both sets of calls.
        m_Active = false;
    }

    void Application::BecomeActive()
    {
        ++m_EventCount;
        if (m_Active || m_Ended)
            return;
        m_Active = true;
        if (m_Delegate)
            m_Delegate->applicationDidBecomeActive(*this);
        NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, this, nullptr);
    }

    void Application::EnterBackground()
    {
        ++m_EventCount;
        // An active application resigns first, so the delegate hears of that before the
        // background. m_Ended is tested again after each call because a callback may end the
        // application.
        ResignActive();
        if (m_Delegate && !m_Ended)
            m_Delegate->applicationDidEnterBackground(*this);
        if (!m_Ended)
            NotificationCenter::Default().Post(kApplicationDidEnterBackgroundNotification, this, nullptr);
    }

    void Application::EnterForeground()
    {
        ++m_EventCount;
        if (m_Delegate && !m_Ended)
            m_Delegate->applicationWillEnterForeground(*this);
        if (!m_Ended)
            NotificationCenter::Default().Post(kApplicationWillEnterForegroundNotification, this, nullptr);
        // Coming back runs the other way round: foreground first, then active.
        BecomeActive();
    }

    void Application::ReceiveMemoryWarning()
    {
        ++m_EventCount;
        if (m_Delegate && !m_Ended)
            m_Delegate->applicationDidReceiveMemoryWarning(*this);
    }

    bool Application::OpenURL(const char* url)
    {
        ++m_EventCount;
        // Without a delegate, or after the end, nobody can take the URL, so the answer is false.
        if (m_Delegate == nullptr || m_Ended)
            return false;
        Dictionary options;
        return m_Delegate->applicationOpenURL(*this, url, options);
    }

    bool Application::ContinueUserActivity(const char* webpageURL)
    {
        ++m_EventCount;
        if (m_Delegate == nullptr || m_Ended)
            return false;
        return m_Delegate->applicationContinueUserActivity(*this, webpageURL);
    }

    void Application::OpenExternalURL(const char* url)
    {
        // Control characters are shown as "?" so that the text cannot steer the terminal.
        char shown[1024];
        size_t length = 0;
        // Stops at 1023 characters to leave room for the terminator. The cast matters where char
        // is signed: bytes from 0x80 up would be negative there, and UTF-8 text would turn into
        // question marks.
        for (const char* c = url ? url : ""; *c && length + 1 < sizeof(shown); ++c)
            shown[length++] = (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) ? '?' : *c;
        shown[length] = 0;
        Log("Application: open URL \"%s\" (no handler on this platform)", shown);
    }

    void Application::RequestTerminateFromSignal()
    {
        // Raises only the flag and starts no grace timer, so the request waits for the next Step.
        s_SignalTerminate = 1;
    }

    void Application::InstallTerminationSignalHandlers()
    {
        struct sigaction action;
        // The flags stay zero, without SA_RESTART, so a blocking call may return early with EINTR
        // when a signal comes in.
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = &OnGraceOver;
        // Neither handler runs inside the other.
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGALRM, SIGINT, SIGTERM})
            sigaddset(&action.sa_mask, signal);
        // Installed before any timer can fire, since an unhandled SIGALRM ends the process.
        sigaction(SIGALRM, &action, nullptr);
        // Installed on the main thread: the grace runs on its CPU clock.
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        clockid_t mainThreadClock;
        // The timers are made once and reused by later calls. If making one fails, its flag stays
        // false and that grace is simply never started.
        if (!s_GraceTimerMade && pthread_getcpuclockid(pthread_self(), &mainThreadClock) == 0)
            s_GraceTimerMade = timer_create(mainThreadClock, &event, &s_GraceTimer) == 0;
        if (!s_BlockedGraceTimerMade)
            s_BlockedGraceTimerMade = timer_create(CLOCK_MONOTONIC, &event, &s_BlockedGraceTimer) == 0;
        action.sa_handler = &OnTerminationSignal;
        // Comes last, so that the first signal handled finds both timers ready.
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    int ApplicationMain(int, char**, const char* principalClassName, const char* delegateClassName,
        const ApplicationMainOptions& options)
    {
        // Only the default class name or none at all is accepted; this and an unknown delegate
        // return 1 before an application exists.
        if (principalClassName != nullptr && std::strcmp(principalClassName, "UIApplication") != 0)
        {
            Log("Unable to instantiate the application class %s: only the default application exists",
                principalClassName);
            return 1;
        }
        ApplicationDelegate* delegate = CreateDelegateByName(delegateClassName);
        if (delegate == nullptr)
        {
            Log("Unable to instantiate the application delegate instance. No class named %s is loaded.",
                delegateClassName ? delegateClassName : "(null)");
            return 1;
        }
        Application* application = Application::Create(delegate);
        application->SetRunLimits(options.limits);
        // Done after Create, which would otherwise wipe out a signal that had already arrived.
        Application::InstallTerminationSignalHandlers();
        ScriptInputSource* input = nullptr;
        // A live descriptor is enough by itself; the source then starts from an empty script.
        if (options.script != nullptr || options.liveInputDescriptor >= 0)
        {
            InputScript empty;
            input = LUDEX_NEW(ScriptInputSource, kMemBootstrap)(*application, options.script ? *options.script : empty);
            input->SetLiveDescriptor(options.liveInputDescriptor);
            // Added before the launch, so input is in place from the first pass of the loop.
            application->GetRunLoop().AddSource(input);
        }
        application->Launch(Dictionary());
        const int status = application->Run();
        if (input != nullptr)
        {
            // Taken off the loop before it is deleted, so that the loop keeps no pointer to a dead
            // source.
            application->GetRunLoop().RemoveSource(input);
            LUDEX_DELETE(input, kMemBootstrap);
        }
        HardwareInput::ForgetAllTouches();
        // The delegate lives as long as the process, as the platform's does.
        return status;
    }
}
