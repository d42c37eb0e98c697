#pragma once

// Shared main for benchmarks that need the object model: brings up memory, start-up
// registration, the type registry and message handlers, then runs the benchmarks (with the
// measured/baseline ratios to print after the table).

#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

inline void StartObjectModelForBenchmarks()
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    RegisterMessageParameterTypes();
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    GetMessageHandler().BeginRegistration(TypeOf<Object>());
    TypeManager::Get().CallStaticInitializers();
    GetMessageHandler().Initialize();
    InitializeModules();
}

inline int RunObjectModelBenchmarks(int argc, char** argv, BenchRatios ratios = {})
{
    StartObjectModelForBenchmarks();
    RunWarmBenchmarks(&argc, argv, ratios);
    GetMemoryManager().ThreadCleanup();
    return 0;
}
