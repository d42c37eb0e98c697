#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    using ObjectModelTests::NewTestObject;

    std::vector<std::string> g_OnLoadCalls;
    void RecordOnLoadCall(const char* assembly, const char* namespaze, const char* className, const char* methodName)
    {
        std::string call = assembly;
        call += "|";
        call += namespaze;
        call += "|";
        call += className;
        call += ".";
        call += methodName;
        g_OnLoadCalls.push_back(call);
    }

    typedef RuntimeInitializeOnLoadManager OnLoadManager;

    // Two assemblies, two namespaces, three classes and five methods; method i is "M<i>".
    void FillOnLoadTables(OnLoadManager& m)
    {
        m.m_AssemblyNames = {"LudexEngine.CoreModule.dll", "Game.dll"};
        m.m_NamespaceNames = {"", "Stunts"};
        const struct
        {
            int32_t assembly, space;
            const char* name;
        } classes[] = {{0, 1, "EngineBoot"}, {1, 1, "Launcher"}, {1, 0, "Global"}};
        for (const auto& c : classes)
        {
            OnLoadManager::ClassInfo info;
            info.m_AssemblyNameIndex = c.assembly;
            info.m_NamespaceIndex = c.space;
            info.m_ClassName = c.name;
            m.m_ClassInfos.push_back(info);
        }
        const int32_t methodClasses[] = {0, 0, 1, 2, 1};
        for (int i = 0; i < 5; ++i)
        {
            OnLoadManager::ClassMethodInfo info;
            info.m_ClassIndex = methodClasses[i];
            info.m_MethodName = ("M" + std::to_string(i)).c_str();
            info.m_OrderNumber = i;
            m.m_ClassMethodInfos.push_back(info);
        }
    }

    class OnLoadTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            g_OnLoadCalls.clear();
            m_PreviousCaller = OnLoadManager::SetMethodCaller(&RecordOnLoadCall);
            m_Manager = NewTestObject<OnLoadManager>();
            FillOnLoadTables(*m_Manager);
        }
        void TearDown() override
        {
            OnLoadManager::SetMethodCaller(m_PreviousCaller);
            Object::DestroyObject(m_Manager);
        }
        OnLoadManager* m_Manager = nullptr;
        OnLoadManager::MethodCaller m_PreviousCaller = nullptr;
    };

    TEST_F(OnLoadTest, EachMomentRunsItsEngineListThenItsScriptList)
    {
        for (int32_t type = 0; type < kRuntimeInitializeLoadTypeCount; ++type)
        {
            *m_Manager->GetOrder(type, false) = {4, type % 5};
            *m_Manager->GetOrder(type, true) = {1, 0};
        }
        for (int32_t type : {int32_t(kSubsystemRegistration), int32_t(kAfterSceneLoad), 5, -1})
            OnLoadManager::ExecuteInitializeOnLoad(m_Manager, type);
        EXPECT_EQ(
            (std::vector<std::string>{"LudexEngine.CoreModule.dll|Stunts|EngineBoot.M1",
                "LudexEngine.CoreModule.dll|Stunts|EngineBoot.M0", "Game.dll|Stunts|Launcher.M4",
                "Game.dll|Stunts|Launcher.M4", "LudexEngine.CoreModule.dll|Stunts|EngineBoot.M1",
                "LudexEngine.CoreModule.dll|Stunts|EngineBoot.M0", "Game.dll|Stunts|Launcher.M4",
                "LudexEngine.CoreModule.dll|Stunts|EngineBoot.M0"}),
            g_OnLoadCalls);
        OnLoadManager::ExecuteInitializeOnLoad(nullptr, kAfterSceneLoad);
        EXPECT_EQ(8u, g_OnLoadCalls.size());
    }

    TEST_F(OnLoadTest, EntriesLeadingOutsideTheStoredTablesAreSkippedWithAWarning)
    {
        // Method 5 and -1 do not exist; a method of class 7; a class of assembly 2 and of namespace -4.
        OnLoadManager::ClassMethodInfo lost;
        lost.m_ClassIndex = 7;
        lost.m_MethodName = "Lost";
        m_Manager->m_ClassMethodInfos.push_back(lost);  // method 5
        OnLoadManager::ClassInfo badAssembly;
        badAssembly.m_AssemblyNameIndex = 2;
        badAssembly.m_ClassName = "Far";
        OnLoadManager::ClassInfo badNamespace;
        badNamespace.m_NamespaceIndex = -4;
        badNamespace.m_ClassName = "Near";
        m_Manager->m_ClassInfos.push_back(badAssembly);   // class 3
        m_Manager->m_ClassInfos.push_back(badNamespace);  // class 4
        OnLoadManager::ClassMethodInfo far;
        far.m_ClassIndex = 3;
        m_Manager->m_ClassMethodInfos.push_back(far);  // method 6
        OnLoadManager::ClassMethodInfo near;
        near.m_ClassIndex = 4;
        m_Manager->m_ClassMethodInfos.push_back(near);  // method 7

        m_Manager->m_AfterMethodExecutionOrders = {2, 8, -1, 5, 6, 7, 3, 2147483647};
        LogCapture log;
        OnLoadManager::ExecuteInitializeOnLoad(m_Manager, kAfterSceneLoad);
        EXPECT_EQ((std::vector<std::string>{"Game.dll|Stunts|Launcher.M2", "Game.dll||Global.M3"}), g_OnLoadCalls);
        EXPECT_EQ(6u, log.CountOfType(LogType_Warning));
    }

    TEST_F(OnLoadTest, StartUpMomentsRunInOrderOnTheirCallbackLists)
    {
        *m_Manager->GetOrder(kSubsystemRegistration, false) = {0};
        *m_Manager->GetOrder(kAfterAssembliesLoaded, false) = {1};
        *m_Manager->GetOrder(kBeforeSplashScreen, false) = {2};
        *m_Manager->GetOrder(kBeforeSceneLoad, false) = {3};
        *m_Manager->GetOrder(kAfterSceneLoad, false) = {4};
        ManagerContext& context = GetManagerContextRecord();
        Object* saved = context.managers[kRuntimeInitializeOnLoadManager];
        context.managers[kRuntimeInitializeOnLoadManager] = m_Manager;
        OnLoadManager::RegisterCallbacks();
        OnLoadManager::RegisterCallbacks();  // a second registration adds nothing

        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.didLoadGameManagerAssets.Invoke();
        callbacks.beforeFirstSceneLoad.Invoke();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (int32_t scriptLoadMode : {0, 1})
            callbacks.beforeSceneAwake.Invoke(1, queue, scriptLoadMode);
        callbacks.beforeSceneAwake.Invoke(1, queue, 2);
        OnLoadManager::ExecuteInitializeOnLoad(kAfterSceneLoad);
        context.managers[kRuntimeInitializeOnLoadManager] = saved;

        EXPECT_EQ(
            (std::vector<std::string>{"LudexEngine.CoreModule.dll|Stunts|EngineBoot.M0",
                "LudexEngine.CoreModule.dll|Stunts|EngineBoot.M1", "Game.dll|Stunts|Launcher.M2", "Game.dll||Global.M3",
                "Game.dll|Stunts|Launcher.M4"}),
            g_OnLoadCalls);

        // Without callbacks nothing runs; the class registration puts them back.
        g_OnLoadCalls.clear();
        OnLoadManager::UnregisterCallbacks();
        context.managers[kRuntimeInitializeOnLoadManager] = m_Manager;
        callbacks.didLoadGameManagerAssets.Invoke();
        context.managers[kRuntimeInitializeOnLoadManager] = saved;
        OnLoadManager::RegisterCallbacks();
        EXPECT_TRUE(g_OnLoadCalls.empty());
    }

    TEST_F(OnLoadTest, RecordRoundTripsThroughTheStreamedAndConvertingForms)
    {
        m_Manager->m_ClassInfos[1].m_IsLudexClass = true;
        m_Manager->m_ClassInfos[2].m_NumOfMethods = 3;
        m_Manager->m_BeforeSplashScreenMethodExecutionOrders = {4, 3};
        m_Manager->m_SubsystemRegistrationLudexMethodExecutionOrders = {0};
        SettingsTests::StoredObject stored;
        SettingsTests::Store(*m_Manager, stored);
        const std::vector<std::string> names = SettingsTests::NodeNames(stored.tree);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ("m_AssemblyNames", names[1]);
        // The last field is the last list: "vector", its "Array", "size" and "data".
        EXPECT_EQ("m_SubsystemRegistrationMethodExecutionOrders", names[names.size() - 4]);

        for (bool converting : {false, true})
        {
            OnLoadManager* copy = NewTestObject<OnLoadManager>();
            if (converting)
                SettingsTests::ReadConverting(*copy, stored.tree, stored.bytes);
            else
                SettingsTests::ReadStored(*copy, stored.bytes);
            EXPECT_EQ(stored.bytes, SettingsTests::WriteStored(*copy));
            EXPECT_TRUE(copy->m_ClassInfos[1].m_IsLudexClass);
            EXPECT_EQ("M4", std::string(copy->m_ClassMethodInfos[4].m_MethodName.c_str()));
            EXPECT_EQ((OnLoadManager::MethodOrder{4, 3}), copy->m_BeforeSplashScreenMethodExecutionOrders);
            Object::DestroyObject(copy);
        }
    }

    // What the read transfers fill lives in the engine's allocators under the manager label.
    TEST_F(OnLoadTest, ReadListsAndTablesLiveUnderTheManagerLabel)
    {
        m_Manager->m_AfterMethodExecutionOrders = {4, 3, 2};
        SettingsTests::StoredObject stored;
        SettingsTests::Store(*m_Manager, stored);
        OnLoadManager* copy = NewTestObject<OnLoadManager>();
        SettingsTests::ReadStored(*copy, stored.bytes);
        MemoryManager& memory = GetMemoryManager();
        const void* storage[] = {copy->m_AssemblyNames.data(), copy->m_NamespaceNames.data(), copy->m_ClassInfos.data(),
            copy->m_ClassMethodInfos.data(), copy->m_AfterMethodExecutionOrders.data()};
        for (const void* data : storage)
        {
            ASSERT_NE(nullptr, data);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 16);
            EXPECT_EQ(memory.GetAllocator(kMemManager), memory.FindAllocatorOfPointer(data));
        }
        Object::DestroyObject(copy);
    }
}
