// The navigation internal calls as compiled scripts reach them: resolved by name; an agent sent to
// a destination and asked for paths through the managed API; guards, null receivers and paths.
// Path objects have a finaliser, whose thread the runtime starts.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AIModule/AIModule.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Fuzz/NavMeshDataFuzzDriver.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "artifacts/iOS/codegenerator/AIScriptingClasses.h"

namespace
{
    // Names are matched as text, with the full parameter types and an & for those passed by
    // reference. After a change to a managed signature its entry here has to change as well, or
    // the lookup gives null.
    const char* const kNavigationCalls[] = {
        "LudexEngine.AI.NavMeshAgent::SetDestination_Injected(LudexEngine.Vector3&)",
        "LudexEngine.AI.NavMeshAgent::set_destination_Injected(LudexEngine.Vector3&)",
        "LudexEngine.AI.NavMeshAgent::get_remainingDistance()", "LudexEngine.AI.NavMeshAgent::Stop()",
        "LudexEngine.AI.NavMeshAgent::CalculatePathInternal_Injected(LudexEngine.Vector3&,LudexEngine.AI.NavMeshPath)",
        "LudexEngine.AI.NavMeshAgent::set_updateRotation(System.Boolean)",
        "LudexEngine.AI.NavMeshPath::InitializeNavMeshPath()",
        "LudexEngine.AI.NavMeshPath::DestroyNavMeshPath(System.IntPtr)",
        "LudexEngine.AI.NavMeshPath::ClearCornersInternal()", "LudexEngine.AI.NavMeshPath::get_status()"};

    using LudexEngine::Vector3;
    using ScriptAgent = LudexEngine::AI::NavMeshAgent;
    using ScriptPath = LudexEngine::AI::NavMeshPath;
    using ScriptPathStatus = LudexEngine::AI::NavMeshPathStatus;

    // Sets up what a script needs to reach navigation: a managed runtime with the AI module's
    // assembly, a time manager and the parsed mesh. Tests then act through the managed classes and
    // check the result on the native side. As in the agent tests, the mesh is loaded by the test
    // itself.
    class NavBindingsConcurrent : public testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.AIModule.dll");
            const std::vector<uint8_t> asset = nav_data_fuzz::FixtureAsset();
            ASSERT_TRUE(nav_data_fuzz::Parse(asset.data(), asset.size(), m_Data));
            m_Time = Physics2DTests::Produce<TimeManager>();
            m_Time->Reset();
            m_Time->ResetTime(true);
            m_Time->SetTimeActive(false);
            SetManagerInContext(kTimeManager, m_Time);
        }
        void TearDown() override
        {
            // Roots are kept as instance IDs, not pointers, because a test may destroy one itself.
            // The lookup then gives null and the root is skipped.
            for (int32_t id : m_Roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            if (m_Surface)
                GetNavMeshManager()->RemoveSurface(m_Surface);
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
            // The managed side goes last, after the objects whose wrappers scripts were using.
            Object::DestroyObject(m_Mono);
        }
        void Load() { m_Surface = GetNavMeshManager()->LoadData(m_Data, Vector3f::zero, Quaternionf::identity); }
        // Adds the native component and returns its managed wrapper. The wrapper can outlive the
        // component, which the test for null receivers relies on.
        ScriptAgent* NewAgent(const Vector3f& position)
        {
            GameObject& go = CreateGameObject("walker", "Transform", nullptr);
            m_Roots.push_back(go.GetInstanceID());
            go.QueryTransform()->SetLocalPosition(position);
            Object* agent = AddComponent(go, TypeOf<NavMeshAgent>());
            return static_cast<ScriptAgent*>(ToOstrel(Scripting::GetManagedWrapper(agent)));
        }
        // Runs the action and returns the class name of the managed exception it raised, without
        // the namespace, or "(none)". A C++ exception of another type passes through and fails the
        // test.
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                ScriptingObjectPtr object = FromOstrel(exception.Get());
                return ScriptingApi::ClassName(ScriptingApi::ObjectClass(object));
            }
            return "(none)";
        }
        // The native object behind a managed path. Finalize sets the pointer to null, so this is
        // for paths which have not been finalised.
        static NavMeshPath& Native(ScriptPath* path) { return *static_cast<NavMeshPath*>(path->m_Ptr.value); }

        MonoManager* m_Mono = nullptr;
        TimeManager* m_Time = nullptr;
        NavMeshData m_Data{kMemAI, kCreateObjectDefault};
        int32_t m_Surface = 0;
        std::vector<int32_t> m_Roots;
    };
}

