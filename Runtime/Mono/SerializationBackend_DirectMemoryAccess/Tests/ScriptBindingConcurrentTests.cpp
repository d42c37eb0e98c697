// A script reference names its script from another thread while the main thread creates and
// destroys objects (the instance-ID map changes under the object lock).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

using namespace ScriptFieldTests;

// The asserted lookup on the main thread sets the baseline first, and it comes before the thread
// starts because a failed assertion returns early, and destroying a joinable std::thread ends the
// process.
TEST(ScriptBindingConcurrentTest, ScriptNameIsReadOffTheMainThreadWhileObjectsComeAndGo)
{
    BridgeTests::EnsureRuntimeStarted();
    MonoManager* manager = NewScriptFieldMonoManager();
    MonoScript* script = CreateMonoScriptForClass(TestClass("Rich"));
    MonoBehaviour* behaviour = BridgeTests::NewNative<MonoBehaviour>();
    behaviour->SetScript(script);
    const ManagedMonoBehaviourRef& ref = behaviour->GetManagedReference();
    ASSERT_EQ("ScriptFieldTests.Rich", std::string(ref.GetScriptFullClassName().c_str()));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> asked{0};
    std::thread reader([&] {
        // Even when the main thread finishes before the reader is first scheduled, 100 rounds
        // still run, so a pass cannot mean that nothing was checked.
        while (!stop.load(std::memory_order_acquire) || asked.load(std::memory_order_relaxed) < 100)
        {
            // Mismatches are only counted here; the main thread checks the total after the join.
            if (std::string(ref.GetScriptFullClassName().c_str()) != "ScriptFieldTests.Rich" ||
                std::string(ref.GetScriptClassName().c_str()) != "Rich")
                wrong.fetch_add(1, std::memory_order_relaxed);
            asked.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Enough objects at once that the map grows (and rehashes) while the reader looks.
    std::vector<GameObject*> made;
    for (int i = 0; i < 3000; ++i)
        made.push_back(static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault)));
    for (GameObject* go : made)
        Object::DestroyObject(go);
    // Stopping after the last destruction keeps the reader running through both growth and
    // removal. The join must precede the destruction of behaviour, because ref refers into it.
    stop.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(0, wrong.load());

    Object::DestroyObject(behaviour);
    Object::DestroyObject(script);
    Object::DestroyObject(manager);
}
