/*
 * Implements script classes that log their own calls, and the fixture that builds the managers
 * those scripts run under. A recording method finds its native behaviour and appends one string to
 * a process-wide list; HookScript then hands control to the test's hook, and two classes throw
 * after recording. The fixture keeps the instance IDs of the scripts, game objects and assets it
 * creates, and destroys those still alive before it takes the managers down. The macros at the end
 * register the classes under one assembly name, where the fixture looks them up by name.
 */
#include "Runtime/Mono/Tests/ScriptBehaviourTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"

namespace MonoTests
{
    // The function-local static is one list for the whole test process, so it outlives a fixture;
    // SetUp has to empty it or a test would see the calls of the one before.
    std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }

    std::function<void(MonoBehaviour&, const char*)> g_Hook;

    namespace
    {
        // Both casts are unchecked, so self must derive from LudexEngine::Object. The result can
        // be null, and both callers test for that.
        MonoBehaviour* NativeOf(System::Object* self)
        {
            return static_cast<MonoBehaviour*>(static_cast<LudexEngine::Object*>(self)->m_CachedPtr.value);
        }

        void RecordScriptCall(System::Object* self, const char* method)
        {
            MonoBehaviour* native = NativeOf(self);
            // A script without a native side is still logged, so the order of calls stays
            // complete: Update on object "A" gives "A.Update", and with no native object
            // "?.Update".
            std::string call(native != nullptr ? native->GetName() : "?");
            call.append(".").append(method);
            Calls().push_back(call);
        }

        void RecordAndHook(System::Object* self, const char* method)
        {
            // Recording comes first, so the hook finds its own call as the last entry and whatever
            // it triggers is logged after it.
            RecordScriptCall(self, method);
            // The hook takes a reference, so a script with no native side is recorded but not
            // passed on.
            if (g_Hook)
                if (MonoBehaviour* native = NativeOf(self))
                    g_Hook(*native, method);
        }
    }

    // EarlyLifeScript inherits these methods and the entries hold no class name, so a test that
    // mixes the two classes must tell them apart by object name.
    void LifeScript::Awake()
    {
        RecordScriptCall(this, "Awake");
    }
    void LifeScript::OnEnable()
    {
        RecordScriptCall(this, "OnEnable");
    }
    void LifeScript::Start()
    {
        RecordScriptCall(this, "Start");
    }
    void LifeScript::Update()
    {
        RecordScriptCall(this, "Update");
    }
    void LifeScript::LateUpdate()
    {
        RecordScriptCall(this, "LateUpdate");
    }
    void LifeScript::FixedUpdate()
    {
        RecordScriptCall(this, "FixedUpdate");
    }
    void LifeScript::OnDisable()
    {
        RecordScriptCall(this, "OnDisable");
    }
    void LifeScript::OnDestroy()
    {
        RecordScriptCall(this, "OnDestroy");
    }

    void HookScript::Awake()
    {
        RecordAndHook(this, "Awake");
    }
    void HookScript::OnEnable()
    {
        RecordAndHook(this, "OnEnable");
    }
    void HookScript::Start()
    {
        RecordAndHook(this, "Start");
    }
    void HookScript::Update()
    {
        RecordAndHook(this, "Update");
    }
    void HookScript::OnDisable()
    {
        RecordAndHook(this, "OnDisable");
    }
    void HookScript::OnDisableINTERNAL()
    {
        RecordAndHook(this, "OnDisableINTERNAL");
    }
    void HookScript::OnBecameInvisible()
    {
        RecordAndHook(this, "OnBecameInvisible");
    }

    void ThrowingAwake::Awake()
    {
        // Logged before the throw, so the list shows that Awake was entered. The entries of the
        // other methods then show which callbacks still arrive after the failure.
        RecordScriptCall(this, "Awake");
        ostrel::ThrowNew("System", "InvalidOperationException", "awake failed");
    }
    void ThrowingAwake::OnEnable()
    {
        RecordScriptCall(this, "OnEnable");
    }
    void ThrowingAwake::Update()
    {
        RecordScriptCall(this, "Update");
    }
    void ThrowingAwake::OnDisable()
    {
        RecordScriptCall(this, "OnDisable");
    }

    void AssetScript::Awake()
    {
        RecordScriptCall(this, "Awake");
    }
    void AssetScript::OnEnable()
    {
        RecordScriptCall(this, "OnEnable");
    }
    void AssetScript::OnEnableINTERNAL()
    {
        RecordScriptCall(this, "OnEnableINTERNAL");
    }
    void AssetScript::OnDisable()
    {
        RecordScriptCall(this, "OnDisable");
    }
    void AssetScript::OnDisableINTERNAL()
    {
        RecordScriptCall(this, "OnDisableINTERNAL");
    }
    void AssetScript::OnDestroy()
    {
        RecordScriptCall(this, "OnDestroy");
    }
    void AssetScript::Update()
    {
        RecordScriptCall(this, "Update");
    }

    void ThrowingUpdate::Update()
    {
        // Logged before the throw, so the number of entries equals the number of times Update was
        // entered.
        RecordScriptCall(this, "Update");
        ostrel::ThrowNew("System", "InvalidOperationException", "update failed");
    }
    void ThrowingUpdate::LateUpdate()
    {
        RecordScriptCall(this, "LateUpdate");
    }

    void OnlyLate::LateUpdate()
    {
        RecordScriptCall(this, "LateUpdate");
    }
    void OnlyLate::FixedUpdate()
    {
        RecordScriptCall(this, "FixedUpdate");
    }

    void Ordered::Update()
    {
        RecordScriptCall(this, "Update");
    }

    // The co_return is what makes this function a coroutine. It logs nothing, because the tests
    // look at its return type only through the method slots.
    ostrel::Coroutine CoroutineStart::Start()
    {
        co_return;
    }
    ostrel::Coroutine CoroutineUpdate::Update()
    {
        co_return;
    }

    void ScriptBehaviourTest::SetUp()
    {
        Calls().clear();
        g_Hook = nullptr;
        m_Manager = BridgeTests::NewNative<MonoManager>();
        dynamic_array<core::string> names(kMemTempAlloc);
        names.push_back(core::string("LudexEngine.dll"));
        names.push_back(core::string("LudexEngine.CoreModule.dll"));
        names.push_back(core::string(kScriptAssembly));
        // Runs parallel to names: "LudexEngine.CoreModule.dll" gets 2 and the other two get 0. A
        // name added above needs an entry here at the same index.
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.push_back(0);
        types.push_back(2);
        types.push_back(0);
        m_Manager->SetAssemblyList(names, types);
        // The assembly list has to be set before this call, so that the manager wakes up with it.
        m_Manager->AwakeFromLoad(0);
        ManagedAttributeManager::Initialize();
        m_Delayed = BridgeTests::NewNative<DelayedCallManager>();
        // Publishes the same instance that RunFrame drives, so delayed calls queued through the
        // context run in the test's frames.
        SetManagerInContext(kDelayedCallManager, m_Delayed);
    }

    // Works from instance IDs because a test may already have destroyed some of the objects; the
    // lookup then gives null and the entry is skipped. The managers go last, in the reverse order
    // of SetUp, so they still exist while the objects are being destroyed.
    void ScriptBehaviourTest::TearDown()
    {
        // Destroying the objects can run script callbacks such as OnDisable, and the test body has
        // already returned, so a hook that captured its locals by reference must be gone by now.
        g_Hook = nullptr;
        // Newest first: behaviours before their game objects and scripts.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                DestroyObjectHighLevel(object);
        m_Objects.clear();
        // The context entry is cleared before the object is destroyed, so it does not point at a
        // dead manager in between.
        SetManagerInContext(kDelayedCallManager, nullptr);
        Object::DestroyObject(m_Delayed);
        ManagedAttributeManager::Cleanup();
        Object::DestroyObject(m_Manager);
    }

    ScriptingClassPtr ScriptBehaviourTest::ScriptClass(const char* name)
    {
        return Scripting::FindClass(kScriptAssembly, "MonoTests", name);
    }

    MonoScript* ScriptBehaviourTest::Script(const char* name)
    {
        // Creates a new script object per call; two calls with the same name give two scripts of
        // one class, which the cache sharing test needs.
        MonoScript* script = CreateMonoScriptForClass(ScriptClass(name));
        m_Objects.push_back(script->GetInstanceID());
        return script;
    }

    GameObject* ScriptBehaviourTest::NewGameObject(const char* name)
    {
        GameObject& go = CreateGameObject(name, nullptr);
        m_Objects.push_back(go.GetInstanceID());
        return &go;
    }

    // The behaviour is not added to m_Objects itself, since as a component it goes with its game
    // object.
    MonoBehaviour* ScriptBehaviourTest::AddScript(const char* objectName, const char* scriptName)
    {
        GameObject* go = NewGameObject(objectName);
        MonoScript* script = Script(scriptName);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
        // The component is added without a class and gets it here, so no callback of the script
        // can run before this line.
        behaviour->SetScript(script);
        return behaviour;
    }

    MonoBehaviour* ScriptBehaviourTest::LoadAsset(const char* name, const char* scriptName)
    {
        MonoScript* script = Script(scriptName);
        MonoBehaviour* behaviour = BridgeTests::NewNative<MonoBehaviour>();
        // Added after its script, so the reverse walk in TearDown destroys the asset first.
        m_Objects.push_back(behaviour->GetInstanceID());
        behaviour->SetName(name);
        behaviour->SetScript(script);
        // Name and script are set beforehand, so a callback made during loading is logged under
        // the asset's name.
        behaviour->AwakeFromLoad(0);
        return behaviour;
    }

    // Makes one fixed step per call, whatever time has passed. The dynamic delayed pass runs
    // twice, once after Update and once after LateUpdate.
    void ScriptBehaviourTest::RunFrame()
    {
        m_Delayed->Update(DelayedCallManager::kRunStartupFrame);
        GetFixedBehaviourManager().Update();
        m_Delayed->Update(DelayedCallManager::kRunFixedFrameRate);
        GetBehaviourManager().Update();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager().Update();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
}

