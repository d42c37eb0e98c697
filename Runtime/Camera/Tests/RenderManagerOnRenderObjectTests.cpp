// The render manager's OnRenderObject list: the behaviour added last is called first, and one added
// by a call waits for the next pass.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderManager.h"

namespace
{
    // Kept outside the fixture because RecordCall is a free function and has no fixture object to
    // write to.
    std::vector<Behaviour*> s_Called;
    // When set, the next recorded call adds this node to the list while the pass is still running.
    BehaviourListNode* s_AddedByCall = nullptr;

    void RecordCall(Behaviour& behaviour)
    {
        s_Called.push_back(&behaviour);
        if (s_AddedByCall != nullptr)
        {
            GetRenderManager().AddOnRenderObject(*s_AddedByCall);
            // Cleared at once so that a pass adds the node a single time; otherwise each later
            // call of that pass would add it again.
            s_AddedByCall = nullptr;
        }
    }

    class RenderManagerOnRenderObject : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The callback belongs to the class, not to this test, so the previous one is kept and
            // TearDown puts it back.
            m_Previous = RenderManager::SetOnRenderObjectCallback(&RecordCall);
            for (int i = 0; i < 4; ++i)
            {
                m_Behaviours[i] = ObjectModelTests::NewTestObject<FlareLayer>();
                m_Nodes[i].behaviour = m_Behaviours[i];
            }
            s_Called.clear();
        }
        void TearDown() override
        {
            for (int i = 0; i < 4; ++i)
            {
                // Unlinking comes before destruction, and covers nodes that never joined: the
                // nodes are fixture members, so one left linked would leave the manager's list
                // pointing at freed memory.
                m_Nodes[i].RemoveFromList();
                Object::DestroyObject(m_Behaviours[i]);
            }
            RenderManager::SetOnRenderObjectCallback(m_Previous);
            s_AddedByCall = nullptr;
        }
        std::vector<Behaviour*> Pass()
        {
            s_Called.clear();
            GetRenderManager().InvokeOnRenderObjectCallbacks();
            return s_Called;
        }

        RenderManager::OnRenderObjectCallback m_Previous = nullptr;
        Behaviour* m_Behaviours[4] = {};
        BehaviourListNode m_Nodes[4];
    };
}

TEST_F(RenderManagerOnRenderObject, LatestAddedIsCalledFirst)
{
    RenderManager& manager = GetRenderManager();
    Behaviour* const* b = m_Behaviours;
    for (int i = 0; i < 3; ++i)
        manager.AddOnRenderObject(m_Nodes[i]);
    EXPECT_EQ((std::vector<Behaviour*>{b[2], b[1], b[0]}), Pass());
    // Adding again moves it to the front.
    manager.AddOnRenderObject(m_Nodes[0]);
    EXPECT_EQ((std::vector<Behaviour*>{b[0], b[2], b[1]}), Pass());

    // Node 3 joins during the call for b[0]. The running pass still makes its three calls, and the
    // following pass starts with b[3].
    s_AddedByCall = &m_Nodes[3];
    EXPECT_EQ((std::vector<Behaviour*>{b[0], b[2], b[1]}), Pass());
    EXPECT_EQ((std::vector<Behaviour*>{b[3], b[0], b[2], b[1]}), Pass());
}

TEST_F(RenderManagerOnRenderObject, CleanupUnlinksEveryBehaviour)
{
    RenderManager& manager = GetRenderManager();
    for (int i = 0; i < 2; ++i)
        manager.AddOnRenderObject(m_Nodes[i]);
    manager.Cleanup();
    EXPECT_EQ(0u, manager.GetOnRenderObjectCount());
    // An empty result shows that the pass reaches none of the former members, not just that the
    // count was reset.
    EXPECT_TRUE(Pass().empty());
    // The nodes are free to join again.
    manager.AddOnRenderObject(m_Nodes[1]);
    EXPECT_EQ((std::vector<Behaviour*>{m_Behaviours[1]}), Pass());
}
