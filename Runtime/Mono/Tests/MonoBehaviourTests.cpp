// Script behaviours in a frame loop: the order of their calls, the deferred start, enabling and
// disabling mid-frame, script assets, destruction and script changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

using namespace MonoTests;

namespace
{
    typedef std::vector<std::string> CallList;

    class MonoBehaviourTest : public ScriptBehaviourTest
    {
    protected:
        // Hands over the calls recorded so far and empties the shared record, so each expectation
        // covers only what happened since the previous take. The copy is made before the clear;
        // calling this just to discard the result is how tests skip set-up calls.
        CallList TakeCalls()
        {
            CallList calls = Calls();
            Calls().clear();
            return calls;
        }
    };

    TEST_F(MonoBehaviourTest, BehavioursAwakeEnableStartOnceThenUpdateInExecutionOrder)
    {
        // Awake and OnEnable run inside AddScript, so they follow the order of creation. Start
        // does too, although "early" has the lower execution order; that order shows only from the
        // fixed pass on.
        AddScript("late", "LifeScript");
        AddScript("early", "EarlyLifeScript");
        EXPECT_EQ((CallList{"late.Awake", "late.OnEnable", "early.Awake", "early.OnEnable"}), TakeCalls());

        RunFrame();
        // Start runs in the start-up pass; then fixed, update and late passes by order (-10 first).
        EXPECT_EQ((CallList{"late.Start", "early.Start", "early.FixedUpdate", "late.FixedUpdate", "early.Update",
                      "late.Update", "early.LateUpdate", "late.LateUpdate"}),
            TakeCalls());
        // The second frame has no Start entries, which shows that the first frame used them up.
        RunFrame();
        EXPECT_EQ((CallList{"early.FixedUpdate", "late.FixedUpdate", "early.Update", "late.Update", "early.LateUpdate",
                      "late.LateUpdate"}),
            TakeCalls());
    }

    TEST_F(MonoBehaviourTest, AnUpdateRunsTheDeferredStartFirst)
    {
        MonoBehaviour* behaviour = AddScript("only", "LifeScript");
        TakeCalls();
        // Update is called directly, outside any frame, while Start is still pending. It has to
        // run Start itself and clear the pending one, or the following frame would start the
        // script a second time.
        behaviour->Update();
        EXPECT_EQ((CallList{"only.Start", "only.Update"}), TakeCalls());
        RunFrame();
        EXPECT_EQ((CallList{"only.FixedUpdate", "only.Update", "only.LateUpdate"}), TakeCalls());
    }

    TEST_F(MonoBehaviourTest, ABehaviourEnabledDuringAnUpdateStartsThatFrameAndUpdatesFromTheNext)
    {
        MonoBehaviour* enabler = AddScript("enabler", "HookScript");
        MonoBehaviour* later = AddScript("later", "LifeScript");
        // Disabled before its first frame, so "later" has been awoken but still owes its Start
        // when the hook enables it.
        later->SetEnabled(false);
        RunFrame();
        TakeCalls();
        // The hook filters by method name, and the enabled check makes it act once. The frame
        // after that therefore runs with settled lists.
        g_Hook = [later](MonoBehaviour& self, const char* method) {
            if (std::string(method) == "Update" && !later->GetEnabled())
                later->SetEnabled(true);
            (void)self;
        };
        RunFrame();
        // The late pass integrates its joins at its start, so the late update comes the same frame.
        EXPECT_EQ((CallList{"enabler.Update", "later.OnEnable", "later.Start", "later.LateUpdate"}), TakeCalls());
        RunFrame();
        // The fixed pass completes before the update pass begins, so later.FixedUpdate comes ahead
        // of enabler.Update even though "enabler" was created first.
        EXPECT_EQ((CallList{"later.FixedUpdate", "enabler.Update", "later.Update", "later.LateUpdate"}), TakeCalls());
        EXPECT_TRUE(enabler->GetEnabled());
    }

