/*
 * Checks the life of a GPU fence record on one thread, with a device whose progress the test sets
 * by hand. A fence is created, given a device fence value, and passes in an Update once
 * completedUpTo reaches that value. Passing raises its completion count and drops the creation
 * reference; when no reference is left, the device fence is released and the record returns to the
 * pool of its kind.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Tests/GPUFenceTestDevice.h"
#include "Testing/LogCapture.h"

namespace
{
    class GPUFenceTest : public testing::Test
    {
    protected:
        void SetUp() override { m_Device = &InstallGPUFenceTestDevice(); }
        void TearDown() override { DestroyGfxDevice(); }

        GPUFenceTestDevice* m_Device = nullptr;
        // Built before SetUp installs the device and destroyed after TearDown removes it, so its
        // constructor and destructor run without this test's device.
        GPUFenceManager m_Manager;
    };

    TEST_F(GPUFenceTest, AFenceStaysPendingUntilItsDeviceFencePassesThenGoesBackToItsPool)
    {
        GPUFence* fence = m_Manager.CreateFence(1);
        ASSERT_NE(nullptr, fence);
        EXPECT_EQ(1, fence->kind);
        EXPECT_EQ(1, fence->refCount.load());
        fence->frameFence.value = 5;
        // Value 5 is above 4, so repeated polling must change nothing.
        m_Device->completedUpTo = 4;
        for (int i = 0; i < 3; ++i)
            m_Manager.Update();
        EXPECT_EQ(1, fence->completions.load());
        EXPECT_TRUE(m_Device->released.empty());

        m_Device->completedUpTo = 5;
        m_Manager.Update();
        // A new record starts at 1 completion, so 2 means that it has passed once.
        EXPECT_EQ(2, fence->completions.load());
        EXPECT_EQ(std::vector<uint64_t>{5}, m_Device->released);
        EXPECT_EQ(0u, fence->frameFence.value.load());
        // Back in its pool: the next fence of its kind is the same record, still counting.
        GPUFence* next = m_Manager.CreateFence(1);
        EXPECT_EQ(fence, next);
        EXPECT_EQ(2, next->completions.load());
        next->frameFence.value = 6;
        m_Device->completedUpTo = 6;
        m_Manager.Update();
        // The second poll finds nothing left to pass: the count is 3, not 4.
        m_Manager.Update();
        EXPECT_EQ(3, next->completions.load());
    }

    TEST_F(GPUFenceTest, AHolderKeepsAPassedFenceOutOfThePoolUntilItReleases)
    {
        GPUFence* fence = m_Manager.CreateFence(0);
        // With the creation reference this makes two. Passing drops one, and the other keeps the
        // record and its device fence alive until ReleaseFence.
        fence->refCount.fetch_add(1);
        fence->frameFence.value = 1;
        m_Device->completedUpTo = 1;
        m_Manager.Update();
        EXPECT_EQ(2, fence->completions.load());
        EXPECT_EQ(1, fence->refCount.load());
        EXPECT_TRUE(m_Device->released.empty());
        GPUFence* other = m_Manager.CreateFence(0);
        EXPECT_NE(fence, other);
        m_Manager.ReleaseFence(fence);
        EXPECT_EQ(std::vector<uint64_t>{1}, m_Device->released);
        EXPECT_EQ(fence, m_Manager.CreateFence(0));

        // A record back in its pool holds no reference: releasing it again is refused.
        other->frameFence.value = 2;
        m_Device->completedUpTo = 2;
        m_Manager.Update();
        m_Manager.Update();
        ASSERT_EQ(0, other->refCount.load());
        LogCapture log;
        m_Manager.ReleaseFence(other);
        EXPECT_TRUE(log.Contains("GPUFenceManager::ReleaseFence: the fence holds no reference"));
        EXPECT_EQ(0, other->refCount.load());
        EXPECT_EQ(2u, m_Device->released.size());
    }

    TEST_F(GPUFenceTest, AFenceWithoutADeviceFenceNeverPasses)
    {
        GPUFence* fence = m_Manager.CreateFence(0);
        // The largest possible value completes every bound fence, yet a fence whose value is still
        // 0 counts as unbound and stays pending.
        m_Device->completedUpTo = ~uint64_t(0);
        m_Manager.Update();
        m_Manager.Update();
        EXPECT_EQ(1, fence->completions.load());
        fence->frameFence.value = 9;
        m_Manager.Update();
        m_Manager.Update();
        EXPECT_EQ(2, fence->completions.load());
    }

    TEST_F(GPUFenceTest, PoolsArePrefilledWith32AndGrowOnDemand)
    {
        // The 33rd fence goes one past the prefilled 32 and makes only its own pool grow.
        for (int i = 0; i < 33; ++i)
            m_Manager.CreateFence(1);
        EXPECT_EQ(33, m_Manager.GetAllocatedCount(1));
        EXPECT_EQ(32, m_Manager.GetAllocatedCount(0));
        LogCapture log;
        EXPECT_EQ(nullptr, m_Manager.CreateFence(2));
        EXPECT_TRUE(log.Contains("GPUFenceManager::CreateFence: kind 2 is neither 0 nor 1"));
    }
}
