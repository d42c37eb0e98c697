// Streamed write and read of particle settings, buffers filled for the particle tests, and the fixture of
// tests on scene objects.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

namespace ParticleTests
{
    inline void ExpectNearVector(const Vector3f& expected, const Vector3f& actual, float tolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // The emitter turned 90 degrees about z, at (5, 0, 0), scaled by `scale` (emitter and simulation scale).
    inline void TurnEmitterAboutZ(ParticleSystemState& state, const Vector3f& scale)
    {
        const Quaternionf q = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);
        state.localToWorld.SetTRS(Vector3f(5, 0, 0), q, scale);
        InvertMatrix4x4Full(state.localToWorld, state.worldToLocal);
        state.emitterScale = scale;
        state.simulationScale = scale;
    }

    // Adds n particles and calls init(i) for every slot of their groups of four, spare lanes included.
    template<class Init>
    void AddTestParticles(ParticleSystemParticles& ps, size_t n, Init&& init)
    {
        ParticleBufferContext context;
        context.maxNumParticles = 1000000;
        size_t first = 0, added = 0;
        const size_t a = AddParticles(context, ps, n, first, added);
        for (size_t i = a; i < RoundUpToFour(a + added); ++i)
            init(i);
        CommitAddedParticles(context, ps, a, first, added);
    }

    // Reads bytes written from `stored` into `target` by name, through the type tree of `stored`.
    using TransferTests::WriteStreamed;

    template<class T>
    void ReadStreamed(T& value, const dynamic_array<uint8_t>& bytes)
    {
        TransferTests::ReadStreamed(value, bytes, kMemParticles);
    }

    // Reads bytes written from `stored` into `target` by name, through the type tree of `stored`.
    template<class Stored, class T>
    void ReadConverting(Stored& stored, T& target)
    {
        TransferTests::ReadConverting(stored, target, kMemParticles);
    }

    template<class T>
    void RoundTrip(T& source, T& destination)
    {
        TransferTests::RoundTrip(source, destination, kMemParticles);
    }

    // A test on the started engine whose root objects are destroyed after it.
    class SceneTest : public testing::Test
    {
    protected:
        void SetUp() override { Physics2DTests::EnsureEngineStarted(); }
        void TearDown() override { DestroyRoots(); }

        void DestroyRoots()
        {
            for (int32_t id : m_Roots)
                if (GameObject* root = PPtr<GameObject>::FromInstanceID(id))
                    DestroyObjectHighLevel(root);
            m_Roots.clear();
        }
        // A root with a transform and, when named, one more component.
        GameObject& NewRoot(const char* name, const char* component = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
            m_Roots.push_back(go.GetInstanceID());
            return go;
        }
        template<class T>
        T& NewRootWith(const char* name)
        {
            return *static_cast<T*>(AddComponent(NewRoot(name), TypeOf<T>()));
        }
        // A stopped particle system with a fixed seed.
        ParticleSystem& NewSeededSystem(const char* name, uint32_t seed)
        {
            ParticleSystem& system = NewRootWith<ParticleSystem>(name);
            system.Stop(0);
            system.GetReadOnlyState().autoRandomSeed = false;
            system.GetReadOnlyState().randomSeed = seed;
            return system;
        }

        std::vector<int32_t> m_Roots;
    };
}