    TEST_F(MonoBehaviourTest, ABehaviourDisabledInAwakeGetsOnDisableWithoutOnEnable)
    {
        // Switching off from inside Awake happens before OnEnable would have been sent. The script
        // still hears the disable pair, so OnDisable must not assume that an OnEnable came before
        // it.
        g_Hook = [](MonoBehaviour& self, const char* method) {
            if (std::string(method) == "Awake")
                self.SetEnabled(false);
        };
        MonoBehaviour* behaviour = AddScript("shy", "HookScript");
        EXPECT_EQ((CallList{"shy.Awake", "shy.OnDisable", "shy.OnDisableINTERNAL"}), TakeCalls());
        EXPECT_FALSE(behaviour->IsInUpdateList());
        // No delayed call may be left for a behaviour that was switched off before it started. The
        // two frames that follow confirm that no Start arrives late.
        EXPECT_EQ(0u, m_Delayed->GetRecordCount());
        RunFrame();
        RunFrame();
        EXPECT_TRUE(TakeCalls().empty());

        // An exception in Awake switches the behaviour off the same way.
        MonoBehaviour* thrower = AddScript("thrower", "ThrowingAwake");
        EXPECT_EQ((CallList{"thrower.Awake", "thrower.OnDisable"}), TakeCalls());
        EXPECT_FALSE(thrower->GetEnabled());
        bool logged = false;
        for (const std::string& message : m_Log.Messages())
            logged = logged || message.find("awake failed") != std::string::npos;
        EXPECT_TRUE(logged);
        RunFrame();
        EXPECT_TRUE(TakeCalls().empty());
    }

    TEST_F(MonoBehaviourTest, AnExceptionInUpdateIsLoggedAndThePassGoesOn)
    {
        // The throwing script is created first, so its exception comes before after.Update in the
        // same pass. That entry, and thrower.LateUpdate later on, show that neither the pass nor
        // the thrower is stopped.
        MonoBehaviour* thrower = AddScript("thrower", "ThrowingUpdate");
        AddScript("after", "LifeScript");
        RunFrame();
        TakeCalls();
        for (int frame = 0; frame < 2; ++frame)
        {
            m_Log.Clear();
            RunFrame();
            EXPECT_EQ((CallList{"after.FixedUpdate", "thrower.Update", "after.Update", "thrower.LateUpdate",
                          "after.LateUpdate"}),
                TakeCalls());
            std::vector<CapturedLogEntry> entries = m_Log.Entries();
            ASSERT_EQ(1u, entries.size());
            // rfind with position 0 matches only at the start of the string, so this is a prefix
            // test; whatever follows the exception text is left open.
            EXPECT_EQ(0u, entries[0].message.rfind("InvalidOperationException: update failed", 0))
                << entries[0].message;
            // The script's frame with the throw's place, and no other: the kept call of the second
            // frame enters it as the first frame's checked call does.
            EXPECT_EQ(0u, entries[0].stackTrace.rfind("MonoTests.ThrowingUpdate:Update () (at ", 0))
                << entries[0].stackTrace;
            // One newline in the trace means one stack frame.
            EXPECT_EQ(1, std::count(entries[0].stackTrace.begin(), entries[0].stackTrace.end(), '\n'))
                << entries[0].stackTrace;
            EXPECT_EQ(thrower->GetInstanceID(), entries[0].instanceID);
            EXPECT_TRUE(thrower->GetEnabled());
        }
    }

    TEST_F(MonoBehaviourTest, AnUpdateThatDestroysItsObjectAndThrowsIsLoggedWithItsID)
    {
        MonoBehaviour* doomed = AddScript("doomed", "HookScript");
        AddScript("after", "LifeScript");
        // Two frames let the start-up calls finish and let the update go through the kept call,
        // which is the path the throwing frame then takes.
        RunFrame();
        RunFrame();
        TakeCalls();
        // Read before the frame, because the behaviour is destroyed during it and the pointer must
        // not be used afterwards. The log entry has to carry this ID even though its object is
        // gone.
        const int32_t id = doomed->GetInstanceID();
        g_Hook = [](MonoBehaviour& self, const char* method) {
            if (std::string(method) != "Update")
                return;
            // Destruction takes effect inside the running Update: the disable calls are recorded
            // before after.Update, and no doomed.LateUpdate follows. The exception is thrown only
            // afterwards, from a script whose native object no longer exists.
            DestroyObjectHighLevel(self.GetGameObjectPtr());
            ostrel::ThrowNew("System", "InvalidOperationException", "gone");
        };
        m_Log.Clear();
        RunFrame();
        g_Hook = nullptr;
        EXPECT_EQ((CallList{"after.FixedUpdate", "doomed.Update", "doomed.OnDisable", "doomed.OnDisableINTERNAL",
                      "after.Update", "after.LateUpdate"}),
            TakeCalls());
        std::vector<CapturedLogEntry> entries = m_Log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(0u, entries[0].message.rfind("InvalidOperationException: gone", 0)) << entries[0].message;
        EXPECT_EQ(id, entries[0].instanceID);
    }

