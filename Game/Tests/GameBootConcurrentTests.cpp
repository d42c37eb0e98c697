// The first scene's loading view in the test process: the bootstrap copied from the resources, and
// the menu load held back until the minimum time, with the dots every half second and the app-open
// ads manager added before the activation. Threaded: the managed load operation is finalisable,
// and its finalizer runs on the runtime's thread.
#include <cctype>
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Tests/GameTestSupport.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

using namespace Game;
using namespace GameTests;

namespace
{
    // A scene load whose progress the test sets; it notes when activation was first allowed and
    // whether the ads object had its app-open manager by then.
    struct BootLoad : AsyncOperation
    {
        explicit BootLoad(LudexEngine::GameObject* ads) : AsyncOperation(kMemTest), adsObject(ads) {}
        bool IsDone() override { return false; }
        float GetProgress() override { return progress; }
        int32_t GetPriority() override { return 0; }
        void SetPriority(int32_t) override {}
        bool GetAllowSceneActivation() override { return allowed; }
        void SetAllowSceneActivation(bool allow) override
        {
            allowed = allow;
            if (!allow || allowedAt >= 0)
                return;
            allowedAt = GetTimeManager().GetCurTime();
            managerFirst = LudexEngine::Object::op_Implicit(adsObject->GetComponent<AppOpenAdManager>());
        }

        LudexEngine::GameObject* adsObject;
        float progress = 0;
        bool allowed = true;
        double allowedAt = -1;
        bool managerFirst = false;
    };

    class GameBootConcurrentTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UI.dll", "Game.dll"});
            m_Time = AddTimeManagerIfMissing();
            m_Calls = ReplaceDelayedCalls(m_SavedCalls);
            m_Resources = static_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(),
                TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_SavedResources = HasManagerInContext(kResourceManager)
                ? GetManagerFromContext(kResourceManager)
                : nullptr;
            SetManagerInContext(kResourceManager, m_Resources);
            BeginClock();
        }

        void TearDown() override
        {
            EndClock();
            DestroyObjects(m_Objects);
            // Scripts made at run time for classes that scripts added go with the manager.
            const dynamic_array<int32_t> scripts(m_Manager->GetScripts());
            for (int32_t id : scripts)
                if (Object* script = Object::FindInstanceIDInMemory(id, false))
                    DestroyObjectHighLevel(script);
            SetManagerInContext(kResourceManager, m_SavedResources);
            Object::DestroyObject(m_Resources);
            SetManagerInContext(kDelayedCallManager, m_SavedCalls);
            Object::DestroyObject(m_Calls);
            RemoveTimeManager(m_Time);
            Object::DestroyObject(m_Manager);
            AppBootstrap::Instance = nullptr;
            AdsManager::Instance = nullptr;
            LoadingScreen::Instance = nullptr;
            GameScriptTest::TearDown();
        }

        GameObject* NewObject(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            return &go;
        }
        static LudexEngine::GameObject* Managed(GameObject* go)
        {
            return reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(go));
        }
        template<typename T>
        T* AddScript(GameObject* go, const char* assembly, const char* space, const char* name)
        {
            MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass(assembly, space, name));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(*go, TypeOf<::MonoBehaviour>()));
            behaviour->SetScript(script);
            return reinterpret_cast<T*>(behaviour->GetInstance());
        }

        // The bootstrap prefab in the resources under its path, as the content builder stores it.
        GameObject* AddBootstrapPrefab()
        {
            GameObject* prefab = NewObject("BootstrapPrefab");
            AddScript<AppBootstrap>(prefab, "Game.dll", "Game", "AppBootstrap");
            AppBootstrap::Instance = nullptr;
            std::string key = GameLiterals::Resources::kBootstrapPrefab;
            for (char& c : key)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            m_Resources->m_Container.insert({core::string(key.c_str()), PPtr<Object>(prefab)});
            return prefab;
        }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        DelayedCallManager* m_Calls = nullptr;
        Object* m_SavedCalls = nullptr;
        ResourceManager* m_Resources = nullptr;
        Object* m_SavedResources = nullptr;
        std::vector<int32_t> m_Objects;
    };
}

