// Level-of-detail selection per camera: thresholds from screen heights, bias and maximum level,
// culling, animated cross-fades over half a second, packed per-node fade values, and groups that
// follow their transforms.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Testing/LogCapture.h"

namespace
{
    double s_LODTestTime = 10.0;
    double LODTestClock()
    {
        return s_LODTestTime;
    }

    // Heights 0.5, 0.25, 0.1; size 1: thresholds 2, 4, 10.
    LODGroupManager::GroupDesc ThreeLevels(int32_t fadeMode, bool animated)
    {
        LODGroupManager::GroupDesc group;
        group.fadeMode = fadeMode;
        group.animateCrossFading = animated;
        for (float h : {0.5f, 0.25f, 0.1f})
        {
            LODGroupManager::Level level{h, 0.0f, dynamic_array<int32_t>(kMemTempAlloc)};
            level.renderers.push_back(100);
            group.levels.push_back(level);
        }
        return group;
    }

    // A perspective camera at distance d whose metric is exactly d (tan(fov/2) = 0.5).
    LODGroupManager::CameraParameters CameraAt(float d)
    {
        return LODGroupManager::CameraParameters{false, Vector3f(0, 0, d), 53.130102f, 0.0f};
    }

    struct LODFixture : ::testing::Test
    {
        void SetUp() override
        {
            s_LODTestTime = 10.0;
            manager.SetClock(&LODTestClock);
        }
        uint8_t Select(float distance, float deltaTime = 0.0f, int32_t camera = 1)
        {
            s_LODTestTime += 0.1;
            const LODGroupManager::Selection s = manager.SelectForCamera(camera, CameraAt(distance), deltaTime);
            lastFade = s.fades[1];
            return s.masks[1];
        }
        LODGroupManager manager;
        float lastFade = 0.0f;
    };
}

