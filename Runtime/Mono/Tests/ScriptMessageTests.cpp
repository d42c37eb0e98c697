// Messages by name to script components, message arguments handed to scripts, and delayed calls
// by name (invokes).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MessageArgumentConverters.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"

namespace MessageArgumentScripts
{
    // What the message methods received, in order.
    std::vector<System::Object*>& Received()
    {
        // Made on first use and kept until the program ends, so entries outlast a test unless they
        // are cleared. The tests only compare these pointers and never read through them.
        static std::vector<System::Object*> received;
        return received;
    }

    struct ArgumentRecorder : LudexEngine::MonoBehaviour
    {
        // Taking the base object type lets this method accept a wrapper of another class, and a
        // null argument is recorded as an entry too.
        void OnCollisionEnter2D(System::Object* argument) { Received().push_back(argument); }
        void OnParticleCollision(LudexEngine::GameObject* argument) { Received().push_back(argument); }
        // The parameter type matters: a script component's instance is not a GameObject, which is
        // how the mismatch test gets its argument rejected.
        void OnControllerColliderHit(LudexEngine::GameObject* argument) { Received().push_back(argument); }
    };

    // Methods an invoke by name must leave alone: an enumerator is only made, never run, and a
    // static method is no instance method.
    std::vector<std::string>& InvokeNotes()
    {
        static std::vector<std::string> notes;
        return notes;
    }
    struct InvokeTarget : LudexEngine::MonoBehaviour
    {
        ostrel::Coroutine Routine()
        {
            // The note comes before the yield, so even a single step of the enumerator would leave
            // a trace.
            InvokeNotes().push_back("routine ran");
            co_yield nullptr;
        }
        static void Shared() { InvokeNotes().push_back("static called"); }
    };
}

OSTREL_NAMESPACE(MessageArgumentScripts, "MonoScriptTests.dll")

OSTREL_CLASS(MessageArgumentScripts::ArgumentRecorder, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnCollisionEnter2D, OnParticleCollision, OnControllerColliderHit)
}

OSTREL_CLASS(MessageArgumentScripts::InvokeTarget, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Routine, Shared)
}

using namespace MonoTests;

namespace
{
    // The alias gives these tests a suite name of their own while they use the shared fixture
    // unchanged.
    typedef ScriptBehaviourTest ScriptMessageTest;

    size_t CountCalls(const std::string& call)
    {
        // Entries have the form "object.Method" and must match in full, so other calls in the
        // record do not disturb the count.
        return size_t(std::count(Calls().begin(), Calls().end(), call));
    }

    TEST_F(ScriptMessageTest, SendMessageCallsTheNamedMethodOfActiveScriptsOnly)
    {
        MonoBehaviour* behaviour = AddScript("target", "LifeScript");
        GameObject& go = behaviour->GetGameObject();
        Calls().clear();
        // OnDestroy is called here as an ordinary method by its name. Nothing is destroyed, and
        // the object stays in use below.
        EXPECT_TRUE(Scripting::SendMessageToGameObject(go, "OnDestroy", nullptr));
        EXPECT_EQ(1u, CountCalls("target.OnDestroy"));
        EXPECT_FALSE(Scripting::SendMessageToGameObject(go, "NoSuchMethod", nullptr));

        go.SetActive(false);
        // Without this clear the count would still be 1 from the first send, and the check for 0
        // would fail.
        Calls().clear();
        EXPECT_FALSE(Scripting::SendMessageToGameObject(go, "OnDestroy", nullptr));
        EXPECT_EQ(0u, CountCalls("target.OnDestroy"));
    }

    TEST_F(ScriptMessageTest, InvokesRunWhenDueAndCancelByNameOrAll)
    {
        MonoBehaviour* behaviour = AddScript("invoker", "LifeScript");
        EXPECT_FALSE(behaviour->IsInvokingAll());
        // With both times at zero the call is due in the next frame and is used up by it: one
        // RunFrame gives one call and nothing pending.
        behaviour->InvokeDelayed("OnDestroy", 0.0f, 0.0f);
        behaviour->InvokeDelayed("NoSuchMethod", 0.0f, 0.0f);
        EXPECT_TRUE(behaviour->IsInvokingAll());
        EXPECT_TRUE(behaviour->IsInvoking("OnDestroy"));
        // Cancelling by name removes only that entry; OnDestroy stays pending and still runs in
        // the frame below.
        behaviour->CancelInvoke("NoSuchMethod");
        EXPECT_FALSE(behaviour->IsInvoking("NoSuchMethod"));

        Calls().clear();
        RunFrame();
        EXPECT_EQ(1u, CountCalls("invoker.OnDestroy"));
        EXPECT_FALSE(behaviour->IsInvokingAll());

        // No frame runs after this, so only the cancel can make the pending call go away.
        behaviour->InvokeDelayed("OnDestroy", 100.0f, 0.0f);
        behaviour->CancelInvokeAll();
        EXPECT_FALSE(behaviour->IsInvokingAll());
    }

