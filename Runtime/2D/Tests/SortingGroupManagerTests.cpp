// Sorting groups: sort keys, marking renderers and groups dirty, the once-a-frame recompute that
// ranks a group's renderers, and the table of top-level groups.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Builds small GameObject hierarchies against the process-wide sorting group manager, changes
    // keys or enabled states, runs Update and reads the results back from the renderers and from
    // the copied table. Setters mark work as dirty and Update turns that into ranks, so a rank is
    // checked after an Update, while dirty flags and released slots are checked before it. The
    // manager may already exist when a test starts, so the fixture destroys it only if it was the
    // one to create it.
    class SortingGroupManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Must be read before Create, which makes Get non-null; TearDown uses it to leave a
            // manager that was already running in place.
            m_Created = SortingGroupManager::Get() == nullptr;
            SortingGroupManager::Create();
        }
        void TearDown() override
        {
            // Make needs an existing parent to attach a child, so walking backwards destroys
            // children before their parents. The objects also go before the manager, which still
            // has to take their groups out.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                DestroyObjectHighLevel(*it);
            if (m_Created)
                SortingGroupManager::Destroy();
        }
        // A null parent leaves the object at the root. The object is remembered for TearDown, so a
        // test must not destroy it itself.
        GameObject& Make(const char* name, GameObject* parent, const char* component)
        {
            GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
            if (parent)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
            m_Made.push_back(&go);
            return go;
        }
        // Precondition for both accessors: the object was made with that component, as the query
        // result is dereferenced directly.
        SortingGroup& Group(GameObject& go) { return *go.QueryComponent<SortingGroup>(); }
        SpriteRenderer& Sprite(GameObject& go) { return *go.QueryComponent<SpriteRenderer>(); }
        static SortingGroupManager& Manager() { return *SortingGroupManager::Get(); }

        std::vector<GameObject*> m_Made;
        bool m_Created = false;
    };
}

TEST(SortingGroupKeys, LayerThenOrderAsUnsignedKeys)
{
    // Each half is offset by 0x8000 and the layer takes the high word: -1 gives 0x7FFF and 5 gives
    // 0x8005, so the key is 0x7FFF8005.
    EXPECT_EQ(0x7FFF8005u, SortingGroupManager::MakeSortKey(-1, 5));
    EXPECT_EQ(0x80008000u, SortingGroupManager::MakeSortKey(0, 0));
    EXPECT_EQ(0x0000FFFFu, SortingGroupManager::MakeSortKey(-32768, 32767));
    // The offset keeps negative layers below zero in an unsigned compare; a plain cast would turn
    // -1 into 0xFFFF and sort it last.
    EXPECT_LT(SortingGroupManager::MakeSortKey(-1, 5), SortingGroupManager::MakeSortKey(0, 0));
}