    TEST_F(MonoBehaviourTest, ADisabledBehaviourOnAnActiveObjectAwakesWhenLoadedButDoesNotEnable)
    {
        GameObject* go = NewGameObject("quiet");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        // Disabled before it has a script, so SetScript finds a behaviour that is off and calls
        // nothing. AwakeFromLoad then runs Awake alone, because Awake depends on the object being
        // active, while OnEnable also needs the behaviour enabled.
        behaviour->SetEnabled(false);
        behaviour->SetScript(Script("LifeScript"));
        EXPECT_TRUE(TakeCalls().empty());
        behaviour->AwakeFromLoad(0);
        EXPECT_EQ((CallList{"quiet.Awake"}), TakeCalls());
        EXPECT_FALSE(behaviour->IsInUpdateList());
    }

    TEST_F(MonoBehaviourTest, OnlyTheListsWithMethodsAreJoined)
    {
        // Despite its name, OnlyLate also has a fixed update, so two lists are joined and two are
        // not. Disabling leaves both of the joined lists.
        MonoBehaviour* behaviour = AddScript("partial", "OnlyLate");
        EXPECT_FALSE(behaviour->IsInUpdateList());
        EXPECT_TRUE(behaviour->IsInLateUpdateList());
        EXPECT_TRUE(behaviour->IsInFixedUpdateList());
        EXPECT_FALSE(behaviour->IsInRenderObjectList());
        behaviour->SetEnabled(false);
        EXPECT_FALSE(behaviour->IsInLateUpdateList());
        EXPECT_FALSE(behaviour->IsInFixedUpdateList());
    }

