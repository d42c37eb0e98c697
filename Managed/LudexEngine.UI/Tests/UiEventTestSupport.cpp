/*
 * Starts the scripting runtime once per process and surrounds each test with a new MonoManager, a
 * clock that moves only when told, fake input and a log of received events. Helpers build objects
 * and note their instance IDs in m_Objects, from which TearDown destroys them. In the standalone
 * rig, input comes from Input() and hits from PlanHits; the recorders' handlers append to
 * Received(), which Take() empties. Much of this state is static, so SetUp resets it before each
 * test. A process whose runtime was started elsewhere is detected once, and its tests are skipped.
 */
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"

#include <cstring>

#include "Managed/LudexEngine.UI/UiText.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace UiEventTests
{
    namespace
    {
        // At file scope because the fake time functions are registered as plain function pointers
        // and have no object to read from.
        float s_UnscaledTime = 0.0f;
        float s_DeltaTime = 0.0f;
        float s_UnscaledDeltaTime = 0.0f;
        // True when the runtime was already running before this support code came to start it;
        // SetUp then skips and TearDown does nothing.
        bool s_SharedProcess = false;

        // Serves both unscaledTime and realtimeSinceStartup, so the two agree at each moment.
        float FakeUnscaledTime()
        {
            return s_UnscaledTime;
        }
        float FakeDeltaTime()
        {
            return s_DeltaTime;
        }
        float FakeUnscaledDeltaTime()
        {
            return s_UnscaledDeltaTime;
        }

        // Writes "object.event", for example "Button.Down", and only then calls the hook, so the
        // hook already finds its own event at the end of the log.
        void NoteEvent(LudexEngine::MonoBehaviour* self, const char* name, BaseEventData* data)
        {
            Received().push_back(LudexEngine::EventSystems::UiText::NameOf(self->get_gameObject()) + "." + name);
            if (g_OnEvent)
                g_OnEvent(self, name, data);
        }
    }

    // Lets a test act in the middle of an event's delivery, such as by changing the scene. It may
    // be empty, and it is emptied before and after each test.
    std::function<void(LudexEngine::MonoBehaviour*, const char*, BaseEventData*)> g_OnEvent;

    // A local static, made on first use. Callers get the log itself and not a copy, so a reference
    // held across Take() sees it emptied.
    std::vector<std::string>& Received()
    {
        static std::vector<std::string> received;
        return received;
    }

    ::testing::AssertionResult ReadsUnderFormerKeys(LudexEngine::Component* stored, LudexEngine::Component* other,
        std::initializer_list<std::pair<const char*, const char*>> renames, System::Object** read)
    {
        // Writes stored in its present layout, gives some nodes of the layout their former names,
        // and lets other read the same bytes through that description. The read worked if other
        // then writes identical bytes. Both components need live native objects behind their
        // cached pointers.
        auto* storedBehaviour = static_cast<MonoBehaviour*>(stored->m_CachedPtr.value);
        auto* otherBehaviour = static_cast<MonoBehaviour*>(other->m_CachedPtr.value);
        TypeTree generated(kMemTypeTree);
        GenerateTypeTree(storedBehaviour, 0, generated);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*storedBehaviour, bytes);
        TypeTree tree(kMemTypeTree);
        // The renames go into a separate copy, so the generated tree keeps the names the component
        // was written with.
        tree.privateData.CopyFrom(*generated.data);
        for (const auto& rename : renames)
        {
            // The first of the pair is the node's path, the second its new name. Paths are looked
            // up in the tree as renamed so far, so a child's pair has to come before its parent's
            // or use the parent's new name.
            TypeTreeIterator node = FindNodeByPath(tree.Root(), rename.first);
            // Without this stop, a mistyped path would rename nothing and the read could pass
            // without testing the old name.
            if (node.IsNull())
                return ::testing::AssertionFailure() << "no node " << rename.first;
            node.SetName(rename.second);
        }
        MemoryCacheReader source(bytes);
        SafeBinaryRead transfer;
        // Setup takes the renamed tree as the description of the stored data, so the names the
        // component asks for meet the former ones here. It must come before InitRead, and both
        // before the transfer.
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        transfer.InitRead(source);
        otherBehaviour->VirtualTransfer(transfer);
        // Handed out before the comparison, so the caller also has it when the bytes differ. It is
        // left untouched when a node was not found.
        if (read != nullptr)
            *read = reinterpret_cast<System::Object*>(otherBehaviour->GetInstance());
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(*otherBehaviour, again);
        // A field that the read missed keeps the value other had. That shows here only if stored
        // held a different value, so callers should give the renamed fields values of their own.
        if (std::vector<uint8_t>(bytes.begin(), bytes.end()) != std::vector<uint8_t>(again.begin(), again.end()))
            return ::testing::AssertionFailure() << "the read component writes other bytes";
        return ::testing::AssertionSuccess();
    }

    GraphicsCaps AllowSampledRGBA32()
    {
        // A copy taken before the change and returned, so that the caller can put the old
        // capabilities back. Nothing here restores them.
        GraphicsCaps saved = GetGraphicsCaps();
        // RGBA32 is looked up once as linear and once as sRGB, as the graphics format depends on
        // both. The bit is added with |=, so other usages stay allowed.
        for (bool sRGB : {false, true})
            GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, sRGB)] |= 1u << kUsageSample;
        return saved;
    }

    // The one input state: tests write it, ScriptedInput reads it on each query, and SetUp
    // replaces it with a fresh value.
    FakeInput& Input()
    {
        static FakeInput input;
        return input;
    }

    // NoteEvent is local to this file; this member is the way in for handlers defined elsewhere.
    void Recorder::Note(const char* name, BaseEventData* data)
    {
        NoteEvent(this, name, data);
    }
    void ClickRecorder::OnPointerDown(PointerEventData* d)
    {
        NoteEvent(this, "Down", d);
    }
    void ClickRecorder::OnPointerUp(PointerEventData* d)
    {
        NoteEvent(this, "Up", d);
    }
    void ClickRecorder::OnPointerClick(PointerEventData* d)
    {
        NoteEvent(this, "Click", d);
    }
    void MoveRecorder::OnMove(AxisEventData* d)
    {
        NoteEvent(this, "Move", d);
    }

    // Adds an entry from inside a callback, so a test can see what an EventTrigger does when its
    // list grows while it is being run. The new entry calls First on this same listener. The
    // trigger field must be set beforehand.
    void TriggerListener::Grow(BaseEventData*)
    {
        Received().push_back("Grow");
        auto* entry = ostrel::New<EventTriggerEntry>();
        entry->callback->AddListener(ostrel::NewDelegate<
            LudexEngine::Events::Generic::LudexEventCallback<BaseEventData*>, &TriggerListener::First>(this));
        trigger->get_triggers()->Add(entry);
    }

    void TriggerListener::Fail(BaseEventData*)
    {
        // Logged before the throw, since nothing after it runs; the log thus shows that the
        // listener was reached.
        Received().push_back("Fail");
        ostrel::ThrowNew("System", "InvalidOperationException", "listener failed");
    }

    float ScriptedInput::GetAxisRawImpl(System::String* axis)
    {
        const std::string name = LudexEngine::EventSystems::UiText::Utf8(axis);
        // Names must match exactly; an axis other than these two reads as 0, as if at rest.
        return name == "Horizontal" ? Input().horizontal : name == "Vertical" ? Input().vertical : 0.0f;
    }

    bool ScriptedInput::GetButtonDownImpl(System::String* button)
    {
        const std::string name = LudexEngine::EventSystems::UiText::Utf8(button);
        // Only the Submit and Cancel buttons can be down; another name gives false.
        return name == "Submit" ? Input().submitDown : name == "Cancel" ? Input().cancelDown : false;
    }

    void ListRaycaster::RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results)
    {
        // Without a plan the raycaster adds nothing, which is its state until a list is assigned.
        if (planned.Get() == nullptr)
            return;
        for (int32_t i = 0; i < planned->get_Count(); ++i)
        {
            // Works on a copy, so the planned entries stay as they were and one plan serves many
            // raycasts.
            RaycastResult hit = planned->get_Item(i);
            hit.module = this;
            hit.screenPosition = eventData->position;
            // The count before adding, so numbering continues over what is already in the list:
            // with two results present, the first hit here gets 2 and the next 3.
            hit.index = float(results->get_Count());
            results->Add(hit);
        }
    }

    void UiEventTest::SetUpTestSuite()
    {
        // The test framework calls this for each suite built on the fixture. The flag keeps the
        // runtime to one start, and keeps a second suite from taking the runtime started here for
        // one started elsewhere.
        static bool started = false;
        if (started)
            return;
        started = true;
        // Another suite of this executable started the runtime over fake natives: these tests need a
        // process of their own, as CTest gives each test.
        s_SharedProcess = ostrel_api_is_initialized();
        if (s_SharedProcess)
            return;
        // The order counts: classes are registered before the type table is built from them, and
        // the message handler is opened before the static initializers run and completed after
        // them.
        RunAllInitializers();
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        InitializeManagerContext();
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
        // Has to be set before Start, so that the engine's internal calls are known when the
        // runtime comes up.
        ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
        const char* argv[] = {""};
        ASSERT_TRUE(ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, argv));
        // From here on, scripts that ask Time for these values read the statics above, and time
        // passes only when a test sets it.
        ostrel_api_add_internal_call("LudexEngine.Time::get_unscaledTime",
            reinterpret_cast<const void*>(&FakeUnscaledTime));
        ostrel_api_add_internal_call("LudexEngine.Time::get_realtimeSinceStartup",
            reinterpret_cast<const void*>(&FakeUnscaledTime));
        ostrel_api_add_internal_call("LudexEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&FakeDeltaTime));
        ostrel_api_add_internal_call("LudexEngine.Time::get_unscaledDeltaTime",
            reinterpret_cast<const void*>(&FakeUnscaledDeltaTime));
    }

    void UiEventTest::SetUp()
    {
        // Returns from this function only; a derived SetUp has to ask IsSkipped() before it goes
        // on.
        if (s_SharedProcess)
            GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
        Received().clear();
        g_OnEvent = nullptr;
        Input() = FakeInput();
        // Starts at 100 and not 0, so a time stamp still at 0 counts as 100 seconds old.
        s_UnscaledTime = 100.0f;
        s_DeltaTime = 0.0f;
        s_UnscaledDeltaTime = 0.0f;
        m_Manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* assembly : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UIModule.dll",
                 "LudexEngine.TextRenderingModule.dll", "LudexEngine.TextCoreModule.dll", "LudexEngine.UI.dll",
                 "LudexEngine.Physics2DModule.dll", "Fontrix.dll", "UiEventTests.dll"})
        {
            // Leaves the 2D physics module out for fixtures that don't list it; strcmp gives 0 for
            // equal names.
            if (!ListsPhysics2D() && std::strcmp(assembly, "LudexEngine.Physics2DModule.dll") == 0)
                continue;
            // Must come before the name is added, because it asks whether the list is still empty:
            // LudexEngine.dll gets 0 and each later assembly the flag. The two lists stay equally
            // long, also when a module is left out.
            types.push_back(names.empty() ? 0 : MonoManager::kAssemblySearchedFromFirst);
            names.push_back(core::string(assembly));
        }
        m_Manager->SetAssemblyList(names, types);
        m_Manager->AwakeFromLoad(0);
    }

    void UiEventTest::TearDown()
    {
        // TearDown runs after a skipped SetUp too, and then there is no manager to work with.
        if (s_SharedProcess)
            return;
        // Emptied first, so an event sent during destruction can't reach a hook whose captures
        // belonged to the finished test.
        g_OnEvent = nullptr;
        // Newest first, so children made after their parents go before them. Objects that are
        // already gone are not found by their ID and are passed over.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                DestroyObjectHighLevel(object);
        m_Objects.clear();
        // Scripts made at run time for classes that scripts added go with the manager.
        const dynamic_array<int32_t> scripts(m_Manager->GetScripts());
        // Walks a copy, so whatever a script's destruction does to the manager's own list can't
        // disturb the loop.
        for (int32_t id : scripts)
            if (Object* script = Object::FindInstanceIDInMemory(id, false))
                DestroyObjectHighLevel(script);
        // Last, since the list of scripts was read from it.
        Object::DestroyObject(m_Manager);
    }

    // Supplies the two managers that Frame() needs, each only if none is registered. The pointers
    // record which ones are its own, so Stop() removes no others.
    void ScriptFrames::Start()
    {
        if (GetDelayedCallManagerPtr() == nullptr)
        {
            m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInContext(kDelayedCallManager, m_Calls);
        }
        if (!GetTimeSource().IsRegistered())
        {
            m_Time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInContext(kTimeManager, m_Time);
        }
    }

    void ScriptFrames::Stop(bool flush)
    {
        if (m_Calls != nullptr)
        {
            // With flush the waiting calls run once more; without it they are dropped unrun.
            if (flush)
                m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
            else
                m_Calls->ClearAll();
            SetManagerInContext(kDelayedCallManager, nullptr);
            Object::DestroyObject(m_Calls);
            // Reset so that a second Stop() finds nothing to do and a later Start() can begin
            // again.
            m_Calls = nullptr;
        }
        if (m_Time != nullptr)
        {
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
            m_Time = nullptr;
        }
    }

    void ScriptFrames::Frame()
    {
        // Counted up before the calls run, so a call made in this frame sees the new number: after
        // frame 7 it reads 8.
        GetTimeManager().SetFrameCount(GetTimeManager().GetFrameCount() + 1);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    // Sets an absolute time and leaves the delta times alone: after SetUp, 100.5 means half a
    // second later.
    void UiEventTest::SetTime(float seconds)
    {
        s_UnscaledTime = seconds;
    }

    // The clock doesn't move with these; a test that wants both sets both.
    void UiEventTest::SetDeltaTimes(float scaled, float unscaled)
    {
        s_DeltaTime = scaled;
        s_UnscaledDeltaTime = unscaled;
    }

    GameObject* UiEventTest::NewObject(const char* name, GameObject* parent)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        // Noted at once, so the object is cleaned up even if the test ends early.
        m_Objects.push_back(go.GetInstanceID());
        if (parent != nullptr)
            go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        return &go;
    }

    GameObject* UiEventTest::NewRect(const char* name, GameObject* parent, float w, float h)
    {
        GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        if (parent != nullptr)
            go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        // The values are a size delta, which equals the size only while the anchors lie together.
        go.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(w, h));
        return &go;
    }

    // For objects made with a RectTransform, as NewRect does; one from NewObject has a plain
    // Transform.
    LudexEngine::RectTransform* UiEventTest::ManagedRect(GameObject* go)
    {
        return reinterpret_cast<LudexEngine::RectTransform*>(
            Scripting::GetManagedWrapper(go->QueryComponent<UI::RectTransform>()));
    }

    System::Object* UiEventTest::AddScript(GameObject* go, const char* assembly, const char* namespaze,
        const char* name)
    {
        MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass(assembly, namespaze, name));
        m_Objects.push_back(script->GetInstanceID());
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        // Ties the plain MonoBehaviour to the script's class. It has to come before GetInstance(),
        // which hands out the managed object of that class.
        behaviour->SetScript(script);
        return reinterpret_cast<System::Object*>(behaviour->GetInstance());
    }

    LudexEngine::GameObject* UiEventTest::Managed(GameObject* go)
    {
        return reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(go));
    }

    // Puts the event system, its input module and a raycaster on one object. PlanHits() relies on
    // the list made here, so the rig has to come first.
    void UiEventTest::MakeStandaloneRig()
    {
        GameObject* root = NewObject("EventSystem");
        m_System = AddUi<EventSystem>(root, "EventSystem");
        m_Module = AddUi<StandaloneInputModule>(root, "StandaloneInputModule");
        // Makes the module ask the fake input and not the machine's devices.
        m_Module->set_inputOverride(AddTest<ScriptedInput>(root, "ScriptedInput"));
        m_Raycaster = AddTest<ListRaycaster>(root, "ListRaycaster");
        m_Raycaster->planned = ostrel::New<List<RaycastResult>>();
    }

    // Replaces the earlier plan. Distances follow the order given: three objects get 1, 2 and 3,
    // the first being nearest. An empty list leaves the pointer over nothing.
    void UiEventTest::PlanHits(std::initializer_list<GameObject*> objects)
    {
        m_Raycaster->planned->Clear();
        float distance = 1.0f;
        for (GameObject* go : objects)
        {
            RaycastResult hit{};
            hit.gameObject = Managed(go);
            hit.distance = distance++;
            m_Raycaster->planned->Add(hit);
        }
    }

    LudexEngine::Touch UiEventTest::MakeTouch(int32_t id, float x, float y, int32_t phase)
    {
        // Braces zero the fields that are not set below.
        LudexEngine::Touch touch{};
        touch.fingerId = id;
        touch.position = Vector2{x, y};
        touch.phase = LudexEngine::TouchPhase(phase);
        return touch;
    }

    std::vector<std::string> UiEventTest::Take()
    {
        // Copied before the clear, so each call returns only what came in since the last one.
        std::vector<std::string> events = Received();
        Received().clear();
        return events;
    }
}