TEST_F(SortingGroupManagerTest, UpdateRanksEachGroupsRenderersAndWritesTheTable)
{
    GameObject& root = Make("group", nullptr, "SortingGroup");
    root.QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    Group(root).SetSortingLayerValue(-1);
    Group(root).SetSortingOrder(5);
    GameObject& back = Make("back", &root, "SpriteRenderer");
    GameObject& front = Make("front", &root, "SpriteRenderer");
    // This one hangs below another renderer rather than directly below the group, so membership
    // has to reach through the hierarchy.
    GameObject& middle = Make("middle", &front, "SpriteRenderer");
    Sprite(back).SetSortingOrder(3);
    Sprite(front).SetSortingOrder(1);
    Sprite(middle).SetSortingOrder(1);
    GameObject& loose = Make("loose", nullptr, "SpriteRenderer");
    // The index is already valid here, before any Update: a group gets it on joining the manager,
    // not in the recompute.
    const uint32_t index = Group(root).GetIndex();
    ASSERT_NE(SortingGroupManager::kNoGroup, index);
    EXPECT_FALSE(Manager().IsDirtyListEmpty());
    EXPECT_TRUE(*SortingGroupManager::GetAnyGroupsWord()) << "the frame's update has work";

    Manager().Update();
    EXPECT_TRUE(Manager().IsDirtyListEmpty());
    EXPECT_FALSE(Group(root).IsDirty());
    // By their own keys, hierarchy order where equal.
    const struct
    {
        // front and middle tie at order 1, and the parent comes before its child. back has order 3
        // and ranks last although it was made first. loose has no group above it and keeps
        // kNoGroup with order 0.
        GameObject* go;
        uint32_t group, order;
    } expected[] = {{&front, index, 0}, {&middle, index, 1}, {&back, index, 2},
        {&loose, SortingGroupManager::kNoGroup, 0}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(e.group, Sprite(*e.go).GetSortingGroupID(0)) << e.go->GetName();
        EXPECT_EQ(e.order, Sprite(*e.go).GetSortingGroupOrder(0)) << e.go->GetName();
    }
    dynamic_array<SortingGroupSortData> table(kMemTempAlloc);
    Manager().CopySortingData(table);
    // Compared with the manager's own count, not with 1, because a manager that was already
    // running may hold other groups. The table is addressed by group index.
    ASSERT_EQ(Manager().GetGroupCount(), table.size());
    EXPECT_EQ(Vector3f(1, 2, 3), table[index].position);
    EXPECT_EQ(Vector3f(0, 0, 0), table[index].unused);
    EXPECT_EQ(0x7FFF8005u, table[index].sortKey);

    // A renderer's change reaches its group through its index; the group re-ranks at the next update.
    Sprite(back).SetSortingOrder(-4);
    EXPECT_TRUE(Group(root).IsDirty());
    Manager().Update();
    // -4 now sorts below front's 1, so back moves from rank 2 to 0 and front from 0 to 1.
    EXPECT_EQ(0u, Sprite(back).GetSortingGroupOrder(0));
    EXPECT_EQ(1u, Sprite(front).GetSortingGroupOrder(0));

    // Without groups the update has nothing to do.
    Manager().RemoveGroup(Group(root));
    // The word must agree with the remaining count, which is zero only if no group existed before
    // this test.
    EXPECT_EQ(Manager().GetGroupCount() != 0, *SortingGroupManager::GetAnyGroupsWord());
}

TEST_F(SortingGroupManagerTest, MarkingFindsTheNearestEnabledGroupAndIgnoresBadIndices)
{
    GameObject& outer = Make("outer", nullptr, "SortingGroup");
    GameObject& inner = Make("inner", &outer, "SortingGroup");
    GameObject& leaf = Make("leaf", &inner, "SpriteRenderer");
    Manager().Update();
    Group(inner).SetEnabled(false);
    // Leaving takes effect at once, before any Update: the group loses its index and its renderer
    // is released, so no renderer keeps an index that may be given to another group.
    EXPECT_EQ(SortingGroupManager::kNoGroup, Group(inner).GetIndex());
    EXPECT_EQ(SortingGroupManager::kNoGroup, Sprite(leaf).GetSortingGroupID(0)) << "the leaving group lets go";
    Manager().Update();
    EXPECT_EQ(Group(outer).GetIndex(), Sprite(leaf).GetSortingGroupID(0)) << "the outer group takes it again";

    // With the stored index gone, marking has to find the group by walking up from the leaf.
    Sprite(leaf).SetSortingGroupID(0, SortingGroupManager::kNoGroup);
    Manager().MarkRendererDirty(Sprite(leaf));
    EXPECT_TRUE(Group(outer).IsDirty()) << "the disabled inner group is passed over";
    // Empties the dirty list, so the check below sees just what the two bad indices do.
    Manager().Update();

    Manager().MarkGroupDirty(SortingGroupManager::kNoGroup);
    // The count is the first index past the end, the closest value that has to be refused.
    Manager().MarkGroupDirty(uint32_t(Manager().GetGroupCount()));
    EXPECT_TRUE(Manager().IsDirtyListEmpty());

    // Without any group a renderer's slots are cleared.
    GameObject& alone = Make("alone", nullptr, "SpriteRenderer");
    Sprite(alone).SetSortingGroupID(0, 77);
    Manager().MarkGroupDirty(77);
    Sprite(alone).SetSortingGroupID(0, SortingGroupManager::kNoGroup);
    // No parent of this sprite carries a group, so marking leaves its slot at kNoGroup and queues
    // nothing.
    Manager().MarkRendererDirty(Sprite(alone));
    EXPECT_EQ(SortingGroupManager::kNoGroup, Sprite(alone).GetSortingGroupID(0));
    EXPECT_TRUE(Manager().IsDirtyListEmpty());
}