    TEST_F(ScriptMessageTest, InvokesCallInstanceMethodsWithoutStartingCoroutines)
    {
        GameObject* go = NewGameObject("invoked");
        // The class is in another namespace than the fixture's own scripts, so it is looked up by
        // assembly, namespace and name.
        MonoScript* script = CreateMonoScriptForClass(
            Scripting::FindClass(kScriptAssembly, "MessageArgumentScripts", "InvokeTarget"));
        // The script was made without the fixture's helper, so its ID has to be put on the
        // fixture's list by hand.
        m_Objects.push_back(script->GetInstanceID());
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        behaviour->SetScript(script);
        MessageArgumentScripts::InvokeNotes().clear();
        behaviour->InvokeDelayed("Routine", 0.0f, 0.0f);
        behaviour->InvokeDelayed("Shared", 0.0f, 0.0f);
        RunFrame();
        // An empty list covers both invokes: the routine's body never took a step and the static
        // method was not called.
        EXPECT_TRUE(MessageArgumentScripts::InvokeNotes().empty());
        // The enumerator that the invoke got back was not started as a coroutine either.
        EXPECT_EQ(nullptr, behaviour->GetFirstCoroutine());
        // Both invokes are used up although neither left a note, so they are not tried again in
        // later frames.
        EXPECT_FALSE(behaviour->IsInvokingAll());
    }

    TEST_F(ScriptMessageTest, ComponentQueriesByScriptClassFollowDerivation)
    {
        MonoBehaviour* leaf = AddScript("holder", "SingleLeaf");
        ComponentQueryRequest request;
        request.gameObject = &leaf->GetGameObject();
        request.type = ScriptingApi::ClassToTypeObject(ScriptClass("SingleBase"));
        // Asking for a single result makes the query answer with the component's own instance,
        // which is why it is compared directly and not as an array.
        request.single = true;
        request.includeInactive = true;
        request.typedArray = true;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(leaf->GetInstance(), GetComponentsOfType(request, &exception));
        EXPECT_EQ(nullptr, exception);
        // The holder has no component of this class. The query then answers null and does not fall
        // back to some other script.
        request.type = ScriptingApi::ClassToTypeObject(ScriptClass("NeedsBase"));
        EXPECT_EQ(nullptr, GetComponentsOfType(request, &exception));
    }

    TEST_F(ScriptMessageTest, SceneObjectSearchKeepsScriptableObjectsAndDropsScriptsOnInactiveObjects)
    {
        MonoBehaviour* asset = LoadAsset("settings", "AssetScript");
        MonoBehaviour* awake = AddScript("awake", "LifeScript");
        MonoBehaviour* asleep = AddScript("asleep", "LifeScript");
        asleep->GetGameObject().SetActive(false);
        // Mode 1 leaves out the script on the inactive object, while mode 2 returns it as well, as
        // the expectations below show.
        auto found = [&](const char* script, int32_t mode) {
            ScriptingArrayPtr array = Scripting::FindObjectsOfType(ScriptingApi::ClassToTypeObject(ScriptClass(script)),
                mode);
            // Only this test's objects: other tests' objects may still be alive.
            const ScriptingObjectPtr mine[] = {asset->GetInstance(), awake->GetInstance(), asleep->GetInstance()};
            std::vector<ScriptingObjectPtr> wrappers;
            // A null array counts as an empty result.
            for (intptr_t i = 0; array != nullptr && i < ScriptingApi::ArrayLength(array); ++i)
            {
                ScriptingObjectPtr wrapper = *static_cast<ScriptingObjectPtr*>(
                    Scripting::GetArrayElementAddress(array, i));
                // The filter keeps the order of the search result, so the mode 2 check can still
                // compare order.
                if (std::find(std::begin(mine), std::end(mine), wrapper) != std::end(mine))
                    wrappers.push_back(wrapper);
            }
            return wrappers;
        };
        // The data object sits on no game object that could be active, and the search must not
        // drop it for that.
        EXPECT_EQ(std::vector<ScriptingObjectPtr>{asset->GetInstance()}, found("AssetScript", 1));
        EXPECT_EQ(std::vector<ScriptingObjectPtr>{awake->GetInstance()}, found("LifeScript", 1));
        // Ascending instance IDs: the later object has the lower run-time ID.
        EXPECT_EQ((std::vector<ScriptingObjectPtr>{asleep->GetInstance(), awake->GetInstance()}),
            found("LifeScript", 2));
    }

