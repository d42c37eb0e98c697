// Scene queries from several threads at once, as the lens-flare visibility jobs cast their rays: each
// ray finds what it finds alone, and a body whose compound waits to be built is built once for them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PxKit.h"

using namespace physx;

namespace
{
    class ConcurrentKitAllocator : public PxAllocatorCallback
    {
    public:
        void* allocate(size_t size, const char*, const char*, int) override
        {
            ++live;
            return std::aligned_alloc(16, (size + 15) & ~size_t(15));
        }
        void deallocate(void* ptr) override
        {
            if (ptr)
                --live;
            std::free(ptr);
        }
        std::atomic<long> live{0};
    };

    class ConcurrentKitErrors : public PxErrorCallback
    {
    public:
        void reportError(PxErrorCode::Enum, const char*, const char*, int) override { ++reports; }
        std::atomic<int> reports{0};
    };

    class ConcurrentKitDispatcher : public PxCpuDispatcher
    {
    public:
        void submitTask(PxBaseTask& task) override
        {
            task.run();
            task.release();
        }
        PxU32 getWorkerCount() const override { return 1; }
    };

    PxFilterFlags ConcurrentKitShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
        PxPairFlags& flags, const void*, PxU32)
    {
        flags = 0x401u;
        return PxFilterFlag::eDEFAULT;
    }
    // A kit with one scene, and every block it took given back at the end.
    class PhysicsKitQueriesConcurrent : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors);
            ASSERT_NE(nullptr, foundation);
            physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), false, nullptr);
            material = physics->createMaterial(0.5f, 0.5f, 0.0f);
            PxSceneDesc desc(physics->getTolerancesScale());
            desc.filterShader = &ConcurrentKitShader;
            desc.cpuDispatcher = &dispatcher;
            scene = physics->createScene(desc);
            ASSERT_NE(nullptr, scene);
        }
        void TearDown() override
        {
            for (PxRigidActor* actor : actors)
                actor->release();
            scene->release();
            physics->release();
            foundation->release();
            EXPECT_EQ(0, allocator.live.load());
            EXPECT_EQ(0, errors.reports.load());
        }
        // Each thread casts every ray, from its own starting ray, and counts the hits unlike the given ones.
        int Mismatches(const std::vector<std::pair<PxVec3, PxVec3>>& rays, const std::vector<const PxShape*>& hits,
            int threadCount, int rounds)
        {
            std::atomic<int> mismatches{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < threadCount; ++t)
                threads.emplace_back([&, t] {
                    for (int round = 0; round < rounds; ++round)
                        for (size_t k = 0; k < rays.size(); ++k)
                        {
                            const size_t r = (k + size_t(t) * 37) % rays.size();
                            PxRaycastBuffer hit;
                            const bool found = scene->raycast(rays[r].first, rays[r].second, 200.0f, hit);
                            if ((found ? hit.block.shape : nullptr) != hits[r])
                                ++mismatches;
                        }
                });
            for (std::thread& thread : threads)
                thread.join();
            return mismatches.load();
        }

        ConcurrentKitAllocator allocator;
        ConcurrentKitErrors errors;
        ConcurrentKitDispatcher dispatcher;
        PxFoundation* foundation = nullptr;
        PxPhysics* physics = nullptr;
        PxMaterial* material = nullptr;
        PxScene* scene = nullptr;
        std::vector<PxRigidActor*> actors;
    };
}

TEST_F(PhysicsKitQueriesConcurrent, RaysCastFromManyThreadsHitWhatTheyHitAlone)
{
    // A grid of boxes at staggered heights: enough of them for a deep broad-phase tree.
    constexpr int kSide = 24;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        const PxVec3 at(float(i % kSide) * 2.0f, float(i % 7), float(i / kSide) * 2.0f);
        PxRigidStatic* box = physics->createRigidStatic(PxTransform(at));
        PxShape* shape = physics->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material, true);
        box->attachShape(*shape);
        shape->release();
        scene->addActor(*box);
        actors.push_back(box);
    }

    // Straight down onto each box, and slanted rays across the grid that pass over many boxes.
    std::vector<std::pair<PxVec3, PxVec3>> rays;
    for (int i = 0; i < kSide * kSide; ++i)
        rays.push_back({PxVec3(float(i % kSide) * 2.0f, 50.0f, float(i / kSide) * 2.0f), PxVec3(0, -1, 0)});
    for (int i = 0; i < kSide; ++i)
        rays.push_back({PxVec3(-5.0f, 3.0f, float(i) * 2.0f), PxVec3(1, 0, 0)});
    std::vector<const PxShape*> alone(rays.size(), nullptr);
    for (size_t r = 0; r < rays.size(); ++r)
    {
        PxRaycastBuffer hit;
        if (scene->raycast(rays[r].first, rays[r].second, 200.0f, hit))
            alone[r] = hit.block.shape;
    }
    for (int i = 0; i < kSide * kSide; ++i)
    {
        ASSERT_NE(nullptr, alone[size_t(i)]);
        ASSERT_EQ(actors[size_t(i)], alone[size_t(i)]->getActor());
    }
    EXPECT_EQ(0, Mismatches(rays, alone, 8, 20));
}

// A body of many shapes attached since the last step builds its compound at the first query that needs it: the
// threads' first rays meet it being built once, and each ray down onto a box hits that box.
TEST_F(PhysicsKitQueriesConcurrent, ABodyWaitingToBeBuiltIsBuiltOnceForRaysFromManyThreads)
{
    constexpr int kSide = 12;
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0)));
    scene->addActor(*body);
    actors.push_back(body);
    std::vector<std::pair<PxVec3, PxVec3>> rays;
    std::vector<const PxShape*> boxes;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        const PxVec3 at(float(i % kSide) * 2.0f, float(i % 5), float(i / kSide) * 2.0f);
        PxShape* shape = physics->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material, true);
        shape->setLocalPose(PxTransform(at));
        body->attachShape(*shape);
        shape->release();
        boxes.push_back(shape);
        rays.push_back({PxVec3(at.x, 50.0f, at.z), PxVec3(0, -1, 0)});
    }
    EXPECT_EQ(0, Mismatches(rays, boxes, 8, 5));
}
