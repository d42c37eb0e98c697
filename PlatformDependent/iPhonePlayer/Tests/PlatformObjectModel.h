// The object model and the managers' context for the platform layer's tests, started once per
// process whichever test asks first.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"

inline void StartPlatformTestObjectModel()
{
    static const bool started = [] {
        RunAllInitializers();
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
        InitializeManagerContext();
        return true;
    }();
    (void)started;
}