// The assembly name matches the last one in SetUp's list and is what script lookups by name have
// to use.
OSTREL_NAMESPACE(UiEventTests, "UiEventTests.dll")

// clang-format off
OSTREL_CLASS(UiEventTests::Recorder, LudexEngine::MonoBehaviour)
{
    // Each handler interface goes with a method in the list below, such as PointerEnterHandler
    // with OnPointerEnter; a new one needs both.
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerEnterHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerExitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::InitializePotentialDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DropHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::ScrollHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::UpdateSelectedHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SelectHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DeselectHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::MoveHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::CancelHandler)
    OSTREL_METHODS(OnPointerEnter, OnPointerExit, OnPointerDown, OnPointerUp, OnPointerClick,
        OnInitializePotentialDrag, OnBeginDrag, OnDrag, OnEndDrag, OnDrop, OnScroll, OnUpdateSelected, OnSelect,
        OnDeselect, OnMove, OnSubmit, OnCancel)
}

// Takes only down, up and click, so a test can have an object that answers clicks but is no target
// for drags, scrolling or selection.
OSTREL_CLASS(UiEventTests::ClickRecorder, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_METHODS(OnPointerDown, OnPointerUp, OnPointerClick)
}

// Handles moves alone, which tells a move apart from other events on the same object.
OSTREL_CLASS(UiEventTests::MoveRecorder, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::MoveHandler)
    OSTREL_METHOD(OnMove)
}

