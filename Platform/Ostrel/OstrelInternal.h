// Runtime-private state and helpers shared by the Ostrel sources.
#pragma once

#define GC_THREADS 1
#define GC_NO_THREAD_REDIRECTS 1
#include <gc/gc.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Ostrel/Ostrel.h"

struct OstrelDomain
{
    const char* name;
};

namespace ostrel
{
    // Under ThreadSanitizer a thread whose stop signal the sanitizer held back came back from the stop
    // with every signal blocked (the wrapper of the stop handler in OstrelThreads.cpp keeps its mask
    // now); such a thread, and every thread it starts, would keep the next collection waiting for
    // ever. There the runtime's entry points unblock the collector's two signals as well; other
    // builds do nothing.
    inline void LetCollectorSignalsIn()
    {
#if defined(LUDEX_TSAN)
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, GC_get_suspend_signal());
        sigaddset(&signals, GC_get_thr_restart_signal());
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
#endif
    }

    // Under ThreadSanitizer a thread waiting for a mutex takes no signal until it holds the mutex, so
    // one waiting for a lock that a collecting thread holds (the collector's own, or one held around a
    // call that can collect) never answers the stop signal. There the runtime waits for its locks in
    // short sleeps, a call in which the sanitizer delivers signals, and lets one thread at a time call
    // into the collector through a gate waited for the same way: no thread waits for the collector's
    // own lock. Other builds lock as usual.
    template<typename M>
    std::unique_lock<M> LockReachably(M& mutex)
    {
#if defined(LUDEX_TSAN)
        std::unique_lock<M> lock(mutex, std::try_to_lock);
        for (useconds_t pause = 0; !lock.owns_lock(); pause = std::min<useconds_t>(pause * 2 + 1, 1000))
        {
            usleep(pause);
            LetCollectorSignalsIn();
            lock.try_lock();
        }
        return lock;
#else
        return std::unique_lock<M>(mutex);
#endif
    }

#if defined(LUDEX_TSAN)
    // Puts the runtime's wrapper around the collector's stop handler (OstrelThreads.cpp); called once
    // the collector is set up.
    void KeepSignalMasksAcrossCollections();
#endif

    // Held around each call into the collector that can take the collector's lock; nests.
    class CollectorCall
    {
    public:
#if defined(LUDEX_TSAN)
        CollectorCall();
        ~CollectorCall();
#else
        CollectorCall() {}
#endif
        CollectorCall(const CollectorCall&) = delete;
        CollectorCall& operator=(const CollectorCall&) = delete;
    };

    // Opens the gate while a finaliser runs inside the collector's call that invokes it, so that the
    // finaliser's code and other threads can call into the collector.
    class OutsideCollectorCall
    {
    public:
#if defined(LUDEX_TSAN)
        OutsideCollectorCall();
        ~OutsideCollectorCall();

    private:
        unsigned m_Depth;
#else
        OutsideCollectorCall() {}
#endif
    public:
        OutsideCollectorCall(const OutsideCollectorCall&) = delete;
        OutsideCollectorCall& operator=(const OutsideCollectorCall&) = delete;
    };

    // Corlib classes the runtime itself creates objects of; set by ostrel_api_init.
    struct WellKnown
    {
        Class* object = nullptr;
        Class* string = nullptr;
        Class* array = nullptr;
        Class* type = nullptr;
        Class* thread = nullptr;
        Class* exception = nullptr;
        Class* nullReference = nullptr;
        Class* indexOutOfRange = nullptr;
        Class* invalidCast = nullptr;
        Class* missingMethod = nullptr;
        Class* overflow = nullptr;
        Class* argumentNull = nullptr;
        Class* typeInitialization = nullptr;
        Class* enumerator = nullptr;
        Class* outOfMemory = nullptr;
        uint32_t outOfMemoryHandle = 0xFFFFFFFFu;
    };
    extern WellKnown g_Corlib;

    // The runtime's images, classes, internal calls and settings.
    struct Runtime
    {
        std::recursive_mutex lock;
        bool initialized = false;
        OstrelDomain domain{"OSTREL Root Domain"};
        std::string domainName;
        std::vector<Image*> images;
        std::vector<Class*> allClasses;
        std::unordered_map<std::string, const void*> internalCalls;
        std::unordered_map<const Type*, std::string> typeNames;
        int64_t timeSliceNs = 0;
        // Start-up settings handed over before ostrel_api_init.
        std::vector<std::string> commandLine;
        std::string configDir;
        std::string dataDir;
        std::string debuggerOptions;
        std::string configName;
    };

    Runtime& R();
    [[noreturn]] void Fatal(const char* format, const char* a = "", const char* b = "");
    const char* Intern(const std::string& text);

    // Engine-facing operations never let a managed exception or allocation failure escape: they
    // answer null instead. The ostrel_aot_* forms, used by managed code, raise.
    template<typename F>
    auto NoThrow(F&& call) -> decltype(call())
    {
        try
        {
            return call();
        }
        catch (const ManagedException&)
        {
        }
        catch (const std::exception&)
        {
        }
        return nullptr;
    }

    // Class building (OstrelClassBuilder.cpp).
    Image* FindOrAddImage(const char* name);
    void Describe(Class* klass);
    void Finalize(Class* klass);
    Class* NewClass();
    void SetFullName(Class* klass);

    inline bool IsReferenceKind(uint8_t kind)
    {
        return kind == kTypeString || kind == kTypeClass || kind == kTypeObject || kind == kTypeSZArray ||
            kind == kTypeGenericInst;
    }

    // Registers a new object of a class with a finaliser (OstrelFinalizers.cpp).
    void RegisterForFinalization(Object* object);
    // Makes the collector hand finalisable objects to the finaliser thread.
    void InitializeFinalization();
    // Joins the workers started by ostrel_api_worker_start, waiting for those still running and for
    // any they start meanwhile (called by the runtime's shutdown).
    void JoinWorkerThreads();
    // Runs the pending finalisers and joins the finaliser thread (called by the runtime's shutdown).
    void StopFinalizerThread();

    // Scanned memory for an object with references, from the calling thread's own free lists of
    // the collector's small sizes (OstrelCollector.cpp); null when the collector has none.
    void* AllocateFromThreadLists(size_t size);
    // Reads the collector's settings the allocation needs; called once the collector is set up.
    void InitializeAllocation();

    // Objects with references live in scanned memory, others in memory the collector does not scan.
    inline Object* Allocate(Class* klass, size_t size, bool references)
    {
        void* memory;
        if (references)
            memory = AllocateFromThreadLists(size);
        else
        {
            const CollectorCall call;
            memory = GC_MALLOC_ATOMIC(size);
            if (memory != nullptr)
                std::memset(memory, 0, size);
        }
        if (memory == nullptr)
        {
            if (g_Corlib.outOfMemory != nullptr)
                Throw(static_cast<Object*>(ostrel_api_gchandle_target(g_Corlib.outOfMemoryHandle)), nullptr, 0);
            throw std::bad_alloc();
        }
        Object* object = static_cast<Object*>(memory);
        object->klass = klass;
        if (klass->finalizer != nullptr)
            RegisterForFinalization(object);
        return object;
    }

    // Type names as stack traces print them (OstrelExceptions.cpp).
    void AppendTypeName(std::string& out, const Type& type);
    void AppendClassName(std::string& out, const Class* klass);
    std::string MethodDescription(const Method* method);

    // Method and attribute lookups (OstrelMembers.cpp, OstrelClasses.cpp).
    const Method* FindOverride(Class* klass, const Method* method);
    bool HasAttribute(const std::vector<Attribute>& attributes, Class* attribute);
}
