// Test scripts (assembly "MonoScriptTests.dll", namespace MonoTests) and a fixture with the bridge
// up, a scripting manager that loads them, a delayed-call manager and a small frame loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"

namespace MonoTests
{
    constexpr const char* kScriptAssembly = "MonoScriptTests.dll";

    // What the scripts did, in order: "<object name>.<method>".
    std::vector<std::string>& Calls();
    // Called by HookScript's methods with the behaviour and the method name.
    extern std::function<void(MonoBehaviour&, const char*)> g_Hook;

    // Records every lifecycle call.
    struct LifeScript : LudexEngine::MonoBehaviour
    {
        void Awake();
        void OnEnable();
        void Start();
        void Update();
        void LateUpdate();
        void FixedUpdate();
        void OnDisable();
        void OnDestroy();
    };
    struct EarlyLifeScript : LifeScript
    {
    };
    // Records and then hands the call to g_Hook.
    struct HookScript : LudexEngine::MonoBehaviour
    {
        void Awake();
        void OnEnable();
        void Start();
        void Update();
        void OnDisable();
        void OnDisableINTERNAL();
        void OnBecameInvisible();
    };
    struct ThrowingAwake : LudexEngine::MonoBehaviour
    {
        void Awake();
        void OnEnable();
        void Update();
        void OnDisable();
    };
    struct AssetScript : LudexEngine::ScriptableObject
    {
        void Awake();
        void OnEnable();
        void OnEnableINTERNAL();
        void OnDisable();
        void OnDisableINTERNAL();
        void OnDestroy();
        void Update();
    };
    // Update throws every frame; LateUpdate records.
    struct ThrowingUpdate : LudexEngine::MonoBehaviour
    {
        void Update();
        void LateUpdate();
    };
    struct OnlyLate : LudexEngine::MonoBehaviour
    {
        void LateUpdate();
        void FixedUpdate();
    };

    // Slot resolution.
    struct BaseUpdate : LudexEngine::MonoBehaviour
    {
        void Update() {}
        void LateUpdate() {}
    };
    struct DerivedUpdate : BaseUpdate
    {
        void Update() {}
    };
    struct StaticUpdate : LudexEngine::MonoBehaviour
    {
        static void Update() {}
    };
    struct CoroutineStart : LudexEngine::MonoBehaviour
    {
        ostrel::Coroutine Start();
    };
    struct PlainStart : LudexEngine::MonoBehaviour
    {
        void Start() {}
    };
    struct CoroutineUpdate : LudexEngine::MonoBehaviour
    {
        ostrel::Coroutine Update();
    };
    struct ParamUpdate : LudexEngine::MonoBehaviour
    {
        void Update(int32_t) {}
    };
    struct RenderImageObjects : LudexEngine::MonoBehaviour
    {
        void OnRenderImage(System::Object*, System::Object*) {}
    };
    struct RenderImageSingle : LudexEngine::MonoBehaviour
    {
        void OnRenderImage(System::Object*) {}
    };
    struct RenderImageStrings : LudexEngine::MonoBehaviour
    {
        void OnRenderImage(System::String*, System::String*) {}
    };
    struct Collision2D
    {
        int32_t value;
    };
    struct MessageObject : LudexEngine::MonoBehaviour
    {
        void OnCollisionEnter2D(System::Object*) {}
    };
    struct MessageRef : LudexEngine::MonoBehaviour
    {
        void OnCollisionEnter2D(Collision2D&) {}
    };
    struct MessageTwo : LudexEngine::MonoBehaviour
    {
        void OnApplicationPause(bool, bool) {}
    };
    struct MessageNoParameter : LudexEngine::MonoBehaviour
    {
        void OnApplicationQuit(int32_t) {}
    };
    struct AbstractScript : LudexEngine::MonoBehaviour
    {
        void Update() {}
    };
    struct Ordered : LudexEngine::MonoBehaviour
    {
        void Update();
    };
    struct NotAScript : System::Object
    {
    };
    struct SealedScript : LudexEngine::MonoBehaviour
    {
    };

    // Attributes.
    struct SingleBase : LudexEngine::MonoBehaviour
    {
    };
    struct SingleMiddle : SingleBase
    {
    };
    struct SingleLeaf : SingleMiddle
    {
    };
    struct NeedsBase : LudexEngine::MonoBehaviour
    {
    };
    struct NeedsTwo : NeedsBase
    {
    };
    struct NeedsInherited : NeedsBase
    {
    };

    struct Outer : LudexEngine::MonoBehaviour
    {
        struct Inner : LudexEngine::MonoBehaviour
        {
            struct Deepest : LudexEngine::MonoBehaviour
            {
            };
        };
    };

    class ScriptBehaviourTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override;
        void TearDown() override;

        static ScriptingClassPtr ScriptClass(const char* name);
        // A runtime script for the test class of that name.
        MonoScript* Script(const char* name);
        // An active game object with a MonoBehaviour running the script.
        MonoBehaviour* AddScript(const char* objectName, const char* scriptName);
        GameObject* NewGameObject(const char* name);
        // A script asset (no game object) loaded as from a file.
        MonoBehaviour* LoadAsset(const char* name, const char* scriptName);
        // One frame: start-up pass, fixed step, update, late update, each followed by its delayed pass.
        void RunFrame();

        MonoManager* m_Manager = nullptr;
        DelayedCallManager* m_Delayed = nullptr;
        std::vector<int32_t> m_Objects;
        LogCapture m_Log;
    };
}
