// Scene queries from several threads at once, as the lens-flare visibility jobs cast their rays: each
// ray finds what it finds alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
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
}

TEST(PhysicsKitQueriesConcurrent, RaysCastFromManyThreadsHitWhatTheyHitAlone)
{
    ConcurrentKitAllocator allocator;
    ConcurrentKitErrors errors;
    ConcurrentKitDispatcher dispatcher;
    PxFoundation* foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors);
    ASSERT_NE(nullptr, foundation);
    PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), false, nullptr);
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.filterShader = &ConcurrentKitShader;
    desc.cpuDispatcher = &dispatcher;
    PxScene* scene = physics->createScene(desc);
    ASSERT_NE(nullptr, scene);

    // A grid of boxes at staggered heights: enough of them for a deep broad-phase tree.
    constexpr int kSide = 24;
    std::vector<PxRigidStatic*> boxes;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        const PxVec3 at(float(i % kSide) * 2.0f, float(i % 7), float(i / kSide) * 2.0f);
        PxRigidStatic* box = physics->createRigidStatic(PxTransform(at));
        PxShape* shape = physics->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material, true);
        box->attachShape(*shape);
        shape->release();
        scene->addActor(*box);
        boxes.push_back(box);
    }

    // Straight down onto each box, and slanted rays across the grid that pass over many boxes.
    struct Ray
    {
        PxVec3 origin, direction;
    };
    std::vector<Ray> rays;
    for (int i = 0; i < kSide * kSide; ++i)
        rays.push_back({PxVec3(float(i % kSide) * 2.0f, 50.0f, float(i / kSide) * 2.0f), PxVec3(0, -1, 0)});
    for (int i = 0; i < kSide; ++i)
        rays.push_back({PxVec3(-5.0f, 3.0f, float(i) * 2.0f), PxVec3(1, 0, 0)});
    std::vector<const PxRigidActor*> alone(rays.size(), nullptr);
    for (size_t r = 0; r < rays.size(); ++r)
    {
        PxRaycastBuffer hit;
        if (scene->raycast(rays[r].origin, rays[r].direction, 200.0f, hit))
            alone[r] = hit.block.actor;
    }
    for (int i = 0; i < kSide * kSide; ++i)
        ASSERT_EQ(boxes[size_t(i)], alone[size_t(i)]);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t k = 0; k < rays.size(); ++k)
                {
                    const size_t r = (k + size_t(t) * 37) % rays.size();
                    PxRaycastBuffer hit;
                    const bool found = scene->raycast(rays[r].origin, rays[r].direction, 200.0f, hit);
                    if ((found ? hit.block.actor : nullptr) != alone[r])
                        ++mismatches;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ(0, errors.reports.load());

    for (PxRigidStatic* box : boxes)
        box->release();
    scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(0, allocator.live.load());
}
