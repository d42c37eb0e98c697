/*
 * Implements the native probe class and describes its managed counterpart to the scripting runtime
 * as LudexEngine.BindingsProbe, a subclass of Behaviour.
 */
#include "Runtime/Export/Tests/BindingsTestSupport.h"

#include "Runtime/BaseClasses/TypeManager.h"

namespace BindingsTests
{
    LUDEX_IMPLEMENT_CLASS(BindingsProbe, Behaviour, 934501, "")
}

OSTREL_NAMESPACE(BindingsTests, "LudexBindingsTests.dll")

OSTREL_CLASS(BindingsTests::ManagedProbe, "LudexEngine.CoreModule.dll", "LudexEngine", "BindingsProbe",
    LudexEngine::Behaviour, ostrel::TA_Public)
OSTREL_END_CLASS()
