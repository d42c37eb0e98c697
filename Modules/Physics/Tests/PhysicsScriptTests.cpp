// A script drives a character controller through the module's scripting API and receives its hits
// as managed "ControllerColliderHit" objects.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsSceneFileFixture.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

namespace PhysicsScripts
{
    // The colliders the script's hits named, in order, and the flags of its moves.
    struct WalkLog
    {
        std::vector<LudexEngine::Object*> colliders;
        int32_t flags = 0;
    };
    WalkLog& Log()
    {
        static WalkLog log;
        return log;
    }

    struct Walker : LudexEngine::MonoBehaviour
    {
        void Walk(int32_t moves)
        {
            LudexEngine::PhysicsModule::CharacterController* controller =
                GetComponent<LudexEngine::PhysicsModule::CharacterController>();
            for (int32_t i = 0; i < moves; ++i)
                Log().flags |= int32_t(controller->Move(LudexEngine::Vector3{0.05f, -0.05f, 0}));
        }
        void OnControllerColliderHit(LudexEngine::PhysicsModule::ControllerColliderHit* hit)
        {
            LudexEngine::Object* collider = hit->get_collider();
            std::vector<LudexEngine::Object*>& seen = Log().colliders;
            if (seen.empty() || seen.back() != collider)
                seen.push_back(collider);
        }
    };
}

OSTREL_NAMESPACE(PhysicsScripts, "PhysicsScriptTests.dll")

OSTREL_CLASS(PhysicsScripts::Walker, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Walk, OnControllerColliderHit)
}

using namespace PhysicsTests;

namespace
{
    // The managed assemblies the walker script needs, loaded for one test, and its script.
    class WalkerScriptRuntime
    {
    public:
        void Start()
        {
            m_Mono = Produce<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.PhysicsModule.dll",
                     "PhysicsScriptTests.dll"})
                names.push_back(core::string(name));
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (int32_t type : {0, 2, 2, 0})
                types.push_back(type);
            m_Mono->SetAssemblyList(names, types);
            m_Mono->AwakeFromLoad(0);
            PhysicsScripts::Log() = PhysicsScripts::WalkLog();
        }
        void Stop()
        {
            if (m_Script)
                Object::DestroyObject(m_Script);
            m_Script = nullptr;
            Object::DestroyObject(m_Mono);
        }
        MonoScript* Script()
        {
            if (!m_Script)
                m_Script = CreateMonoScriptForClass(
                    Scripting::FindClass("PhysicsScriptTests.dll", "PhysicsScripts", "Walker"));
            return m_Script;
        }
        // Adds a behaviour running the walker to the object, still asleep.
        MonoBehaviour* AddWalker(GameObject& go)
        {
            MonoScript* script = Script();
            if (!script)
                return nullptr;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            if (behaviour)
                behaviour->SetScript(script);
            return behaviour;
        }
        // Walks the behaviour's controller by the moves; false when the behaviour has no instance.
        static bool Walk(MonoBehaviour& behaviour, int32_t moves)
        {
            if (behaviour.GetInstance() == nullptr)
                return false;
            static_cast<PhysicsScripts::Walker*>(ToOstrel(behaviour.GetInstance()))->Walk(moves);
            return true;
        }

    private:
        MonoManager* m_Mono = nullptr;
        MonoScript* m_Script = nullptr;
    };

    // The managed wrappers of the colliders, in order.
    std::vector<LudexEngine::Object*> Wrappers(std::initializer_list<Object*> colliders)
    {
        std::vector<LudexEngine::Object*> wrappers;
        for (Object* collider : colliders)
            wrappers.push_back(static_cast<LudexEngine::Object*>(ToOstrel(Scripting::GetManagedWrapper(collider))));
        return wrappers;
    }

    // Whether the script heard the floor first and the box later.
    void ExpectFloorThenBox(const std::vector<LudexEngine::Object*>& expected)
    {
        const std::vector<LudexEngine::Object*>& heard = PhysicsScripts::Log().colliders;
        EXPECT_TRUE(PhysicsScripts::Log().flags & CharacterController::kCollidedBelow);
        EXPECT_TRUE(PhysicsScripts::Log().flags & CharacterController::kCollidedSides);
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(expected[0], heard.front());
        EXPECT_NE(std::find(heard.begin(), heard.end(), expected[1]), heard.end());
    }

    class PhysicsScriptTest : public PhysicsMeshTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            m_Runtime.Start();
        }
        void TearDown() override
        {
            PhysicsMeshTest::TearDown();
            m_Runtime.Stop();
        }
        WalkerScriptRuntime m_Runtime;
    };

    class PhysicsSceneScriptTest : public PhysicsSceneFileTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsSceneFileTest::SetUp();
            m_Runtime.Start();
        }
        void TearDown() override
        {
            PhysicsSceneFileTest::TearDown();
            m_Runtime.Stop();
        }
        WalkerScriptRuntime m_Runtime;
    };
}

TEST_F(PhysicsScriptTest, AScriptWalksTheControllerOverTheMeshFloorIntoTheBoxAndHearsBoth)
{
    GameObject& floor = NewObject("floor");
    MeshCollider& floorCollider = Add<MeshCollider>(floor);
    floorCollider.SetSharedMesh(&FloorMesh(20.0f));
    Wake(floor);
    GameObject& wall = NewObject("box", nullptr, Vector3f(3, 1, 0));
    BoxCollider& box = AddBox(wall, Vector3f(1, 2, 4));
    Wake(wall);
    GameObject& player = NewObject("player", nullptr, Vector3f(0, 1.05f, 0));
    Add<CharacterController>(player);
    MonoBehaviour* behaviour = m_Runtime.AddWalker(player);
    ASSERT_NE(nullptr, behaviour);
    Wake(player);
    ASSERT_TRUE(WalkerScriptRuntime::Walk(*behaviour, 80));
    ExpectFloorThenBox(Wrappers({&floorCollider, &box}));
}

TEST_F(PhysicsSceneScriptTest, AScriptWalksTheControllerOfAWrittenSceneOverItsMeshFloorIntoItsBox)
{
    MonoBehaviour* behaviour = nullptr;
    const LoadedPhysicsScene scene = WriteAndLoadScene([&](GameObject& player) {
        behaviour = m_Runtime.AddWalker(player);
    });
    ASSERT_NE(nullptr, scene.floor);
    ASSERT_NE(nullptr, scene.box);
    ASSERT_NE(nullptr, behaviour);
    ASSERT_NE(nullptr, scene.floor->QueryComponent<MeshCollider>());
    ASSERT_NE(nullptr, scene.box->QueryComponent<BoxCollider>());

    ASSERT_TRUE(WalkerScriptRuntime::Walk(*behaviour, 100));
    ExpectFloorThenBox(
        Wrappers({scene.floor->QueryComponent<MeshCollider>(), scene.box->QueryComponent<BoxCollider>()}));
    EXPECT_NEAR(4.0f - 0.5f - 0.4f, scene.player->QueryTransform()->GetPosition().x, 0.1f);
}
