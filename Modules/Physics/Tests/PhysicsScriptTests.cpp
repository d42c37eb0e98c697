// A script drives a character controller through the module's scripting API and receives its hits
// as managed "ControllerColliderHit" objects.
#include <algorithm>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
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
    class PhysicsScriptTest : public PhysicsMeshTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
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
        void TearDown() override
        {
            PhysicsMeshTest::TearDown();
            if (m_Script)
                Object::DestroyObject(m_Script);
            Object::DestroyObject(m_Mono);
        }
        MonoManager* m_Mono = nullptr;
        MonoScript* m_Script = nullptr;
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
    m_Script = CreateMonoScriptForClass(Scripting::FindClass("PhysicsScriptTests.dll", "PhysicsScripts", "Walker"));
    ASSERT_NE(nullptr, m_Script);
    MonoBehaviour& behaviour = Add<MonoBehaviour>(player);
    behaviour.SetScript(m_Script);
    Wake(player);
    ASSERT_NE(nullptr, behaviour.GetInstance());

    static_cast<PhysicsScripts::Walker*>(ToOstrel(behaviour.GetInstance()))->Walk(80);
    EXPECT_TRUE(PhysicsScripts::Log().flags & CharacterController::kCollidedBelow);
    EXPECT_TRUE(PhysicsScripts::Log().flags & CharacterController::kCollidedSides);
    const std::vector<LudexEngine::Object*> expected = {
        static_cast<LudexEngine::Object*>(ToOstrel(Scripting::GetManagedWrapper(&floorCollider))),
        static_cast<LudexEngine::Object*>(ToOstrel(Scripting::GetManagedWrapper(&box)))};
    ASSERT_GE(PhysicsScripts::Log().colliders.size(), 2u);
    EXPECT_EQ(expected[0], PhysicsScripts::Log().colliders.front());
    EXPECT_NE(std::find(PhysicsScripts::Log().colliders.begin(), PhysicsScripts::Log().colliders.end(), expected[1]),
        PhysicsScripts::Log().colliders.end());
}