    TEST_F(MonoBehaviourTest, ScriptAssetsAwakeOnLoadAndDisableBeforeDestroy)
    {
        MonoBehaviour* asset = LoadAsset("settings", "AssetScript");
        EXPECT_EQ(nullptr, asset->GetGameObjectPtr());
        EXPECT_STREQ("settings", asset->GetName());
        // A script asset is enabled as soon as it is loaded and hears OnEnableINTERNAL before
        // OnEnable. It joins no frame pass, so the frame below records nothing.
        EXPECT_EQ((CallList{"settings.Awake", "settings.OnEnableINTERNAL", "settings.OnEnable"}), TakeCalls());
        RunFrame();
        EXPECT_TRUE(TakeCalls().empty());

        // An asset is sent its disable calls before OnDestroy. A component prepared for
        // destruction on its own gets only OnDestroy, as a later test shows.
        asset->PrepareDestroy();
        EXPECT_EQ((CallList{"settings.OnDisable", "settings.OnDisableINTERNAL", "settings.OnDestroy"}), TakeCalls());
        // A second pre-destroy only logs.
        asset->PrepareDestroy();
        EXPECT_TRUE(TakeCalls().empty());
        EXPECT_TRUE(m_Log.Contains(
            "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    }

    TEST_F(MonoBehaviourTest, ComponentsRefuseScriptAssetClassesAndScriptObjectsRefuseComponentClasses)
    {
        MonoBehaviour* component = AddScript("holder", "AssetScript");
        // The refused script is not kept as a broken reference: the script ID stays 0 and no
        // managed instance is made.
        EXPECT_EQ(0, component->GetManagedReference().GetScriptInstanceID());
        EXPECT_EQ(nullptr, component->GetInstance());

        MonoBehaviour* asset = LoadAsset("data", "AssetScript");
        ManagedMonoBehaviourRef& reference = asset->GetManagedReference();
        EXPECT_TRUE(reference.CanAssignScript(*asset, Script("AssetScript")->GetInstanceID()));
        // An abstract class may be assigned as long as it is of the asset kind. Whether it can be
        // instantiated is a separate question, answered by CanCreateInstance; LifeScript fails
        // here because it is a component class.
        EXPECT_TRUE(reference.CanAssignScript(*asset, Script("AbstractScript")->GetInstanceID()));
        EXPECT_FALSE(reference.CanAssignScript(*asset, Script("LifeScript")->GetInstanceID()));
        EXPECT_TRUE(IsScriptableObjectType(*asset));
        EXPECT_FALSE(IsScriptableObjectType(*component));
    }

    TEST_F(MonoBehaviourTest, UnusableScriptsAreReportedWithTheirTexts)
    {
        MonoBehaviour* missing = AddScript("lost", "LifeScript");
        MonoScript* nowhere = Script("LifeScript");
        // Init points the script object at a class that the assembly does not contain, and Rebuild
        // follows before the script is given to the behaviour. The log is cleared in between, so
        // the message below must come from SetScript.
        nowhere->Init(core::string(""), core::string("Gone"), core::string("MonoTests"), core::string(kScriptAssembly));
        nowhere->Rebuild();
        m_Log.Clear();
        missing->SetScript(nowhere);
        EXPECT_EQ(nullptr, missing->GetInstance());
        EXPECT_TRUE(m_Log.Contains("The referenced script on this Behaviour (Game Object 'lost') is missing!"));

        // AddScript goes through with an abstract class and returns a behaviour, but one without a
        // managed instance. Callers have to check GetInstance for null instead of relying on the
        // component being there.
        MonoBehaviour* abstract = AddScript("abstract", "AbstractScript");
        EXPECT_EQ(nullptr, abstract->GetInstance());
        EXPECT_TRUE(m_Log.Contains(
            "The class named 'MonoTests.AbstractScript' is abstract. The script class can't be abstract!"));
        m_Log.Clear();
        // Asked directly, the check gives a shorter text than the one logged when the script was
        // assigned. Comparing the whole list also shows that a refusal logs exactly one message.
        EXPECT_FALSE(ManagedMonoBehaviourRef::CanCreateInstance(abstract->GetScript(), ScriptClass("AbstractScript")));
        EXPECT_EQ((std::vector<std::string>{"Can not create instance of abstract class 'AbstractScript'."}),
            m_Log.Messages());
        m_Log.Clear();
        EXPECT_FALSE(ManagedMonoBehaviourRef::CanCreateInstance(Script("NotAScript"), ScriptClass("NotAScript")));
        EXPECT_EQ(
            (std::vector<std::string>{
                "Instance of NotAScript couldn't be created. The the script class needs to "
                "derive from ScriptableObject."}),
            m_Log.Messages());
        EXPECT_TRUE(ManagedMonoBehaviourRef::CanCreateInstance(Script("AssetScript"), ScriptClass("AssetScript")));
    }

    TEST_F(MonoBehaviourTest, AScriptChangeMovesTheBehaviourToTheNewClassesLists)
    {
        MonoBehaviour* behaviour = AddScript("switch", "OnlyLate");
        ScriptingObjectPtr before = behaviour->GetInstance();
        EXPECT_FALSE(behaviour->IsInUpdateList());
        TakeCalls();
        // Replacing the script makes a new managed instance and cuts the old one off: its native
        // pointer becomes null, while the new one points at the same behaviour. The lists are
        // updated within this call, without waiting for a frame.
        behaviour->SetScript(Script("LifeScript"));
        EXPECT_TRUE(behaviour->IsInUpdateList());
        EXPECT_NE(before, behaviour->GetInstance());
        EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(before));
        EXPECT_EQ(behaviour, ScriptingObjectGetNativePtr(behaviour->GetInstance()));
        // Awake ran for the first script; the new one is enabled.
        EXPECT_EQ((CallList{"switch.OnEnable"}), TakeCalls());
        RunFrame();
        // Start is still due because no frame ran under the first script.
        EXPECT_EQ((CallList{"switch.Start", "switch.FixedUpdate", "switch.Update", "switch.LateUpdate"}), TakeCalls());
    }

    // After their first call the update lists call the script through what the nodes keep; each
    // change of what that was read from drops it, and the next frame sees the change.
    TEST_F(MonoBehaviourTest, KeptUpdateCallsFollowScriptEnabledActiveAndInstanceChanges)
    {
        const CallList everyUpdate = {"x.FixedUpdate", "x.Update", "x.LateUpdate"};
        // Brings a new behaviour to the state in which its update calls are kept: the frames make
        // the first calls, and the check confirms the result. Every block uses the name "x", so
        // each must silence its behaviour before it ends, or its calls would mix with those of the
        // next block.
        auto settled = [&](const char* script) {
            MonoBehaviour* behaviour = AddScript("x", script);
            RunFrame();
            RunFrame();
            TakeCalls();
            EXPECT_TRUE(behaviour->HasDirectUpdateCalls());
            return behaviour;
        };

        {
            SCOPED_TRACE("script change");
            MonoBehaviour* behaviour = settled("LifeScript");
            behaviour->SetScript(Script("OnlyLate"));
            EXPECT_FALSE(behaviour->HasDirectUpdateCalls());
            RunFrame();
            // OnDisable comes from the outgoing LifeScript during SetScript. The frame then calls
            // only the two methods that OnlyLate has, so no x.Update from the old script slips
            // through.
            EXPECT_EQ((CallList{"x.OnDisable", "x.FixedUpdate", "x.LateUpdate"}), TakeCalls());
            behaviour->SetEnabled(false);
        }
        {
            SCOPED_TRACE("disable and enable");
            MonoBehaviour* behaviour = settled("LifeScript");
            behaviour->SetEnabled(false);
            EXPECT_FALSE(behaviour->HasDirectUpdateCalls());
            RunFrame();
            EXPECT_EQ((CallList{"x.OnDisable"}), TakeCalls());
            behaviour->SetEnabled(true);
            RunFrame();
            // Enabling again sends OnEnable but no second Start, since the behaviour had already
            // started. One frame is enough for the calls to be kept again.
            EXPECT_EQ((CallList{"x.OnEnable", "x.FixedUpdate", "x.Update", "x.LateUpdate"}), TakeCalls());
            EXPECT_TRUE(behaviour->HasDirectUpdateCalls());
            behaviour->SetEnabled(false);
        }
        {
            SCOPED_TRACE("activation");
            MonoBehaviour* behaviour = settled("LifeScript");
            GameObject* go = behaviour->GetGameObjectPtr();
            // Deactivating the game object leaves the behaviour's own enabled flag alone, yet has
            // the same effect: OnDisable is sent and the kept calls are dropped at once.
            go->SetActive(false);
            EXPECT_FALSE(behaviour->HasDirectUpdateCalls());
            RunFrame();
            EXPECT_EQ((CallList{"x.OnDisable"}), TakeCalls());
            go->SetActive(true);
            RunFrame();
            EXPECT_EQ((CallList{"x.OnEnable", "x.FixedUpdate", "x.Update", "x.LateUpdate"}), TakeCalls());
            behaviour->SetEnabled(false);
        }
        {
            SCOPED_TRACE("instance replaced, then released");
            MonoBehaviour* behaviour = settled("LifeScript");
            ScriptingObjectPtr before = behaviour->GetInstance();
            ScriptingObjectPtr made = ScriptingApi::NewObject(ScriptClass("LifeScript"));
            // The script ID is passed on unchanged, so the managed instance is the only thing that
            // differs. A kept call still holding the old instance would run on an object whose
            // native pointer is now null.
            behaviour->GetManagedReference().BindExistingInstance(*behaviour,
                behaviour->GetManagedReference().GetScriptInstanceID(), made);
            ASSERT_EQ(made, behaviour->GetInstance());
            EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(before));
            EXPECT_FALSE(behaviour->HasDirectUpdateCalls());
            // The old instance would record "?.Update".
            RunFrame();
            EXPECT_EQ(everyUpdate, TakeCalls());
            EXPECT_TRUE(behaviour->HasDirectUpdateCalls());

            // With the managed side released there is nothing left to call. The frame stays empty,
            // and OnDisable is not sent either.
            behaviour->ReleaseManagedReference();
            EXPECT_FALSE(behaviour->HasDirectUpdateCalls());
            RunFrame();
            EXPECT_TRUE(TakeCalls().empty());
        }
    }

    // A pass reads the kept calls from arrays whose slots close up after a leave: each call must
    // stay with its own behaviour, in order, and leave with it.
    TEST_F(MonoBehaviourTest, KeptUpdateCallsStayWithTheirBehavioursWhenOthersLeave)
    {
        // The four share one script and so one execution order, which leaves their place in the
        // list to the order of joining.
        std::vector<MonoBehaviour*> behaviours;
        for (const char* name : {"a", "b", "c", "d"})
            behaviours.push_back(AddScript(name, "LifeScript"));
        RunFrame();
        RunFrame();
        // Clears the record first, so calls caused by enabling or disabling are not counted, then
        // runs one frame and keeps the plain updates. The suffix is seven characters with its dot:
        // "a.Update" matches, while "a.FixedUpdate" ends in "dUpdate" and does not. The size check
        // keeps the subtraction from wrapping below zero.
        auto frameUpdates = [&] {
            TakeCalls();
            RunFrame();
            CallList updates;
            for (const std::string& call : TakeCalls())
                if (call.size() > 7 && call.compare(call.size() - 7, 7, ".Update") == 0)
                    updates.push_back(call);
            return updates;
        };

        // Removing the second of four moves c and d up by one slot. A call left behind in its old
        // slot would show up as a wrong or missing name here.
        behaviours[1]->SetEnabled(false);
        EXPECT_EQ((CallList{"a.Update", "c.Update", "d.Update"}), frameUpdates());
        // This frame's pass starts on the closed-up slots.
        EXPECT_EQ((CallList{"a.Update", "c.Update", "d.Update"}), frameUpdates());
        // Moving to another slot is no reason to drop a kept call, so both still have theirs.
        EXPECT_TRUE(behaviours[2]->HasDirectUpdateCalls());
        EXPECT_TRUE(behaviours[3]->HasDirectUpdateCalls());

        // d leaves from the slot it moved to; b rejoins at the tail.
        behaviours[3]->SetEnabled(false);
        behaviours[1]->SetEnabled(true);
        EXPECT_FALSE(behaviours[3]->HasDirectUpdateCalls());
        EXPECT_EQ((CallList{"a.Update", "c.Update", "b.Update"}), frameUpdates());
        EXPECT_EQ((CallList{"a.Update", "c.Update", "b.Update"}), frameUpdates());
        EXPECT_TRUE(behaviours[1]->HasDirectUpdateCalls());
        // Destruction takes the entry at the head of the list, so both remaining ones move. When d
        // is enabled afterwards it joins behind b, not at its former place before it.
        DestroyObjectHighLevel(behaviours[0]->GetGameObjectPtr());
        EXPECT_EQ((CallList{"c.Update", "b.Update"}), frameUpdates());
        behaviours[3]->SetEnabled(true);
        EXPECT_EQ((CallList{"c.Update", "b.Update", "d.Update"}), frameUpdates());
    }

    TEST_F(MonoBehaviourTest, RecordNamesItsScriptAndRebindsOnRead)
    {
        MonoBehaviour* source = AddScript("saved", "LifeScript");
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteObjectToVector(*source, data);

        MonoBehaviour* copy = BridgeTests::NewNative<MonoBehaviour>();
        m_Objects.push_back(copy->GetInstanceID());
        // Reading the record restores the script reference and makes a managed instance for the
        // copy. The checks below require that instance to have the script's class and to point
        // back at the copy, not at the source.
        ReadObjectFromVector(copy, data);
        EXPECT_EQ(source->GetScript(), copy->GetScript());
        ASSERT_NE(nullptr, copy->GetInstance());
        EXPECT_EQ(ScriptClass("LifeScript"), ScriptingApi::ObjectClass(copy->GetInstance()));
        EXPECT_EQ(copy, ScriptingObjectGetNativePtr(copy->GetInstance()));
        // The copy names the source's game object without being one of its components: it goes
        // first, or it would outlive that game object.
        Object::DestroyObject(copy);
    }

    TEST_F(MonoBehaviourTest, DestroyingTheObjectDetachesTheInstanceAndLeavesTheLists)
    {
        MonoBehaviour* behaviour = AddScript("doomed", "LifeScript");
        ScriptingObjectPtr instance = behaviour->GetInstance();
        MonoScriptCache* cache = behaviour->GetManagedReference().GetScriptCache();
        // Taken as a starting value because the cache may have other holders; only the drop by one
        // matters. Instance and cache are both fetched beforehand, since the behaviour cannot be
        // asked after its destruction.
        const int32_t holders = cache->GetRefCount();
        DestroyObjectHighLevel(behaviour->GetGameObjectPtr());
        EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(instance));
        EXPECT_EQ(holders - 1, cache->GetRefCount());
        TakeCalls();
        RunFrame();
        EXPECT_TRUE(TakeCalls().empty());
    }