TEST_F(NavBindingsConcurrent, EveryCallResolvesByName)
{
    // The name is added to the failure message, since a null pointer alone would not tell which
    // entry is missing.
    for (const char* name : kNavigationCalls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
}

TEST_F(NavBindingsConcurrent, AScriptSendsAnAgentAndCalculatesPaths)
{
    // Loaded before the agent is made, so the agent is placed on creation and the calls below pass
    // their guards.
    Load();
    ScriptAgent* agent = NewAgent(Vector3f(2, 0, 2));
    ASSERT_NE(nullptr, agent);
    ScriptPath* path = ostrel::New<ScriptPath>();
    EXPECT_EQ(ScriptPathStatus::PathInvalid, path->get_status());  // a new path
    ASSERT_TRUE(agent->CalculatePath(Vector3{5, 3, 25}, path));
    EXPECT_EQ(ScriptPathStatus::PathComplete, path->get_status());
    // More than one polygon: the path really crosses the mesh instead of ending where it began.
    EXPECT_GT(Native(path).polygons.size(), 1u);
    // A failed calculation leaves the path as the managed side cleared it.
    path->m_Corners = ostrel::Array<Vector3>::New(2);
    // The corner array was put there by hand as a leftover of an earlier result. The NaN target
    // makes the calculation fail, and the leftover still has to be gone, so the clearing must come
    // before the attempt and not depend on its success.
    EXPECT_FALSE(agent->CalculatePath(Vector3{std::numeric_limits<float>::quiet_NaN(), 0, 2}, path));
    EXPECT_EQ(ScriptPathStatus::PathInvalid, path->get_status());
    EXPECT_EQ(0u, Native(path).polygons.size());
    EXPECT_EQ(nullptr, static_cast<ostrel::Array<Vector3>*>(path->m_Corners));
    // A null path object raises a different exception from a path that has been finalised, which
    // is tested further down.
    EXPECT_EQ("NullReferenceException", Raised([&] { agent->CalculatePath(Vector3{1, 0, 1}, nullptr); }));

    // Switched off before the first step, as one frame with rotation on would already turn the
    // object and break the comparison below.
    agent->set_updateRotation(false);
    EXPECT_TRUE(agent->SetDestination(Vector3{5, 3, 25}));
    for (int i = 0; i < 800; ++i)
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();
    const Vector3f end = PPtr<GameObject>::FromInstanceID(m_Roots[0])->QueryTransform()->GetPosition();
    EXPECT_NEAR(25.0f, end.z, 0.3f);
    EXPECT_LT(agent->get_remainingDistance(), 0.3f);
    // Rotation updates were switched off: the object kept its heading.
    EXPECT_EQ(Quaternionf::identity, PPtr<GameObject>::FromInstanceID(m_Roots[0])->QueryTransform()->GetRotation());
    agent->Stop();
    // Called directly here instead of waiting for the finaliser thread. The first call releases
    // the native path and clears the pointer, which is how the second can tell that there is
    // nothing left to release.
    path->Finalize();
    EXPECT_EQ(nullptr, path->m_Ptr.value);
    path->Finalize();  // once only
}

TEST_F(NavBindingsConcurrent, StopIsMarkedObsoleteForIsStopped)
{
    // The iterator starts as null and carries the position between calls; the loop ends when no
    // method is left.
    OstrelMethod* stop = nullptr;
    void* iterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<ScriptAgent>(), &iterator))
        if (std::string(ostrel_api_method_name(method)) == "Stop")
            stop = method;
    ASSERT_NE(nullptr, stop);
    OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_method(stop);
    ASSERT_NE(nullptr, info);
    // The attribute array is a managed object of its own, so it can still be read after the info
    // it was built from has been freed.
    auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(ostrel_api_custom_attrs_array(info));
    ostrel_api_custom_attrs_free(info);
    ASSERT_NE(nullptr, all);
    // Checked before the first element is read and cast. The class check that follows makes the
    // cast to ObsoleteAttribute valid.
    ASSERT_EQ(1, all->Length());
    ASSERT_EQ(ostrel::ClassOf<System::ObsoleteAttribute>(), all->Data()[0]->klass);
    auto* notice = static_cast<System::ObsoleteAttribute*>(all->Data()[0].Get());
    EXPECT_EQ("Set isStopped to true instead.", ostrel::ToUTF8(notice->get_Message()));
    // Not an error, so scripts which still call Stop compile with a warning.
    EXPECT_FALSE(notice->get_IsError());
}

