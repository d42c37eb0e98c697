// The particle system's internal calls as compiled scripts reach them: resolved by name, called
// with managed wrappers; a null or destroyed receiver raises a NullReferenceException.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.ParticleSystemModule/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

namespace
{
    // The order matters: ScriptsEmitCountsParamsAndRecords takes entries 6 and 7 by index and
    // casts them to function types, so a name inserted ahead of them would be called through the
    // wrong signature. Add new names at the end. A name carries its parameter types, with a slash
    // before a nested type and an ampersand for a by-reference argument.
    const char* const kParticleCalls[] = {"LudexEngine.ParticleSystem::Play(System.Boolean)",
        "LudexEngine.ParticleSystem::Stop(System.Boolean,LudexEngine.ParticleSystemStopBehavior)",
        "LudexEngine.ParticleSystem::Clear(System.Boolean)", "LudexEngine.ParticleSystem::get_isPlaying()",
        "LudexEngine.ParticleSystem::get_isStopped()", "LudexEngine.ParticleSystem::Emit_Internal(System.Int32)",
        "LudexEngine.ParticleSystem::Emit_Injected(LudexEngine.ParticleSystem/EmitParams&,System.Int32)",
        "LudexEngine.ParticleSystem::EmitOld_Internal(LudexEngine.ParticleSystem/Particle&)",
        "LudexEngine.ParticleSystemRenderer::GetMeshes(LudexEngine.Mesh[])"};

    class ParticleSystemBindingsTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