TEST_F(SortingGroupManagerTest, NestedGroupRanksAsOneMemberOfTheGroupAboveIt)
{
    GameObject& outer = Make("outer", nullptr, "SortingGroup");
    GameObject& first = Make("first", &outer, "SpriteRenderer");
    GameObject& inner = Make("inner", &outer, "SortingGroup");
    GameObject& high = Make("high", &inner, "SpriteRenderer");
    GameObject& low = Make("low", &inner, "SpriteRenderer");
    GameObject& tied = Make("tied", &outer, "SpriteRenderer");
    GameObject& last = Make("last", &outer, "SpriteRenderer");
    Group(inner).SetSortingOrder(1);
    // 5 and -3 count only inside the inner group. Compared directly with the outer members, low
    // would come before first (0) and high after last (2).
    Sprite(high).SetSortingOrder(5);
    Sprite(low).SetSortingOrder(-3);
    Sprite(tied).SetSortingOrder(1);
    Sprite(last).SetSortingOrder(2);
    inner.QueryComponent<Transform>()->SetPosition(Vector3f(4, 0, 0));
    Manager().Update();

    struct Rank
    {
        GameObject* go;
        uint32_t order;
    };
    const auto expectRanks = [&](uint32_t group, std::initializer_list<Rank> ranks, const char* label) {
        for (const Rank& rank : ranks)
        {
            EXPECT_EQ(group, Sprite(*rank.go).GetSortingGroupID(0)) << label << ": " << rank.go->GetName();
            EXPECT_EQ(rank.order, Sprite(*rank.go).GetSortingGroupOrder(0)) << label << ": " << rank.go->GetName();
        }
    };
    // The inner group takes its key's place (before "tied" of the same key, by hierarchy order)
    // and keeps its renderers together in their own order.
    const uint32_t outerIndex = Group(outer).GetIndex();
    expectRanks(outerIndex, {{&first, 0}, {&low, 1}, {&high, 2}, {&tied, 3}, {&last, 4}}, "nested");
    // Renderers of the inner group carry the outer group's index, so the nesting itself shows only
    // in the parent index.
    EXPECT_EQ(outerIndex, Group(inner).GetParentIndex());
    EXPECT_EQ(SortingGroupManager::kNoGroup, Group(outer).GetParentIndex());
    EXPECT_TRUE(Manager().IsDirtyListEmpty());
    EXPECT_FALSE(Group(inner).IsDirty());
    dynamic_array<SortingGroupSortData> table(kMemTempAlloc);
    Manager().CopySortingData(table);
    // An absolute count: this test needs the two groups made here to be the only ones in the
    // manager.
    ASSERT_EQ(2u, table.size());
    // Zero is distinguishable from a written key, as even layer 0 with order 0 gives 0x80008000.
    EXPECT_EQ(0u, table[Group(inner).GetIndex()].sortKey) << "a nested group's element is not written";
    EXPECT_EQ(SortingGroupManager::MakeSortKey(0, 0), table[outerIndex].sortKey);

    // The inner group's own change re-ranks the whole tree in the same update.
    Group(inner).SetSortingOrder(3);
    Manager().Update();
    // Order 3 puts the inner group after last (2). Its two renderers move as a block, to ranks 3
    // and 4, and tied and last close the gap.
    expectRanks(outerIndex, {{&first, 0}, {&tied, 1}, {&last, 2}, {&low, 3}, {&high, 4}}, "moved");

    // Without the outer group the inner one is top-level and written to the table.
    Group(outer).SetEnabled(false);
    Manager().Update();
    // Read again after the outer group has left: the table now has one element, so the index has
    // to be 0 whatever it was before.
    const uint32_t innerIndex = Group(inner).GetIndex();
    EXPECT_EQ(SortingGroupManager::kNoGroup, Group(inner).GetParentIndex());
    expectRanks(innerIndex, {{&low, 0}, {&high, 1}}, "top-level");
    // These had the outer group as their only group, so the update must not leave them with its
    // old index.
    for (GameObject* released : {&first, &tied, &last})
        EXPECT_EQ(SortingGroupManager::kNoGroup, Sprite(*released).GetSortingGroupID(0)) << released->GetName();
    Manager().CopySortingData(table);
    // The same array held two elements before, so the copy has to replace its contents and not
    // append.
    ASSERT_EQ(1u, table.size());
    EXPECT_EQ(Vector3f(4, 0, 0), table[innerIndex].position);
    EXPECT_EQ(SortingGroupManager::MakeSortKey(0, 3), table[innerIndex].sortKey);
}