    // Puts back the converter of the 2D collision argument that the module may have installed.
    class MessageArgumentTest : public ScriptBehaviourTest
    {
    protected:
        void SetUp() override
        {
            ScriptBehaviourTest::SetUp();
            MessageArgumentScripts::Received().clear();
            s_Seen.clear();
            // Read before a test installs its own converter, so that TearDown has the right one to
            // put back.
            m_Installed = GetMessageArgumentConverter(TypeOf<::Collision2D>());
            GameObject* go = NewGameObject("receiver");
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClass(kScriptAssembly, "MessageArgumentScripts", "ArgumentRecorder"));
            m_Objects.push_back(script->GetInstanceID());
            m_Receiver = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
            m_Receiver->SetScript(script);
        }
        void TearDown() override
        {
            // The converter table outlives the test. Doing this in TearDown restores it even when
            // an ASSERT ends the test early.
            SetMessageArgumentConverter(TypeOf<::Collision2D>(), m_Installed);
            ScriptBehaviourTest::TearDown();
        }

        // Answers the receiver's game object, noting the value it was given.
        static ScriptingObjectPtr ConvertToReceiver(const MessageArgument& argument)
        {
            s_Seen.push_back(argument.value);
            // The test must set the receiver object before it sends a message through this
            // converter.
            return Scripting::GetManagedWrapper(s_ReceiverObject);
        }

        static inline std::vector<uint64_t> s_Seen;
        // Static because the converter is handed over as a plain function pointer and has no
        // fixture instance to read from.
        static inline GameObject* s_ReceiverObject = nullptr;
        MessageArgumentConverter m_Installed = nullptr;
        MonoBehaviour* m_Receiver = nullptr;
    };

    TEST_F(MessageArgumentTest, AnArgumentGoesThroughTheConverterOfItsTypeOrElseAsBefore)
    {
        GameObject& go = m_Receiver->GetGameObject();
        s_ReceiverObject = &go;
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(&go);
        ASSERT_NE(nullptr, wrapper);
        // Only the address of this variable travels with the message; the converter notes it and
        // does not read it as a collision.
        int pair = 0;
        struct Case
        {
            const char* name;
            const MessageIdentifier& message;
            MessageArgument argument;
            MessageArgumentConverter converter;
            ScriptingObjectPtr expected;
            size_t conversions;
        };
        // The first two cases send the same argument and differ only in the converter: with one
        // the script gets the wrapper, without one it gets null. The third shows that an engine
        // object reaches the script as its wrapper with no converter involved.
        const Case cases[] = {
            {"converted", kOnCollisionEnter2D, MessageArgument(&pair, TypeOf<::Collision2D>()), &ConvertToReceiver,
                wrapper, 1},
            {"no converter, not an object", kOnCollisionEnter2D, MessageArgument(&pair, TypeOf<::Collision2D>()),
                nullptr, nullptr, 0},
            {"no converter, an object", kOnParticleCollision, MessageArgument(&go, TypeOf<GameObject>()), nullptr,
                wrapper, 0},
        };
        for (const Case& c : cases)
        {
            // Set anew for each case, with null taking the previous case's converter away.
            SetMessageArgumentConverter(TypeOf<::Collision2D>(), c.converter);
            MessageArgumentScripts::Received().clear();
            s_Seen.clear();
            // A copy goes out, so the table's own value stays as it was for the comparison after
            // the send.
            MessageArgument argument = c.argument;
            go.SendMessageAny(c.message, argument);
            // The size is checked before the first entry is read. It also shows that the script
            // method is called even where the argument arrives as null.
            ASSERT_EQ(1u, MessageArgumentScripts::Received().size()) << c.name;
            EXPECT_EQ(reinterpret_cast<System::Object*>(c.expected), MessageArgumentScripts::Received()[0]) << c.name;
            ASSERT_EQ(c.conversions, s_Seen.size()) << c.name;
            if (c.conversions > 0)
            {
                EXPECT_EQ(c.argument.value, s_Seen[0]) << c.name << ": the converter sees the message's value";
            }
        }
    }

    TEST_F(MessageArgumentTest, AnArgumentCarryingItsManagedObjectPassesItWhenItsClassFits)
    {
        GameObject& go = m_Receiver->GetGameObject();
        MessageArgument fits;
        // The native type named here is not the class of the managed object. The object still gets
        // through, because its class fits the method's GameObject parameter.
        fits.parameterType = TypeOf<ControllerColliderHit>();
        fits.scriptObject = Scripting::GetManagedWrapper(&go);
        go.SendMessageAny(kOnControllerColliderHit, fits);
        EXPECT_EQ((std::vector<System::Object*>{reinterpret_cast<System::Object*>(fits.scriptObject)}),
            MessageArgumentScripts::Received());

        MessageArgumentScripts::Received().clear();
        // Copying the fitting argument keeps everything else equal, so the class of the managed
        // object is the only difference.
        MessageArgument mismatched = fits;
        mismatched.scriptObject = m_Receiver->GetInstance();
        go.SendMessageAny(kOnControllerColliderHit, mismatched);
        // A misfit means that the method is not called at all, rather than called with null, and
        // that one error is logged.
        EXPECT_TRUE(MessageArgumentScripts::Received().empty());
        EXPECT_EQ(1u, m_Log.CountOfType(LogType_Error));
    }
}