    TEST_F(MonoBehaviourTest, ComponentsNameTheirGameObjectAndGetOnlyOnDestroyBeforeDestruction)
    {
        MonoBehaviour* behaviour = AddScript("named", "LifeScript");
        EXPECT_TRUE(IsObjectMonoBehaviour(behaviour));
        EXPECT_FALSE(IsObjectMonoBehaviour(behaviour->GetGameObjectPtr()));
        // A component has no name of its own: setting it renames the game object. Calls are
        // recorded under the name current at that moment, hence renamed.OnDestroy below.
        behaviour->SetName("renamed");
        EXPECT_STREQ("renamed", behaviour->GetGameObjectPtr()->GetName());
        EXPECT_STREQ("renamed", behaviour->GetName());
        TakeCalls();
        behaviour->PrepareDestroy();
        EXPECT_EQ((CallList{"renamed.OnDestroy"}), TakeCalls());

        // Never awoken: nothing to call.
        GameObject* go = NewGameObject("asleep");
        // Deactivated before the component is added, so that neither AddComponent nor SetScript
        // can awaken it. OnDestroy is owed only to a script that had its Awake.
        go->SetActive(false);
        MonoBehaviour* asleep = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        asleep->SetScript(Script("LifeScript"));
        EXPECT_FALSE(asleep->IsAwakeCalled());
        asleep->PrepareDestroy();
        EXPECT_TRUE(TakeCalls().empty());
    }

