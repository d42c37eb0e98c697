// The managed operation's members reach the native operation behind it (threaded: managed
// operations are finalisable, so making one starts the runtime's finaliser thread).
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    struct SceneLoadProbe : AsyncOperation
    {
        // The counter belongs to the test and must outlive the operation, because the destructor
        // writes through this pointer. That is how the test sees the deletion after the operation
        // itself is gone.
        explicit SceneLoadProbe(int* destroyed) : AsyncOperation(kMemTest), m_Destroyed(destroyed) {}
        ~SceneLoadProbe() override { ++*m_Destroyed; }
        bool IsDone() override { return true; }
        float GetProgress() override { return 0.9f; }
        int32_t GetPriority() override { return 0; }
        void SetPriority(int32_t) override {}
        bool GetAllowSceneActivation() override { return allowed; }
        void SetAllowSceneActivation(bool allow) override { allowed = allow; }
        bool allowed = true;
        int* m_Destroyed;
    };

    class AsyncOperationBindingsConcurrentTest : public BindingsTests::BindingsTest
    {
    };
}

TEST_F(AsyncOperationBindingsConcurrentTest, MembersReachTheNativeOperation)
{
    int destroyed = 0;
    SceneLoadProbe* operation = LUDEX_NEW(SceneLoadProbe, kMemTest)(&destroyed);
    ScriptingObjectPtr managed = ScriptingApi::NewObject(GetCoreScriptingClasses().asyncOperation);
    // Links the pair by hand: the internal calls receive just the managed object and reach the
    // probe through this stored pointer.
    ScriptingObjectSetNativePtr(managed, operation);
    auto isDone = ICall<uint8_t (*)(ScriptingObjectPtr)>("LudexEngine.AsyncOperation::get_isDone");
    auto progress = ICall<float (*)(ScriptingObjectPtr)>("LudexEngine.AsyncOperation::get_progress");
    auto allow = ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.AsyncOperation::set_allowSceneActivation");
    EXPECT_EQ(1, isDone(managed));
    EXPECT_EQ(0.9f, progress(managed));
    // The flag starts out true, so clearing it first proves that the call arrives; setting it
    // again then proves that the value is passed on and not just a fixed false.
    allow(managed, 0);
    EXPECT_FALSE(operation->allowed);
    allow(managed, 1);
    EXPECT_TRUE(operation->allowed);

    // A null object and an object that holds no operation are both the null receiver.
    ScriptingObjectPtr empty = ScriptingApi::NewObject(GetCoreScriptingClasses().asyncOperation);
    for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), empty})
    {
        EXPECT_EQ("ArgumentNullException", ClassNameOf(Raised([&] { isDone(self); })));
        EXPECT_EQ("ArgumentNullException", ClassNameOf(Raised([&] { progress(self); })));
        // The exception is kept here because the message matters too: it has to name the receiver
        // parameter. The assertion on null comes first so that MessageOf has an exception to read.
        ScriptingExceptionPtr raised = Raised([&] { allow(self, 1); });
        ASSERT_NE(nullptr, raised);
        EXPECT_NE(std::string::npos, MessageOf(raised).find("_ludex_self")) << MessageOf(raised);
    }
    ScriptingObjectSetNativePtr(managed, nullptr);  // its finaliser must not release it again
    // The test's own reference is the last one, so this call runs the destructor and the counter
    // goes from 0 to 1.
    operation->Release();
    EXPECT_EQ(1, destroyed);
}