        void SetUp() override { m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.ParticleSystemModule.dll"); }

        void TearDown() override
        {
            // Roots are held as instance IDs, not pointers, so an object that a test has already
            // destroyed resolves to null and is skipped. They go before the manager that SetUp
            // made.
            for (int32_t id : m_Roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            Object::DestroyObject(m_Mono);
        }

        // Only a parentless object is entered in m_Roots, because a child is destroyed together
        // with its parent.
        ParticleSystem& NewSystem(const char* name, GameObject* parent = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            if (parent)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            else
                m_Roots.push_back(go.GetInstanceID());
            ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            // A new system plays on awake. Stopping and clearing it here gives the tests a stopped
            // system with no particles, so their counts start from 0.
            system.Stop(0);
            return system;
        }

        // The cast is unchecked, so the object passed in must be a ParticleSystem. The result can
        // be null when there is no wrapper, which is why the tests assert on it before calling
        // through it.
        static LudexEngine::ParticleSystem* Managed(Object* object)
        {
            return static_cast<LudexEngine::ParticleSystem*>(ToOstrel(Scripting::GetManagedWrapper(object)));
        }

        // Turns the outcome of a call into text: the class name of the managed exception, or
        // "(none)" when the action returns normally. A failed expectation then prints what was
        // raised instead. C++ exceptions of other types pass through.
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

        MonoManager* m_Mono = nullptr;
        std::vector<int32_t> m_Roots;
    };
}

TEST_F(ParticleSystemBindingsTest, EveryCallResolvesByName)
{
    for (const char* name : kParticleCalls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
}

TEST_F(ParticleSystemBindingsTest, ScriptsPlayStopAndClearWithChildren)
{
    ParticleSystem& parent = NewSystem("parent");
    ParticleSystem& child = NewSystem("child", &parent.GetGameObject());
    LudexEngine::ParticleSystem* managed = Managed(&parent);
    ASSERT_NE(nullptr, managed);

    // Passing false starts the parent alone, so the child stays as NewSystem left it. The call
    // without an argument further down reaches the child as well.
    managed->Play(false);
    EXPECT_TRUE(managed->get_isPlaying());
    EXPECT_TRUE(child.IsStopped());
    managed->Play();
    EXPECT_TRUE(child.IsPlaying());

    managed->Stop(true, LudexEngine::ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(managed->get_isStopped());
    EXPECT_TRUE(child.IsStopped());

    managed->Play();
    managed->Clear();
    EXPECT_EQ(0u, child.GetParticleCount());
    managed->Stop(true, LudexEngine::ParticleSystemStopBehavior::StopEmittingAndClear);
    // Finishes the update before TearDown destroys the two systems.
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleSystemBindingsTest, ScriptsEmitCountsParamsAndRecords)
{
    ParticleSystem& system = NewSystem("fx");
    LudexEngine::ParticleSystem* managed = Managed(&system);
    ASSERT_NE(nullptr, managed);
    managed->Emit(3);
    // A negative count is accepted and emits nothing, so the total stays at 3 + 0 = 3.
    managed->Emit(-2);
    EXPECT_EQ(3u, system.GetParticleCount());

    // These signatures must agree with names 6 and 7: the receiver comes first and a by-reference
    // argument arrives as a pointer. The native structs are passed straight through, so their
    // layout has to match what the calls expect.
    typedef void (*EmitInjected)(ScriptingObjectPtr, const EmitParams*, int32_t);
    typedef void (*EmitOld)(ScriptingObjectPtr, Particle*);
    // The resolver returns a pointer to const, and reinterpret_cast may not drop const, hence the
    // const_cast inside it.
    const auto withParams = reinterpret_cast<EmitInjected>(
        const_cast<void*>(ostrel_aot_resolve_icall(kParticleCalls[6])));
    const auto record = reinterpret_cast<EmitOld>(const_cast<void*>(ostrel_aot_resolve_icall(kParticleCalls[7])));
    EmitParams params;
    // Clearing the whole struct leaves every "set" flag at 0, so the position is the one value
    // that these parameters override.
    std::memset(&params, 0, sizeof(params));
    params.particle.position[1] = 4.0f;
    params.positionSet = 1;
    withParams(FromOstrel(managed), &params, 2);
    ASSERT_EQ(5u, system.GetParticleCount());
    // The two new particles follow the three from Emit(3), at indices 3 and 4. This reads the y
    // component of the last one, which shows that the position reached the end of the batch.
    EXPECT_EQ(4.0f, system.GetParticles().position[1][4]);
    Particle one = {};
    // The record is otherwise zero, so both lifetimes are given. One record adds one particle: 5 +
    // 1 = 6.
    one.startLifetime = one.remainingLifetime = 1.0f;
    record(FromOstrel(managed), &one);
    EXPECT_EQ(6u, system.GetParticleCount());
    system.Stop(0);
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleSystemBindingsTest, ScriptsEmitManagedRecords)
{
    ParticleSystem& system = NewSystem("fx");
    // With the shape module off, the given position is what places the particles, so it can be
    // compared exactly.
    system.GetModules().shape.enabled = false;
    LudexEngine::ParticleSystem* managed = Managed(&system);
    ASSERT_NE(nullptr, managed);

    // Parameters: the set values are used, the others come from the settings.
    LudexEngine::ParticleSystem::EmitParams params{};
    params.m_Particle.set_position(LudexEngine::Vector3{1.0f, 2.0f, 3.0f});
    params.m_PositionSet = true;
    params.m_Particle.set_startColor(LudexEngine::Color32{10, 20, 30, 40});
    params.m_StartColorSet = true;
    managed->Emit(params, 2);
    // This is a reference to the system's own buffer, so the checks after the next Emit read the
    // new particle through it at index 2.
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(2u, system.GetParticleCount());
    // Index 1 is the second particle of the batch: the parameters apply to the whole count, not
    // just to the first one.
    EXPECT_EQ(2.0f, ps.position[1][1]);
    EXPECT_EQ(PackParticleColor32(ColorRGBA32(10, 20, 30, 40)), ps.color[1]);
    // The buffer keeps the inverse of the start lifetime. No lifetime was set in the parameters,
    // so the 5 seconds come from the system's settings.
    EXPECT_FLOAT_EQ(5.0f, 1.0f / ps.invStartLifetime[1]);

    // The five-value form: seed 5, three-dimensional rotation, the size on every axis.
    managed->Emit(LudexEngine::Vector3{0.0f, 1.0f, 0.0f}, LudexEngine::Vector3{0.0f, 0.0f, 2.0f}, 0.5f, 3.0f,
        LudexEngine::Color32{255, 0, 0, 255});
    ASSERT_EQ(3u, system.GetParticleCount());
    EXPECT_EQ(5u, ps.randomSeed[2]);
    EXPECT_TRUE(ps.uses3DRotation);
    EXPECT_EQ(0.5f, ps.startSize[0][2]);
    EXPECT_EQ(2.0f, ps.velocity[2][2]);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, ps.invStartLifetime[2]);

    LudexEngine::ParticleSystem::Particle record{};
    record.set_rotation3D(LudexEngine::Vector3{90.0f, 0.0f, 0.0f});
    EXPECT_EQ(2u, record.m_Flags);
    // The setter takes degrees and the record stores radians: 90 degrees becomes pi / 2 =
    // 1.5707964. Setting a three-axis rotation also leaves the value 2 in the flags of the empty
    // record.
    EXPECT_FLOAT_EQ(1.5707964f, record.m_Rotation.x);
    system.Stop(0);
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleSystemBindingsTest, ADestroyedReceiverRaisesNullReference)
{
    ParticleSystem& system = NewSystem("fx");
    LudexEngine::ParticleSystem* managed = Managed(&system);
    ASSERT_NE(nullptr, managed);
    // Holds the managed wrapper while the native component goes away, so the calls below are made
    // on a live managed object with a destroyed native side. The game object itself stays and is
    // destroyed in TearDown.
    ostrel::Ref<LudexEngine::ParticleSystem> keep(managed);
    DestroyObjectHighLevel(&system);
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->Play(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->get_isPlaying(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->Stop(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->Clear(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->Emit(1); }));
}

TEST_F(ParticleSystemBindingsTest, ScriptsReadTheRendererMeshesBack)
{
    // The renderer is added without a particle system, so NewSystem can't be used and the root has
    // to be entered by hand.
    GameObject& go = CreateGameObject("fx", "Transform", nullptr);
    m_Roots.push_back(go.GetInstanceID());
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(
        AddComponent(go, TypeOf<ParticleSystemRenderer>()));
    std::vector<Mesh*> meshes;
    // One triangle each: the renderer lists only meshes with geometry.
    const Vector3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int32_t triangle[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        // The meshes belong to no game object, so TearDown doesn't reach them and the test
        // destroys them itself.
        meshes.push_back(static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
        meshes.back()->SetPositions(corners, 3);
        meshes.back()->SetTriangles(triangle, 3);
    }
    // A gap at reference 1: the set references come back in order, packed from element 0.
    renderer.SetMesh(0, meshes[0]);
    renderer.SetMesh(2, meshes[1]);
    renderer.SetMesh(3, meshes[2]);

    auto* managed = static_cast<LudexEngine::ParticleSystemRenderer*>(
        ToOstrel(Scripting::GetManagedWrapper(&renderer)));
    ASSERT_NE(nullptr, managed);
    // Elements are compared by wrapper address, which relies on a mesh giving the same wrapper
    // every time it is asked for.
    auto wrapperOf = [](Mesh* mesh) { return ToOstrel(Scripting::GetManagedWrapper(mesh)); };
    ASSERT_NE(nullptr, wrapperOf(meshes[0]));

    // With room for five, the three meshes are written, the count returned is 3 and the element
    // after them stays null.
    auto* roomy = ostrel::Array<ostrel::Ref<LudexEngine::Mesh>>::New(5);
    ASSERT_EQ(3, managed->GetMeshes(roomy));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wrapperOf(meshes[size_t(i)]), (*roomy)[i].Get()) << i;
    EXPECT_EQ(nullptr, (*roomy)[3].Get());

    auto* small = ostrel::Array<ostrel::Ref<LudexEngine::Mesh>>::New(2);
    // A short array is filled to its length. The result is the number written, 2, not the number
    // of meshes the renderer has, and an empty array gives 0.
    EXPECT_EQ(2, managed->GetMeshes(small));
    EXPECT_EQ(wrapperOf(meshes[1]), (*small)[1].Get());
    EXPECT_EQ(0, managed->GetMeshes(ostrel::Array<ostrel::Ref<LudexEngine::Mesh>>::New(0)));

    // A destroyed mesh is left out; past the written elements a live mesh stays and a destroyed one
    // becomes null.
    auto* after = ostrel::Array<ostrel::Ref<LudexEngine::Mesh>>::New(4);
    (*after)[2] = static_cast<LudexEngine::Mesh*>(wrapperOf(meshes[0]));
    (*after)[3] = static_cast<LudexEngine::Mesh*>(wrapperOf(meshes[1]));
    // The set references are now meshes[0] and meshes[2], so two elements are written. Element 2
    // keeps the live mesh put there before the call, while element 3 held the mesh destroyed here
    // and reads as null.
    Object::DestroyObject(meshes[1]);
    EXPECT_EQ(2, managed->GetMeshes(after));
    EXPECT_EQ(wrapperOf(meshes[2]), (*after)[1].Get());
    EXPECT_EQ(wrapperOf(meshes[0]), (*after)[2].Get());
    EXPECT_EQ(nullptr, (*after)[3].Get());

    // This has to come while the renderer is alive: a null array raises its own exception, and
    // after the destruction below the receiver is what raises.
    EXPECT_EQ("ArgumentNullException", Raised([&] { managed->GetMeshes(nullptr); }));
    ostrel::Ref<LudexEngine::ParticleSystemRenderer> keep(managed);
    DestroyObjectHighLevel(&renderer);
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->GetMeshes(roomy); }));
    // meshes[1] was destroyed earlier in the test, so just these two are left to free.
    Object::DestroyObject(meshes[0]);
    Object::DestroyObject(meshes[2]);
}