    // Senders skip game objects whose message mask lacks a message; a script given to a behaviour
    // after it was added, or taken away, updates its object's mask.
    TEST_F(MonoBehaviourTest, TheObjectsMessageMaskFollowsItsScriptsMessageMethods)
    {
        // The mask has 32 bits and message IDs wrap around it, so IDs 3 and 35 would both use bit
        // 3. A clear bit proves that a message is not handled, while a set bit only says that it
        // may be. The zero checks below thus also need LifeScript to have no message sharing this
        // bit.
        const uint32_t collisionBit = 1u << (uint32_t(kOnCollisionEnter2D.messageID) % 32u);
        MonoBehaviour* listener = AddScript("listener", "MessageObject");
        GameObject& go = listener->GetGameObject();
        EXPECT_NE(0u, go.GetSupportedMessages() & collisionBit);

        const uint32_t generation = GetMessageHandler().GetReceiverGeneration();
        listener->SetScript(Script("LifeScript"));
        EXPECT_EQ(0u, go.GetSupportedMessages() & collisionBit);
        // Only a difference is required, not a certain step: the counter has to move when an
        // object's receivers change, so that anything holding the earlier value can tell.
        EXPECT_NE(generation, GetMessageHandler().GetReceiverGeneration());

        MonoBehaviour* quiet = AddScript("quiet", "LifeScript");
        EXPECT_EQ(0u, quiet->GetGameObject().GetSupportedMessages() & collisionBit);
    }

