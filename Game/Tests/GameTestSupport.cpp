/*
 * Starts the object model and the managed runtime once per process, then gives each test its own
 * temporary data folder, preferences read from it and a zeroed wallet. The platform object, the
 * tick source and the manager context are shared by the whole process, so a test that replaces one
 * of them has to put it back itself; TearDown undoes just the preferences and the folder. The
 * scene helpers build native objects, hand out their managed instances and record instance IDs in
 * m_Objects, the form DestroyObjects takes.
 */
#include "Game/Tests/GameTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "Game/Scripts/Persistence.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/ScriptAssemblies.h"

namespace GameTests
{
    namespace
    {
        // Read by the engine's clock from any thread while the test steps it.
        std::atomic<uint64_t> s_ClockTicks{0};
        uint64_t ClockTicks()
        {
            return s_ClockTicks.load();
        }

        class TestPlatform : public ApplicationPlatform
        {
        public:
            int GetSystemLanguage() override { return language; }
            int language = 10;  // English
        };

        // The engine keeps the address handed to SetApplicationPlatform, so the object is a
        // function static that lives until the process exits.
        TestPlatform& Platform()
        {
            static TestPlatform platform;
            return platform;
        }
    }

    void GameScriptTest::SetUpTestSuite()
    {
        // googletest calls this once for each suite, but the start-up below is for the whole
        // process, so later suites return early. The flag is set before the work, so a failed
        // start is not tried again.
        static bool started = false;
        if (started)
            return;
        started = true;
        RunAllInitializers();
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        InitializeManagerContext();
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
        ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
        const char* argv[] = {""};
        ASSERT_TRUE(ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, argv));
        SetApplicationPlatform(&Platform());
    }

    void GameScriptTest::SetUp()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ludex-game-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        // The folder has to be set before the reload, or the preferences would be read from the
        // previous location.
        SetUserDataFolder(m_Folder.c_str());
        ReloadPreferences();
        SetSystemLanguage(10);
        // The wallet as the home screen leaves it over the empty store.
        Game::CoinWallet::Coins = 0;
        // Both fields are static and would otherwise carry the last test's coins into this one.
        Game::CoinWallet::Loaded = true;
    }

    void GameScriptTest::TearDown()
    {
        plat::UserDefaults::Standard().Reset();
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing, so leftovers in
        // the folder do not fail the test.
        std::filesystem::remove_all(m_Folder, ignored);
    }

    void GameScriptTest::SetSystemLanguage(int language)
    {
        Platform().language = language;
    }

    void GameScriptTest::ReloadPreferences()
    {
        plat::UserDefaults::Standard().Reset();
        ReloadPlayerPrefsStorage();
    }

    std::string GameScriptTest::PreferencesFile()
    {
        return plat::UserDefaults::Standard().GetStorageFile();
    }

    MonoManager* GameScriptTest::LoadAssemblies(std::initializer_list<const char*> assemblies)
    {
        return testing_support::LoadAssembliesSearchedFromFirst(assemblies);
    }

    TimeManager* GameScriptTest::AddTimeManagerIfMissing()
    {
        // Null tells the caller that the registered manager is not theirs; passing it on to
        // RemoveTimeManager then leaves that manager in place.
        if (GetTimeSource().IsRegistered())
            return nullptr;
        auto* time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The manager is reset and awakened before the context exposes it.
        time->Reset();
        time->AwakeFromLoad(0);
        SetManagerInContext(kTimeManager, time);
        return time;
    }

    void GameScriptTest::RemoveTimeManager(TimeManager* time)
    {
        if (time == nullptr)
            return;
        // Cleared first, so the context never points at a destroyed manager.
        SetManagerInContext(kTimeManager, nullptr);
        Object::DestroyObject(time);
    }

    DelayedCallManager* GameScriptTest::ReplaceDelayedCalls(Object*& saved)
    {
        // The old manager is only taken out, not destroyed. The caller holds both and must put
        // `saved` back, which is null when there was none.
        saved = HasManagerInContext(kDelayedCallManager) ? GetManagerFromContext(kDelayedCallManager) : nullptr;
        auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
            TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kDelayedCallManager, calls);
        return calls;
    }

    void GameScriptTest::BeginClock()
    {
        // Seeded from the current reading before the switch, so the engine's time goes on from
        // there and does not jump back to zero.
        s_ClockTicks = GetHighPrecisionTicks();
        SetTickSource(&ClockTicks);
    }

    void GameScriptTest::AdvanceClock(uint64_t nanoseconds)
    {
        // Nanoseconds are added to the ticks unscaled, so one tick counts as one nanosecond:
        // 1500000000 moves the clock by 1.5 seconds.
        s_ClockTicks += nanoseconds;
    }

    void GameScriptTest::EndClock()
    {
        SetTickSource(nullptr);
    }

    void GameScriptTest::DestroyObjects(std::vector<int32_t>& instanceIDs)
    {
        // With a parent listed before its child, the child goes first. Looking up by ID skips
        // objects that are already gone, where a stored pointer would dangle.
        for (auto it = instanceIDs.rbegin(); it != instanceIDs.rend(); ++it)
            if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                DestroyObjectHighLevel(object);
        instanceIDs.clear();
    }

    std::string GameScriptTest::Describe(System::Object* exception)
    {
        // The cast is unchecked: the object must be a System::Exception or derived from it.
        auto* ex = static_cast<System::Exception*>(exception);
        return std::string(ex->klass->name) + ": " + Game::Text::Utf8(ex->_message.Get());
    }
}

namespace GameTests
{
    GameObject* GameSceneTest::NewObject(const char* name, GameObject* parent)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        if (parent != nullptr)
            go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        return &go;
    }

    LudexEngine::GameObject* GameSceneTest::Managed(GameObject* go)
    {
        return reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(go));
    }

    System::Object* GameSceneTest::AddScriptInstance(GameObject* go, const char* assembly, const char* space,
        const char* name)
    {
        MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass(assembly, space, name));
        // The script is an object of its own, so it is listed beside the game object; the
        // component is not, as it belongs to its game object.
        m_Objects.push_back(script->GetInstanceID());
        auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(*go, TypeOf<::MonoBehaviour>()));
        // The script gives the component its class, so it must be set before the instance is asked
        // for.
        behaviour->SetScript(script);
        return reinterpret_cast<System::Object*>(behaviour->GetInstance());
    }

    LudexEngine::UI::Text* GameSceneTest::NewText(const char* name)
    {
        GameObject* go = NewObject(name);
        // Must come before the component is added, since NewObject returns an active object.
        go->SetActive(false);
        return AddUi<LudexEngine::UI::Text>(go, "Text");
    }

    LudexEngine::UI::Button* GameSceneTest::NewButton(const char* name)
    {
        return AddUi<LudexEngine::UI::Button>(NewObject(name), "Button");
    }

    LudexEngine::AnimationModule::Animator* GameSceneTest::NewAnimator(GameObject* go)
    {
        return reinterpret_cast<LudexEngine::AnimationModule::Animator*>(
            Scripting::GetManagedWrapper(AddComponentByName(*go, "Animator")));
    }
}
