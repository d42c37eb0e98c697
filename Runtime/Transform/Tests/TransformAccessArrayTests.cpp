// Registered access-array slots follow their transforms through grown, released and destroyed storage.
#include <gtest/gtest.h>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Runtime/Transform/TransformAccessArrayRegistry.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

using namespace SceneTests;

namespace
{
    // Takes one transform's access slot through the storage changes of its tree and checks that
    // the slot and its modified flag are rewritten each time. The steps build on each other: the
    // tree is activated before the slot is registered, and the flag is false before each storage
    // change, so a true value can only come from the call under test.
    class TransformAccessArrayTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
    };
}

TEST_F(TransformAccessArrayTest, StartUpTakesTheFirstThreeSlots)
{
    const TransformAccessArrayHandles& handles = GetTransformAccessArrayHandles();
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    EXPECT_EQ(0, handles.change);
    EXPECT_EQ(1, handles.destroy);
    EXPECT_EQ(2, handles.clear);
    EXPECT_STREQ("kTransformAccessArrayChangeHandle", dispatch.GetSystemName(0));
    EXPECT_STREQ("kTransformAccessArrayDestroyHandle", dispatch.GetSystemName(1));
    EXPECT_STREQ("kTransformAccessArrayClearHandle", dispatch.GetSystemName(2));
    // Only bits 0, 1 and 2 are compared, because other systems may hold higher slots.
    EXPECT_EQ(7u, dispatch.GetRegisteredSystems() & 7u);
}

TEST_F(TransformAccessArrayTest, SlotFollowsGrowthReleaseAndDestruction)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("Root");
    GameObject& child = scene.Add("Child", &root);
    scene.ActivateRoots();
    Transform* r = root.QueryTransform();
    Transform* c = child.QueryTransform();

    TransformAccess slot = {nullptr, -1};
    bool modified = false;
    // Later calls change slot and modified without being passed them, so the registration holds
    // their addresses and both must outlive it.
    AddTransformAccessArrayEntry(*c, &slot, &modified);
    EXPECT_EQ(c->GetTransformAccessNoSync(), slot);

    r->EnsureHierarchyCapacity(8);
    EXPECT_TRUE(modified);
    EXPECT_EQ(c->GetTransformAccessNoSync(), slot);
    EXPECT_NE(nullptr, slot.hierarchy);

    modified = false;
    r->ReleaseHierarchyStorage();
    EXPECT_TRUE(modified);
    // Released storage leaves index 0, not the -1 set at the start, so this also proves that the
    // slot was written.
    EXPECT_EQ((TransformAccess{nullptr, 0}), slot);
    EXPECT_TRUE(IsTransformAccessArrayPendingResolve(c->GetInstanceID()));

    r->CreateHierarchyForTree();
    AddTransformAccessArrayEntry(*c, &slot, &modified);
    EXPECT_FALSE(IsTransformAccessArrayPendingResolve(c->GetInstanceID()));
    modified = false;
    DestroyObjectHighLevel(&child);
    EXPECT_TRUE(modified);
    EXPECT_EQ((TransformAccess{nullptr, 0}), slot);
}