using namespace MonoTests;

// These names must match kScriptAssembly and the namespace used in ScriptClass, or the lookups by
// name would not find the classes.
OSTREL_NAMESPACE(MonoTests, "MonoScriptTests.dll")

OSTREL_CLASS(MonoTests::LifeScript, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Awake, OnEnable, Start, Update, LateUpdate, FixedUpdate, OnDisable, OnDestroy)
}
OSTREL_CLASS(MonoTests::EarlyLifeScript, MonoTests::LifeScript)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::DefaultExecutionOrder, attribute->m_Order = -10)
}
OSTREL_CLASS(MonoTests::HookScript, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Awake, OnEnable, Start, Update, OnDisable, OnDisableINTERNAL, OnBecameInvisible)
}
OSTREL_CLASS(MonoTests::ThrowingAwake, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Awake, OnEnable, Update, OnDisable)
}
OSTREL_CLASS(MonoTests::AssetScript, LudexEngine::ScriptableObject)
{
    OSTREL_METHODS(Awake, OnEnable, OnEnableINTERNAL, OnDisable, OnDisableINTERNAL, OnDestroy, Update)
}
OSTREL_CLASS(MonoTests::ThrowingUpdate, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update, LateUpdate)
}
OSTREL_CLASS(MonoTests::OnlyLate, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(LateUpdate, FixedUpdate)
}
OSTREL_CLASS(MonoTests::BaseUpdate, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update, LateUpdate)
}
OSTREL_CLASS(MonoTests::DerivedUpdate, MonoTests::BaseUpdate)
{
    // Lists Update only, so LateUpdate has to be found on BaseUpdate.
    OSTREL_METHODS(Update)
}
OSTREL_CLASS(MonoTests::StaticUpdate, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update)
}
OSTREL_CLASS(MonoTests::CoroutineStart, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Start)
}
OSTREL_CLASS(MonoTests::PlainStart, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Start)
}
OSTREL_CLASS(MonoTests::CoroutineUpdate, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update)
}
OSTREL_CLASS(MonoTests::ParamUpdate, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Update)
}
OSTREL_CLASS(MonoTests::RenderImageObjects, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnRenderImage)
}
OSTREL_CLASS(MonoTests::RenderImageSingle, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnRenderImage)
}
OSTREL_CLASS(MonoTests::RenderImageStrings, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnRenderImage)
}
OSTREL_STRUCT(MonoTests::Collision2D)
{
    OSTREL_FIELDS(value)
}
OSTREL_CLASS(MonoTests::MessageObject, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnCollisionEnter2D)
}
OSTREL_CLASS(MonoTests::MessageRef, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnCollisionEnter2D)
}
OSTREL_CLASS(MonoTests::MessageTwo, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnApplicationPause)
}
OSTREL_CLASS(MonoTests::MessageNoParameter, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnApplicationQuit)
}
// Abstract exists only as a flag in this registration; the C++ struct is an ordinary concrete
// type.
OSTREL_CLASS(MonoTests::AbstractScript, LudexEngine::MonoBehaviour, Abstract)
{
    OSTREL_METHODS(Update)
}
OSTREL_CLASS(MonoTests::Ordered, LudexEngine::MonoBehaviour)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::DefaultExecutionOrder, attribute->m_Order = -50)
    OSTREL_METHODS(Update)
}
OSTREL_CLASS(MonoTests::NotAScript, System::Object)
{}
OSTREL_CLASS(MonoTests::SealedScript, LudexEngine::MonoBehaviour, Sealed | Serializable)
{}