TEST_F(NavBindingsConcurrent, GuardsNullReceiversAndReleasedPaths)
{
    // No data: the agent is outside the crowd.
    ScriptAgent* agent = NewAgent(Vector3f(2, 0, 2));
    LogCapture log;
    // The property setter goes through the same native operation as the method, so the message
    // names "SetDestination" in both cases.
    agent->set_destination(Vector3{5, 0, 5});
    EXPECT_TRUE(
        log.Contains("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
    EXPECT_FALSE(agent->SetDestination(Vector3{5, 0, 5}));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), agent->get_remainingDistance());
    ScriptPath* path = ostrel::New<ScriptPath>();
    EXPECT_FALSE(agent->CalculatePath(Vector3{5, 0, 5}, path));
    EXPECT_EQ(ScriptPathStatus::PathInvalid, path->get_status());
    LudexEngine::AI::NavMesh::Internal_CallOnNavMeshPreUpdate();  // no callback: nothing

    ScriptAgent* gone = NewAgent(Vector3f(2, 0, 2));
    // Destroys the native component while the script still holds its wrapper. Calls through it
    // must raise a managed exception and not reach freed memory.
    DestroyObjectHighLevel(PPtr<GameObject>::FromInstanceID(m_Roots.back()));
    EXPECT_EQ("NullReferenceException", Raised([&] { gone->Stop(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { gone->SetDestination(Vector3{1, 0, 1}); }));
    path->Finalize();
    // Once finalised, the path object still exists but its native pointer is null. Both a call on
    // the path and passing it as an argument have to notice that.
    EXPECT_EQ("ArgumentNullException", Raised([&] { path->get_status(); }));
    EXPECT_EQ("ArgumentNullException", Raised([&] { agent->CalculatePath(Vector3{1, 0, 1}, path); }));
}

// The pre-update callback comes from the module's record: a callback missing from the assembly is
// reported when the record is built, once, and the update goes on without it.
TEST_F(NavBindingsConcurrent, TheManagedPreUpdateComesFromTheModuleRecord)
{
    // Looked up before the renaming, because the search goes by name and would not find it
    // afterwards.
    ScriptingMethodPtr method = Scripting::FindMethod("LudexEngine.AIModule.dll", "LudexEngine.AI", "NavMesh",
        "Internal_CallOnNavMeshPreUpdate");
    ASSERT_NE(nullptr, method);
    ostrel::Method* renamed = ToOstrel(method);
    const char* const name = renamed->name;
    // Makes the callback look as if it were missing by changing the runtime's own method record.
    // That record is shared with whatever runs later, so the name has to be put back below.
    renamed->name = "Renamed";
    // Drops the cached record; without this the next update would use the method found earlier and
    // the new name would go unnoticed.
    CleanupAIScriptingClasses();
    {
        LogCapture log;
        // Two updates but one message expected: the failed lookup is remembered in the record
        // instead of being repeated each frame.
        for (int i = 0; i < 2; ++i)
            GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();
        // An EXPECT, not an ASSERT, so that a failure here still goes on to restore the name.
        EXPECT_EQ(
            (std::vector<std::string>{
                "Unable to find method Internal_CallOnNavMeshPreUpdate in "
                "[LudexEngine.AIModule.dll]LudexEngine.AI.NavMesh"}),
            log.Messages());
    }
    // Restoring the name is not enough: the cached record still holds the failed lookup and has to
    // be dropped again.
    renamed->name = name;
    CleanupAIScriptingClasses();
    LogCapture log;
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();
    // The rebuilt record holds the very method found at the start, and the update has logged
    // nothing.
    EXPECT_EQ(method, GetAIScriptingClasses().navMesh_Internal_CallOnNavMeshPreUpdate);
    EXPECT_EQ(0u, log.Count());
}