OSTREL_CLASS(UiEventTests::ScriptedInput, LudexEngine::EventSystems::InputSource)
{
    OSTREL_OVERRIDES(get_mousePresent, GetMouseButtonDown, GetMouseButtonUp, GetMouseButton, get_mousePosition,
        get_mouseScrollDelta, get_touchSupported, get_touchCount, GetTouch, GetAxisRaw, GetButtonDown)
    OSTREL_OVERRIDES(get_compositionString, get_imeCompositionMode, set_imeCompositionMode, get_compositionCursorPos,
        set_compositionCursorPos)
}

// A plain object and no component: it is the target of listener delegates, and its trigger field
// tells Grow which EventTrigger to extend.
OSTREL_CLASS(UiEventTests::TriggerListener, System::Object)
{
    OSTREL_FIELD(trigger)
    OSTREL_METHODS(First, Second, Grow, Fail)
}

OSTREL_CLASS(UiEventTests::ListRaycaster, LudexEngine::EventSystems::RaycasterBase)
{
    // Filled in at run time and kept out of serialization.
    OSTREL_FIELD(planned, NotSerialized)
    OSTREL_FIELD(sortPriority, NotSerialized)
    OSTREL_OVERRIDES(Raycast, get_eventCamera, get_sortOrderPriority)
}