OSTREL_CLASS(MonoTests::SingleBase, LudexEngine::MonoBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
}
// Carries the attribute a second time, so a search from SingleLeaf meets two carriers and a test
// can tell which of them answers.
OSTREL_CLASS(MonoTests::SingleMiddle, MonoTests::SingleBase)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
}
OSTREL_CLASS(MonoTests::SingleLeaf, MonoTests::SingleMiddle)
{}
OSTREL_CLASS(MonoTests::NeedsBase, LudexEngine::MonoBehaviour)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent, attribute->m_Type0 = ostrel::TypeObjectOf<MonoTests::Outer>())
}
OSTREL_CLASS(MonoTests::NeedsTwo, MonoTests::NeedsBase)
{
    // Fills the first and third type and leaves a gap between them, which the reader of the
    // attribute must skip and not take as the end.
    OSTREL_ATTRIBUTE_INIT(
        LudexEngine::RequireComponent, attribute->m_Type0 = ostrel::TypeObjectOf<MonoTests::SingleBase>();
        attribute->m_Type2 = ostrel::TypeObjectOf<MonoTests::SingleLeaf>())
}
OSTREL_CLASS(MonoTests::NeedsInherited, MonoTests::NeedsBase)
{}

OSTREL_CLASS(MonoTests::Outer, LudexEngine::MonoBehaviour)
{}
// Nesting is not inheritance here: Inner and Deepest each derive straight from MonoBehaviour.
OSTREL_CLASS(MonoTests::Outer::Inner, LudexEngine::MonoBehaviour)
{}
OSTREL_CLASS(MonoTests::Outer::Inner::Deepest, LudexEngine::MonoBehaviour)
{}