TEST_F(LODFixture, LevelsFollowTheMetricBiasAndMaximumLevel)
{
    EXPECT_EQ(1u, manager.SelectForCamera(3, CameraAt(1), 0).count);  // only the reserved record

    const LODGroupManager::GroupDesc group = ThreeLevels(0, false);
    manager.AddGroup(group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(1, Select(1.0f));
    EXPECT_EQ(2, Select(3.0f));
    EXPECT_EQ(4, Select(9.0f));
    EXPECT_EQ(0, Select(11.0f));

    manager.SetLODBias(2.0f);
    EXPECT_EQ(2, Select(6.0f));  // twice the distance for the same level
    manager.SetLODBias(1.0f);
    manager.SetMaximumLODLevel(2);
    EXPECT_EQ(4, Select(1.0f));
    manager.SetMaximumLODLevel(0);

    // Asking again within a millisecond returns the same arrays without a new selection.
    s_LODTestTime += 1.0;
    const uint8_t first = manager.SelectForCamera(1, CameraAt(1.0f), 0).masks[1];
    s_LODTestTime += 0.0005;
    EXPECT_EQ(first, manager.SelectForCamera(1, CameraAt(9.0f), 0).masks[1]);

    // A group of size 0 is always culled.
    LODGroupManager other;
    other.SetClock(&LODTestClock);
    other.AddGroup(group, Vector3f(0, 0, 0), 0.0f);
    EXPECT_EQ(0.0f, other.GetGroupRecord(1).thresholds[0]);
    EXPECT_EQ(0u, other.GetGroupRecord(1).fadeWords[0]);
    EXPECT_EQ(0, other.SelectForCamera(1, CameraAt(0.0f), 0).masks[1]);

    EXPECT_EQ(5u, LODGroupManager::GetRendererLODMask(ThreeLevels(0, false), 100) & 5u);
}

TEST_F(LODFixture, AnimatedCrossFadeTakesHalfASecondAndCamerasExpire)
{
    const LODGroupManager::GroupDesc group = ThreeLevels(1, true);
    manager.AddGroup(group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(1, Select(1.0f, 0.125f));
    // Moving into level 1: levels 0 and 1 cross-fade for 0.5 s, in steps of 0.125 / 0.5.
    EXPECT_EQ(3, Select(3.0f, 0.125f));
    EXPECT_FLOAT_EQ(1.0f, lastFade);
    int frames = 0;
    while (Select(3.0f, 0.125f) == 3 && frames < 20)
        ++frames;
    EXPECT_EQ(3, frames);
    EXPECT_EQ(2, Select(3.0f, 0.125f));

    manager.ExpireCameras();
    EXPECT_EQ(1u, manager.GetCameraCount());
    s_LODTestTime += 0.6;
    manager.ExpireCameras();
    EXPECT_EQ(0u, manager.GetCameraCount());
    Select(1.0f, 0.0f, 7);
    manager.RemoveCamera(7);
    EXPECT_EQ(0u, manager.GetCameraCount());
}

// An eighth level that lists renderers cannot fade into the culled state: it keeps an animated fade's
// code (which never fades its bit out) but no fade width, with a warning.
// On a clock that still reads 0 the first ask selects and a second one in the same instant reuses
// it: the cross-fade does not advance twice.
TEST_F(LODFixture, AskingTwiceAtTimeZeroAdvancesTheCrossFadeOnce)
{
    const LODGroupManager::GroupDesc group = ThreeLevels(1, true);
    manager.AddGroup(group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(1, Select(1.0f, 0.125f));
    EXPECT_EQ(3, Select(3.0f, 0.125f));
    s_LODTestTime = 0.0;
    LODGroupManager::Selection s = manager.SelectForCamera(1, CameraAt(3.0f), 0.125f);
    EXPECT_FLOAT_EQ(0.75f, s.fades[1]);
    s = manager.SelectForCamera(1, CameraAt(3.0f), 0.125f);
    EXPECT_FLOAT_EQ(0.75f, s.fades[1]);

    // A camera first seen at time 0 still selects.
    EXPECT_EQ(2, manager.SelectForCamera(2, CameraAt(3.0f), 0.125f).masks[1]);
}

TEST_F(LODFixture, TheEighthLevelDoesNotCrossFadeToCulled)
{
    for (bool animated : {false, true})
    {
        LODGroupManager::GroupDesc group;
        group.instanceID = 55;
        group.fadeMode = 1;
        group.animateCrossFading = animated;
        for (int i = 0; i < 8; ++i)
        {
            LODGroupManager::Level level{0.9f - 0.1f * float(i), 0.5f, dynamic_array<int32_t>(kMemTempAlloc)};
            level.renderers.push_back(100 + i);
            group.levels.push_back(level);
        }
        LogCapture log;
        const LODGroupManager::GroupRecord& record = manager.GetGroupRecord(manager.AddGroup(group, Vector3f(), 1.0f));
        EXPECT_TRUE(log.Contains("Cross-fading from LOD7 to Culled is disabled.")) << log.ConsoleText();
        EXPECT_EQ(animated ? uint32_t(LODGroupManager::kFadeAnimatedLater) : 0u, record.fadeWords[7]) << animated;
        EXPECT_NE(0u, record.fadeWords[6]) << animated;
    }
}

TEST(LODGroupManagerPackFade, HalfwayNeverPacksExactlyHalf)
{
    const uint32_t low = LODGroupManager::PackFade(1, 3, 0.5f);
    const uint32_t high = LODGroupManager::PackFade(2, 3, 0.5001f);
    EXPECT_EQ(0x20000u | uint32_t(uint16_t(0.499f * 65535.0f)), low);
    EXPECT_EQ(0x30000u | uint32_t(uint16_t(0.501f * 65535.0f)), high);
    EXPECT_EQ(0x10000u | 32767u, LODGroupManager::PackFade(1, 1, 0.5f));
    EXPECT_EQ(0u, LODGroupManager::PackFade(1, 0, 0.5f));
    EXPECT_EQ(0u, LODGroupManager::PackFade(3, 3, 0.5f));  // both levels list the renderer
}

TEST(LODGroupManagerSystems, AManagerHoldsItsTwoTransformSystemsFromCreationToDestruction)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint64_t before = dispatch.GetRegisteredSystems();
    uint64_t added = 0;
    {
        LODGroupManager manager;
        added = dispatch.GetRegisteredSystems() & ~before;
        const uint64_t moves = dispatch.GetChangeMaskForInterests(3) & added;
        const uint64_t scale = dispatch.GetChangeMaskForInterests(4) & added;
        ASSERT_EQ(1, __builtin_popcountll(moves)) << "registered before any group";
        ASSERT_EQ(1, __builtin_popcountll(scale));
        EXPECT_EQ(added, moves | scale);
        EXPECT_EQ(0u, dispatch.GetChangeMaskForInterests(4) & moves);
        EXPECT_EQ(0u, dispatch.GetChangeMaskForInterests(3) & scale);
        EXPECT_STREQ("kSystemLODGroupPositionRotation", dispatch.GetSystemName(__builtin_ctzll(moves)));
        EXPECT_STREQ("kSystemLODGroupScale", dispatch.GetSystemName(__builtin_ctzll(scale)));
    }
    EXPECT_EQ(0u, dispatch.GetRegisteredSystems() & added);
}

TEST_F(LODFixture, AGroupPlacedByATransformFollowsItsMovesAndScaleAfterTheUpdate)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& go = CreateGameObject("LOD Group", "Transform", nullptr);
    Transform& transform = *go.QueryComponent<Transform>();
    transform.SetPosition(Vector3f(0, 0, -5));
    LODGroupManager::GroupDesc group = ThreeLevels(0, false);
    group.transform = &transform;
    group.localReferencePoint = Vector3f(0, 0, 1);
    const uint32_t index = manager.AddGroupWithTransform(group);
    EXPECT_EQ(Vector3f(0, 0, -4), manager.GetGroupRecord(index).referencePoint);
    // At the camera's place: level 0.
    EXPECT_EQ(1, Select(-4.0f));

    // A move reaches the record only through the update.
    transform.SetPosition(Vector3f(0, 0, 5));
    EXPECT_EQ(Vector3f(0, 0, -4), manager.GetGroupRecord(index).referencePoint);
    manager.UpdateGroups();
    EXPECT_EQ(Vector3f(0, 0, 6), manager.GetGroupRecord(index).referencePoint);
    EXPECT_EQ(4, Select(-3.0f));  // 9 away: the last level

    // Scale: the largest component scales the size and the thresholds (2, 4, 10 become 6, 12, 30);
    // the scaled local point moves the reference point too.
    transform.SetLocalScale(Vector3f(1, -3, 2));
    manager.UpdateGroups();
    EXPECT_FLOAT_EQ(3.0f, manager.GetGroupRecord(index).worldSize);
    EXPECT_FLOAT_EQ(30.0f, manager.GetGroupRecord(index).largestThreshold);
    EXPECT_EQ(Vector3f(0, 0, 7), manager.GetGroupRecord(index).referencePoint);
    EXPECT_EQ(1, Select(2.0f));  // 5 away: level 0 now

    // Renderer lists: which levels hold a renderer, and taking it out.
    uint32_t groupIndex = 0, mask = 0;
    manager.GetRendererLODInfo(index, 100, groupIndex, mask);
    EXPECT_EQ(index, groupIndex);
    EXPECT_EQ(7u, mask);
    LODGroupManager::RemoveRenderer(group, 100);
    manager.GetRendererLODInfo(index, 100, groupIndex, mask);
    EXPECT_EQ(0u, mask);
    manager.GetRendererLODInfo(0, 100, groupIndex, mask);
    EXPECT_EQ(0u, groupIndex);

    // A removed group selects nothing and no longer follows its transform.
    manager.RemoveGroup(index);
    EXPECT_EQ(0, Select(2.0f));
    transform.SetPosition(Vector3f(1, 1, 1));
    manager.UpdateGroups();
    EXPECT_EQ(Vector3f(0, 0, 0), manager.GetGroupRecord(index).referencePoint);
    DestroyObjectHighLevel(&go);
}
