// 3D physics: a pile of 1,000 boxes on a static ground stepped 500 times at 0.02 s through the
// engine (bodies, colliders, the kit stand-in's scene step and touch reports, transform write-back)
// against the same scene built with raw Bullet calls, which reads back its awake bodies' poses after
// each step as a game drawing them would. Each run steps a fresh scene of each side in alternating
// slices of steps (BenchPairedSlices.h), each slice timed with the thread's CPU clock; each
// repetition's ratio divides the two sides' sums, and every run checks that both sides ended in the
// same state, bit for bit.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kSteps = 500;
    constexpr float kStep = 0.02f;
    constexpr int kSlice = 25;
    constexpr int kBoxes = 1000;

    Vector3f PilePosition(int i)
    {
        const int layer = i / 100, cell = i % 100;
        return Vector3f(-5.0f + float(cell % 10) * 1.05f + float(layer % 2) * 0.1f, 0.52f + float(layer) * 1.05f,
            -5.0f + float(cell - cell % 10) * 0.105f);
    }

    struct EngineScene
    {
        PhysicsManager* manager = nullptr;
        std::vector<GameObject*> roots;
        std::vector<Rigidbody*> bodies;

        EngineScene()
        {
            manager = static_cast<PhysicsManager*>(Object::Produce(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                0, kMemBaseObject, kCreateObjectDefault));
            manager->Reset();
            SetManagerInContext(kPhysicsManager, manager);
            manager->AwakeFromLoad(0);
            GameObject& ground = CreateGameObject("ground", "Transform", nullptr);
            ground.QueryTransform()->SetPosition(Vector3f(0, -0.5f, 0));
            static_cast<BoxCollider*>(AddComponent(ground, TypeOf<BoxCollider>()))->SetSize(Vector3f(40, 1, 40));
            roots.push_back(&ground);
            for (int i = 0; i < kBoxes; ++i)
            {
                GameObject& go = CreateGameObject("box", "Transform", nullptr);
                go.QueryTransform()->SetPosition(PilePosition(i));
                // The body first, so the collider's shape goes straight onto it.
                bodies.push_back(static_cast<Rigidbody*>(AddComponent(go, TypeOf<Rigidbody>())));
                AddComponent(go, TypeOf<BoxCollider>());
                roots.push_back(&go);
            }
            PhysicsManager::SyncTransforms();
        }
        ~EngineScene()
        {
            for (GameObject* go : roots)
                DestroyObjectHighLevel(go);
            SetManagerInContext(kPhysicsManager, nullptr);
            Object::DestroyObject(manager);
            // The next run starts on a fresh kit scene, as the raw one does.
            PhysicsManager::RecreateEmptyScenes();
        }
        void Step() { manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), kStep); }
    };

    // The same scene with Bullet alone, with the values the engine hands it.
    struct RawScene
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher{&configuration};
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
        btBoxShape groundShape{btVector3(20, 0.5f, 20)};
        btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
        std::vector<btRigidBody*> bodies;
        std::vector<btTransform> poses;

        RawScene()
        {
            world.setGravity(btVector3(0, -9.81f, 0));
            world.getSolverInfo().m_numIterations = 6;
            // As the kit does: the bodies added before the first step pair in its broadphase pass.
            broadphase.m_deferedcollide = true;
            btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundShape);
            btRigidBody* ground = new btRigidBody(groundInfo);
            ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
            ground->setFriction(0.6f);
            ground->setRestitution(0.0f);
            world.addRigidBody(ground);
            bodies.push_back(ground);
            const float sleep = std::sqrt(2.0f * 0.005f);
            for (int i = 0; i < kBoxes; ++i)
            {
                btVector3 inertia;
                boxShape.calculateLocalInertia(1.0f, inertia);
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
                btRigidBody* body = new btRigidBody(info);
                const Vector3f p = PilePosition(i);
                body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
                body->setInterpolationWorldTransform(body->getWorldTransform());
                body->setDamping(0.0f, 0.05f);
                body->setSleepingThresholds(sleep, sleep);
                body->setFriction(0.6f);
                body->setRestitution(0.0f);
                world.addRigidBody(body);
                bodies.push_back(body);
            }
            poses.reserve(bodies.size());
        }
        ~RawScene()
        {
            for (btRigidBody* body : bodies)
            {
                world.removeRigidBody(body);
                delete body;
            }
        }
        void Step()
        {
            world.stepSimulation(kStep, 0, kStep);
            broadphase.m_deferedcollide = false;
            poses.clear();
            for (size_t i = 1; i < bodies.size(); ++i)
            {
                btRigidBody& body = *bodies[i];
                // The kit's angular speed cap.
                const btScalar speed = body.getAngularVelocity().length();
                if (speed > 50.0f)
                    body.setAngularVelocity(body.getAngularVelocity() * (50.0f / speed));
                if (body.isActive())
                    poses.push_back(body.getWorldTransform());
            }
        }
    };

    void HashFloat(uint32_t& hash, float value)
    {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        for (unsigned char byte : bytes)
            hash = (hash ^ byte) * 16777619u;
    }

    uint32_t EngineHash(const EngineScene& scene)
    {
        uint32_t hash = 2166136261u;
        for (const Rigidbody* body : scene.bodies)
        {
            const physx::PxTransform pose = body->GetActor()->getGlobalPose();
            for (float f : {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w})
                HashFloat(hash, f);
        }
        return hash;
    }

    uint32_t RawHash(const RawScene& scene)
    {
        uint32_t hash = 2166136261u;
        for (size_t i = 1; i < scene.bodies.size(); ++i)
        {
            const btTransform& t = scene.bodies[i]->getWorldTransform();
            const btQuaternion q = t.getRotation();
            for (float f : {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), q.x(), q.y(), q.z(), q.w()})
                HashFloat(hash, f);
        }
        return hash;
    }

    int g_Differing = 0;

    void BM_Pile1000(benchmark::State& state)
    {
        BenchPairedTimes times;
        for (auto _ : state)
        {
            state.PauseTiming();
            EngineScene* engine = new EngineScene();
            RawScene* raw = new RawScene();
            state.ResumeTiming();
            RunPairedSlices(times, (kSteps + kSlice - 1) / kSlice, [&](bool engineTurn, int slice) {
                const int steps = std::min(kSlice, kSteps - slice * kSlice);
                for (int i = 0; i < steps; ++i)
                    engineTurn ? engine->Step() : raw->Step();
            });
            state.PauseTiming();
            if (EngineHash(*engine) != RawHash(*raw))
                ++g_Differing;
            delete engine;
            delete raw;
            state.ResumeTiming();
        }
        SetPairedCounters(state, times, "engine_ms", "raw_ms", double(state.iterations()), 1e3,
            "engine / raw Bullet, cpu");
    }
}

BENCHMARK(BM_Pile1000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    StartObjectModelForBenchmarks();
    // Nine repetitions rather than five: each is one pile, and a stretch of load on the core that
    // lasts a pile puts its ratio several per cent over the others (the engine's memory suffers more).
    RunWarmBenchmarks(&argc, argv, {}, kBenchRatioRepetitions);
    if (g_Differing)
        std::printf("state: engine and raw Bullet DIFFER in %d runs\n", g_Differing);
    else
        std::printf("state: engine and raw Bullet bit-identical in every run\n");
    GetMemoryManager().ThreadCleanup();
    return 0;
}
