// An event's persistent calls written with a script's fields and read back into a new object: the
// calls, their modes, stored arguments and targets survive, and the read event calls them.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

namespace ScriptFieldTests::EventFields
{
    // A script with an event field, and the component its persistent calls name.
    struct EventHolder : LudexEngine::MonoBehaviour
    {
        ostrel::Ref<LudexEngine::Events::LudexEvent> onPress;
    };

    // Its methods leave their results in static members, so the test can tell which persistent
    // calls ran and with what argument. Statics keep their values between tests and are zeroed
    // before the event is invoked.
    struct EventReceiver : LudexEngine::MonoBehaviour
    {
        static inline int32_t received;
        static inline int32_t pressed;
        void Receive(int32_t value) { received = value; }
        void Press() { ++pressed; }
    };
}

OSTREL_CLASS(ScriptFieldTests::EventFields::EventHolder, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(onPress)
}
// Persistent calls store a method only as a string, so the names listed here must match the
// strings put in methodName.
OSTREL_CLASS(ScriptFieldTests::EventFields::EventReceiver, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Receive, Press)
}

namespace
{
    using namespace LudexEngine::Events;
    using ScriptFieldTests::EventFields::EventHolder;
    using ScriptFieldTests::EventFields::EventReceiver;

    // The runtime is started once for the suite, while each test gets its own script manager and
    // destroys it.
    class LudexEventSerializationTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = ScriptFieldTests::NewScriptFieldMonoManager(); }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(LudexEventSerializationTest, PersistentCallsRoundTripThroughTheScriptFieldSerializer)
{
    // The target: a native object with a managed wrapper of the receiver class.
    GameObject* native = BridgeTests::NewNative<GameObject>();
    auto* receiver = reinterpret_cast<EventReceiver*>(ostrel_api_new_object(ostrel::DeclaredClassOf<EventReceiver>()));
    // Ties the managed receiver to a native object. Without one, the target would count as
    // destroyed and its calls would be skipped, as the end of the test shows.
    Scripting::ConnectScriptingWrapperToObject(reinterpret_cast<ScriptingObjectPtr>(receiver), native);

    auto* holder = ostrel::New<EventHolder>();
    holder->onPress = ostrel::New<LudexEvent>();
    auto* press = ostrel::New<PersistentCall>();
    press->target = receiver;
    press->methodName = ostrel::NewString("Press");
    press->mode = ListenerMode::Void;
    auto* receive = ostrel::New<PersistentCall>();
    receive->target = receiver;
    receive->methodName = ostrel::NewString("Receive");
    // The mode selects which stored argument is passed: Int takes intArgument, so Receive gets 42,
    // while Void calls Press with none.
    receive->mode = ListenerMode::Int;
    receive->arguments->intArgument = 42;
    receive->arguments->objectArgumentTypeName = ostrel::NewString(
        "LudexEngine.Object, LudexEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    // The order matters later: Press is call 0 and Receive is call 1, the one read back by index.
    holder->onPress->persistentCallGroup->AddListener(press);
    holder->onPress->persistentCallGroup->AddListener(receive);

    ScriptingClassPtr klass = reinterpret_cast<ScriptingClassPtr>(ostrel::DeclaredClassOf<EventHolder>());
    // Writing also changes the source object: the type name in receive loses its version, culture
    // and key parts, and the module name is shortened.
    std::vector<uint8_t> bytes = ScriptFieldTests::WriteScriptFields(reinterpret_cast<ScriptingObjectPtr>(holder),
        klass);
    // Written before serialisation: the stored type name is tidied.
    EXPECT_EQ(std::string("LudexEngine.Object, LudexEngine"),
        std::string(receive->arguments->objectArgumentTypeName->chars,
            receive->arguments->objectArgumentTypeName->chars + receive->arguments->objectArgumentTypeName->length));

    auto* copy = ostrel::New<EventHolder>();
    ScriptFieldTests::ReadResult result = ScriptFieldTests::ReadScriptFields(reinterpret_cast<ScriptingObjectPtr>(copy),
        klass, bytes.data(), bytes.size());
    EXPECT_FALSE(result.outOfBounds);
    // Reading must stop exactly at the end of the written bytes; stopping short would mean that
    // the two sides disagree on the layout.
    EXPECT_EQ(bytes.size(), result.end);
    ASSERT_NE(nullptr, copy->onPress.Get());
    ASSERT_EQ(2, copy->onPress->GetPersistentEventCount());
    PersistentCall* readReceive = copy->onPress->persistentCallGroup->GetListener(1);
    // The same wrapper object comes back, not a new one for the same native object.
    EXPECT_EQ(receiver, readReceive->get_target());
    EXPECT_EQ(ListenerMode::Int, readReceive->get_mode());
    EXPECT_EQ(42, readReceive->get_arguments()->get_intArgument());
    // The test did not set a call state, so this is the default carried through the round trip.
    EXPECT_EQ(CallState::RuntimeOnly, readReceive->callState);

    EventReceiver::received = 0;
    EventReceiver::pressed = 0;
    copy->onPress->Invoke();
    EXPECT_EQ(1, EventReceiver::pressed);
    EXPECT_EQ(42, EventReceiver::received);
    // Destroys the native half only. The managed receiver is still referenced by the calls, but
    // counts as null from here on, so pressed stays at 1.
    Object::DestroyObject(native);
    copy->onPress->Invoke();  // the target is gone: skipped
    EXPECT_EQ(1, EventReceiver::pressed);
}
