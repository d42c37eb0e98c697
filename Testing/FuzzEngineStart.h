// The engine's start-up in the stages fuzz targets use, each run once by the target's own
// start function before the first input.
#pragma once
#include <cstdlib>
#include <initializer_list>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/ScriptAssemblies.h"

namespace fuzz_engine
{
    // Main thread, its allocators and the static initializers.
    inline void StartCore()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
    }

    // Message parameter types and the runtime type table.
    inline void RegisterTypes()
    {
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
    }

    // The classes' static initializers and the message handler.
    inline void StartMessageHandler()
    {
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
    }

    // Core, types and the message handler, once per process whichever test or target asks first.
    inline void StartObjectModelOnce()
    {
        static const bool started = [] {
            StartCore();
            RegisterTypes();
            StartMessageHandler();
            return true;
        }();
        (void)started;
    }

    // Console output dropped: fuzz runs print nothing.
    inline int QuietConsole(int, const char*, va_list)
    {
        return 0;
    }
    // Core, types and the message handler, once, the console quiet: what a target reading objects needs.
    inline void EnsureObjectModelStarted()
    {
        static const bool started = [] {
            StartObjectModelOnce();
            SetConsoleHook(&QuietConsole);
            return true;
        }();
        (void)started;
    }
    // Core, types, the managers' context, the message handler and the managed runtime with every
    // internal call, the console quiet: what a target running the game's scripts needs (aborts when the
    // runtime does not start).
    inline void StartGameScripting()
    {
        StartCore();
        RegisterTypes();
        InitializeManagerContext();
        StartMessageHandler();
        ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
        const char* arguments[] = {""};
        if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments))
            std::abort();
        SetConsoleHook(&QuietConsole);
    }
    // StartGameScripting, the modules and an awake scripting manager over the assemblies: the first
    // is the engine's, the others are searched from it.
    inline MonoManager* StartGameScriptingWithAssemblies(std::initializer_list<const char*> assemblies)
    {
        StartGameScripting();
        InitializeModules();
        return testing_support::LoadAssembliesSearchedFromFirst(assemblies);
    }
    // Core and types, the global managers' context and the managed runtime; false when the runtime
    // does not start.
    inline bool StartScripting()
    {
        StartCore();
        RegisterTypes();
        InitializeManagerContext();
        const char* arguments[] = {""};
        return ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments);
    }
}