    // A script with OnRenderImage on a camera's game object is one of the camera's image filters
    // while it is enabled; without a camera, or without the method, nothing is registered.
    TEST_F(MonoBehaviourTest, AnOnRenderImageScriptIsItsCamerasImageFilterWhileEnabled)
    {
        // Adding the script without a camera must neither fail nor switch the behaviour off.
        MonoBehaviour* lone = AddScript("no camera", "RenderImageObjects");
        EXPECT_TRUE(lone->GetEnabled());
        GameObject* go = NewGameObject("camera");
        AddComponent(*go, TypeOf<Transform>());
        Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
        ASSERT_NE(nullptr, camera);
        MonoBehaviour* plain = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        plain->SetScript(Script("LifeScript"));
        MonoBehaviour* filter = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        filter->SetScript(Script("RenderImageObjects"));
        // A reference to the camera's own filters, so the later checks see each change without
        // fetching them again.
        const ImageFilters& filters = camera->GetImageFilters();
        // Two scripts sit on this object, but only the one with OnRenderImage is counted.
        ASSERT_EQ(1u, filters.GetNormalFilters().size());
        EXPECT_EQ(filter, filters.GetNormalFilters()[0].filter);
        EXPECT_TRUE(filters.GetOpaqueFilters().empty());
        EXPECT_FALSE(filters.HasCommandBufferFilters());

        filter->SetEnabled(false);
        EXPECT_FALSE(filters.HasImageFilters());
        filter->SetEnabled(true);
        EXPECT_EQ(1u, filters.GetNormalFilters().size()) << "enabled again, registered once";
        // Enabling a behaviour that is already enabled must not add it again, or the image would
        // pass through the same filter twice.
        filter->SetEnabled(true);
        EXPECT_EQ(1u, filters.GetNormalFilters().size());
    }