// Without a bootstrap the loading view copies the prefab from the resources under its fixed name;
// with one it leaves it alone.
TEST_F(GameBootConcurrentTest, TheLoadingViewMakesTheBootstrapFromTheResources)
{
    GameObject* prefab = AddBootstrapPrefab();
    LudexEngine::Time::set_timeScale(0.5f);
    GameObject* view = NewObject("Loading");
    LoadingScreen* screen = AddScript<LoadingScreen>(view, "Game.dll", "Game", "LoadingScreen");
    EXPECT_EQ(screen, LoadingScreen::Instance.Get());
    EXPECT_EQ(1.0f, LudexEngine::Time::get_timeScale());
    ASSERT_TRUE(AppBootstrap::Instance);
    Ref<LudexEngine::GameObject> copy = AppBootstrap::Instance->get_gameObject();
    m_Objects.push_back(copy->GetInstanceID());
    EXPECT_NE(Managed(prefab), copy.Get());
    EXPECT_EQ(GameLiterals::Menus::kBootstrapCopyName, Utf8(copy->get_name()));

    Ref<AppBootstrap> first = AppBootstrap::Instance;
    AddScript<LoadingScreen>(NewObject("Loading2"), "Game.dll", "Game", "LoadingScreen");
    EXPECT_EQ(first.Get(), AppBootstrap::Instance.Get());
    screen->OnDestroy();
    EXPECT_NE(nullptr, LoadingScreen::Instance.Get()) << "another view's instance stays";
}

// A load ready after 1 s still activates only after the minimum of 5 s (checked every half second,
// then the end of the frame and 0.1 s), with the dots moving every half second and the app-open ads
// manager on the ads object first. A second allowance changes nothing.
TEST_F(GameBootConcurrentTest, TheMenuActivatesNoSoonerThanTheMinimumAfterTheAppOpenManager)
{
    GameObject* adsObject = NewObject("Ads");
    AdsManager::Instance = AddScript<AdsManager>(adsObject, "Game.dll", "Game", "AdsManager");
    GameObject* bootstrap = NewObject("Bootstrap");
    bootstrap->SetActive(false);  // kept from starting the real load
    AppBootstrap::Instance = AddScript<AppBootstrap>(bootstrap, "Game.dll", "Game", "AppBootstrap");
    GameObject* view = NewObject("Loading");
    view->SetActive(false);
    LoadingScreen* screen = AddScript<LoadingScreen>(view, "Game.dll", "Game", "LoadingScreen");
    GameObject* label = NewObject("Dots");
    label->SetActive(false);
    screen->dotsLabel = AddScript<LudexEngine::UI::Text>(label, "LudexEngine.UI.dll", "LudexEngine.UI", "Text");
    view->SetActive(true);

    BootLoad* load = LUDEX_NEW(BootLoad, kMemTest)(Managed(adsObject));
    ScriptingObjectPtr managed = ScriptingApi::NewObject(GetCoreScriptingClasses().asyncOperation);
    ScriptingObjectSetNativePtr(managed, load);
    TimeManager& time = GetTimeManager();
    time.ResetTime(true);
    time.Update();
    screen->startTime = LudexEngine::Time::get_time();
    const double start = time.GetCurTime();
    screen->loadOperation = reinterpret_cast<LudexEngine::AsyncOperation*>(managed);
    screen->StartCoroutine(screen->ActivateWhenReady());
    EXPECT_FALSE(load->allowed);

    std::vector<std::string> dots{Utf8(screen->dotsLabel->GetText())};
    std::vector<double> dotTimes{0};
    for (int frame = 0; frame < 400 && load->allowedAt < 0; ++frame)
    {
        AdvanceClock(20000000);
        time.Update();
        if (time.GetCurTime() - start >= 1.0)
            load->progress = 0.9f;
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        m_Calls->Update(DelayedCallManager::kEndOfFrame);
        const std::string shown = Utf8(screen->dotsLabel->GetText());
        if (shown != dots.back())
        {
            dots.push_back(shown);
            dotTimes.push_back(time.GetCurTime() - start);
        }
    }
    const double activatedAfter = load->allowedAt - start;
    EXPECT_GE(activatedAfter, 5.0);
    EXPECT_LE(activatedAfter, 5.7);
    EXPECT_TRUE(load->managerFirst);
    EXPECT_TRUE(load->allowed);
    ASSERT_GE(dots.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(std::string(i % 3 + 1, '.'), dots[i]) << i;
    for (size_t i = 1; i + 2 < dots.size(); ++i)
        EXPECT_NEAR(0.5, dotTimes[i] - dotTimes[i - 1], 0.03) << i;

    // One app-open manager only, also after another allowance.
    screen->AllowActivation();
    int managers = 0;
    for (int i = 0; i < adsObject->GetComponentCount(); ++i)
        if (auto* behaviour = dynamic_ludex_cast<::MonoBehaviour>(adsObject->GetComponentAtIndex(i)))
            managers += behaviour->GetScript() != nullptr &&
                std::string(behaviour->GetScript()->GetScriptClassName().c_str()) == "AppOpenAdManager";
    EXPECT_EQ(1, managers);
    EXPECT_EQ(activatedAfter, load->allowedAt - start);

    ScriptingObjectSetNativePtr(managed, nullptr);
    load->Release();
    // The finished routine's handle lets its native coroutine go when it is finalized.
    ostrel_api_gc_collect(0);
    ostrel_api_gc_wait_for_pending_finalizers();
}