    // A camera added after the filter was enabled takes it; a disabled filter stays out.
    TEST_F(MonoBehaviourTest, ACameraAddedLaterTakesTheEnabledFiltersOfItsGameObject)
    {
        GameObject* go = NewGameObject("late camera");
        AddComponent(*go, TypeOf<Transform>());
        // Both scripts exist before the camera does, so they have nothing to register with when
        // they are enabled. The camera has to collect them when it is added, and must leave out
        // the one disabled by then.
        MonoBehaviour* filter = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        filter->SetScript(Script("RenderImageObjects"));
        MonoBehaviour* off = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        off->SetScript(Script("RenderImageObjects"));
        off->SetEnabled(false);
        Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
        ASSERT_NE(nullptr, camera);
        const ImageFilters& filters = camera->GetImageFilters();
        ASSERT_EQ(1u, filters.GetNormalFilters().size());
        EXPECT_EQ(filter, filters.GetNormalFilters()[0].filter);
    }
}

namespace ShutdownScripts
{
    // Adds no behaviour to AssetScript. It exists as a type of its own so that it can carry a
    // different execution order.
    struct EarlyAssetScript : MonoTests::AssetScript
    {
    };
}

OSTREL_NAMESPACE(ShutdownScripts, "MonoScriptTests.dll")

OSTREL_CLASS(ShutdownScripts::EarlyAssetScript, MonoTests::AssetScript)
{
    // An order of -20 puts this class ahead of plain AssetScript objects, which is the order the
    // test below expects.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::DefaultExecutionOrder, attribute->m_Order = -20)
}

namespace
{
    // At shutdown the script objects still alive hear OnDisable, by script execution order.
    TEST_F(MonoBehaviourTest, ShutdownSendsLiveScriptObjectsTheirDisableByExecutionOrder)
    {
        ScriptingClassPtr earlyClass = Scripting::FindClass(MonoTests::kScriptAssembly, "ShutdownScripts",
            "EarlyAssetScript");
        // Both orders of creation are tried. With one alone, a result that merely followed
        // creation could pass as execution order.
        for (const bool earlyFirst : {true, false})
        {
            SCOPED_TRACE(earlyFirst);
            std::vector<MonoBehaviour*> made;
            for (int i = 0; i < 2; ++i)
            {
                // With earlyFirst true, round 0 compares true with true and makes "early", and
                // round 1 makes "late". With false, round 0 makes "late" and round 1 "early".
                if ((i == 0) != earlyFirst)
                {
                    made.push_back(LoadAsset("late", "AssetScript"));
                    continue;
                }
                // Built by hand because its script must come from CreateMonoScriptForClass. The
                // name is set before AwakeFromLoad, so its calls are recorded as "early"; the
                // script object is a separate native object and is listed in m_Objects as well.
                MonoBehaviour* early = BridgeTests::NewNative<MonoBehaviour>();
                m_Objects.push_back(early->GetInstanceID());
                early->SetName("early");
                MonoScript* script = CreateMonoScriptForClass(earlyClass);
                m_Objects.push_back(script->GetInstanceID());
                early->SetScript(script);
                early->AwakeFromLoad(0);
                made.push_back(early);
            }
            // Drops the calls made while loading, and in the second round also those from
            // destroying the first pair.
            TakeCalls();
            SendDisableToLiveScriptsForShutdown();
            CallList calls;
            // The shutdown call goes to live script objects in general, so other objects may leave
            // records too. Only the two names made here are compared.
            for (const std::string& call : TakeCalls())
                if (call.rfind("early.", 0) == 0 || call.rfind("late.", 0) == 0)
                    calls.push_back(call);
            EXPECT_EQ(
                (CallList{"early.OnDisable", "early.OnDisableINTERNAL", "late.OnDisable", "late.OnDisableINTERNAL"}),
                calls);
            // Destroyed within the round, so that the first pair is no longer alive to answer the
            // shutdown call of the second.
            for (MonoBehaviour* behaviour : made)
                Object::DestroyObject(behaviour);
        }
    }
}
