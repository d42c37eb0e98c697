// The mouse messages of one hit slot over frames: press, click and release, held, hover start,
// hover and end, and destroyed targets, which receive nothing; the GUI slot's hit through the
// camera's GUI layer.
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.CoreModule/GUILayer.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.InputLegacyModule/SendMouseEvents.h"

using namespace CoreModuleTests;
using namespace LudexEngine;

namespace
{
    class SendMouseEventsTest : public CoreModuleTest
    {
    protected:
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            m_Camera = NewBound<Camera>();
            m_A = NewBound<GameObject>();
            m_B = NewBound<GameObject>();
            m_IdA = Id(m_A);
            m_IdB = Id(m_B);
            // Each test starts from released slots that hover nothing.
            ReleaseSlots();
            Engine().calls.clear();
            Engine().messageReceivers.clear();
        }
        void TearDown() override
        {
            // The slots let go of this test's objects while they still exist.
            ReleaseSlots();
            CoreModuleTest::TearDown();
        }
        static void ReleaseSlots()
        {
            for (int32_t slot = 0; slot < SendMouseEvents::kHitSlotCount; ++slot)
                SendMouseEvents::SendEvents(slot, SendMouseEvents::HitInfo(), false, false);
        }

        SendMouseEvents::HitInfo On(GameObject* target) const { return SendMouseEvents::HitInfo{target, m_Camera}; }
        static SendMouseEvents::HitInfo Nothing() { return SendMouseEvents::HitInfo(); }

        // "message>receiver" of every message one call sent, receivers named "A" and "B".
        std::vector<std::string> Frame(SendMouseEvents::HitInfo hit, bool down, bool held, int32_t slot = 1)
        {
            Engine().calls.clear();
            Engine().messageReceivers.clear();
            SendMouseEvents::SendEvents(slot, hit, down, held);
            std::vector<std::string> sent;
            for (size_t i = 0; i < Engine().calls.size(); ++i)
            {
                const std::string& call = Engine().calls[i];
                const size_t open = call.find("(\"") + 2;
                const std::string message = call.substr(open, call.find('"', open) - open);
                const int32_t id = Engine().messageReceivers[i];
                sent.push_back(message + ">" + (id == m_IdA ? "A" : id == m_IdB ? "B" : "?"));
            }
            return sent;
        }
        static int32_t Id(GameObject* object)
        {
            return static_cast<FakeNative*>(object->m_CachedPtr.value)->instanceID;
        }

        Camera* m_Camera = nullptr;
        GameObject* m_A = nullptr;
        GameObject* m_B = nullptr;
        int32_t m_IdA = 0, m_IdB = 0;
    };

    using Sent = std::vector<std::string>;
}

TEST_F(SendMouseEventsTest, PressAndReleaseOverTheSameObjectClicksIt)
{
    EXPECT_EQ((Sent{"OnMousePress>A", "OnMouseHoverStart>A", "OnMouseHover>A"}), Frame(On(m_A), true, true));
    EXPECT_EQ((Sent{"OnMouseHeld>A", "OnMouseHover>A"}), Frame(On(m_A), false, true));
    EXPECT_EQ((Sent{"OnMouseClick>A", "OnMouseRelease>A", "OnMouseHover>A"}), Frame(On(m_A), false, false));
    EXPECT_EQ((Sent{"OnMouseHover>A"}), Frame(On(m_A), false, false)) << "released: no more button messages";
}

TEST_F(SendMouseEventsTest, ReleasingElsewhereOnlyReleasesThePressedObject)
{
    Frame(On(m_A), true, true);
    EXPECT_EQ((Sent{"OnMouseHeld>A", "OnMouseHoverEnd>A", "OnMouseHoverStart>B", "OnMouseHover>B"}),
        Frame(On(m_B), false, true))
        << "held after leaving it";
    EXPECT_EQ((Sent{"OnMouseHeld>A", "OnMouseHoverEnd>B"}), Frame(Nothing(), false, true));
    EXPECT_EQ((Sent{"OnMouseRelease>A", "OnMouseHoverStart>B", "OnMouseHover>B"}), Frame(On(m_B), false, false));
    EXPECT_EQ((Sent{"OnMousePress>A", "OnMouseHoverEnd>B", "OnMouseHoverStart>A", "OnMouseHover>A"}),
        Frame(On(m_A), true, true));
    EXPECT_EQ((Sent{"OnMouseRelease>A", "OnMouseHoverEnd>A"}), Frame(Nothing(), false, false));
}

TEST_F(SendMouseEventsTest, HoverMovesFromObjectToObjectAndSlotsAreTrackedApart)
{
    EXPECT_EQ((Sent{"OnMouseHoverStart>A", "OnMouseHover>A"}), Frame(On(m_A), false, false));
    EXPECT_EQ((Sent{"OnMouseHoverEnd>A", "OnMouseHoverStart>B", "OnMouseHover>B"}), Frame(On(m_B), false, false));
    EXPECT_EQ((Sent{"OnMouseHover>B"}), Frame(On(m_B), false, false));
    EXPECT_EQ((Sent{"OnMouseHoverStart>A", "OnMouseHover>A"}), Frame(On(m_A), false, false, 2)) << "another slot";
    EXPECT_EQ((Sent{"OnMouseHover>B"}), Frame(On(m_B), false, false, 1));
    EXPECT_EQ(Sent{}, Frame(Nothing(), true, true, 0)) << "a press over nothing does nothing";
}

TEST_F(SendMouseEventsTest, DestroyedTargetsReceiveNothing)
{
    Frame(On(m_A), true, true);
    FakeEngine::DestroyNative(m_A);
    EXPECT_EQ(Sent{}, Frame(On(m_A), false, true)) << "neither held nor hovered";
    EXPECT_EQ(Sent{}, Frame(On(m_A), false, false));
    EXPECT_EQ((Sent{"OnMouseHoverStart>B", "OnMouseHover>B"}), Frame(On(m_B), false, false));
    FakeEngine::DestroyNative(m_Camera);
    EXPECT_EQ(Sent{}, Frame(On(m_B), true, true)) << "a hit through a destroyed camera is no hit";
}

namespace CoreModuleTests
{
    struct TestGUIElement : LudexEngine::GUIElement
    {
    };
}

OSTREL_CLASS(CoreModuleTests::TestGUIElement, LudexEngine::GUIElement)
{}

namespace
{
    LudexEngine::GUIElement* s_ElementUnderPoint = nullptr;
    std::vector<std::pair<float, float>> s_HitPoints;
    LudexEngine::GUIElement* FakeGUILayerHitTest(LudexEngine::GUILayer*, LudexEngine::Vector2* point)
    {
        s_HitPoints.emplace_back(point->x, point->y);
        return s_ElementUnderPoint;
    }

    class SendMouseEventsGUITest : public SendMouseEventsTest
    {
    protected:
        static void SetUpTestSuite()
        {
            SendMouseEventsTest::SetUpTestSuite();
            ostrel_api_add_internal_call("LudexEngine.GUILayer::HitTest_Injected",
                reinterpret_cast<const void*>(&FakeGUILayerHitTest));
        }
        template<typename T>
        T* AttachNew(GameObject* gameObject)
        {
            T* component = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
            Engine().Attach(gameObject, component);
            return component;
        }
    };
}

// The GUI slot takes the element under the point with its game object and the camera, or no hit;
// a camera without a GUI layer leaves the slot as it was.
TEST_F(SendMouseEventsGUITest, TheGUISlotHitsTheElementUnderThePointThroughTheCamerasLayer)
{
    GameObject* eye = NewBound<GameObject>();
    Camera* camera = AttachNew<Camera>(eye);
    LudexEngine::GUIElement* element = AttachNew<TestGUIElement>(m_A);
    SendMouseEvents::HitInfo slot = On(m_B);
    s_HitPoints.clear();
    SendMouseEvents::HitTestLegacyGUI(camera, Vector3{10.0f, 20.0f, 5.0f}, slot);
    EXPECT_TRUE(s_HitPoints.empty()) << "no layer";
    EXPECT_EQ(m_B, slot.target.Get());

    AttachNew<LudexEngine::GUILayer>(eye);
    s_ElementUnderPoint = element;
    SendMouseEvents::HitTestLegacyGUI(camera, Vector3{10.0f, 20.0f, 5.0f}, slot);
    EXPECT_EQ((std::vector<std::pair<float, float>>{{10.0f, 20.0f}}), s_HitPoints);
    EXPECT_EQ(m_A, slot.target.Get());
    EXPECT_EQ(camera, slot.camera.Get());

    s_ElementUnderPoint = nullptr;
    SendMouseEvents::HitTestLegacyGUI(camera, Vector3{300.0f, 20.0f, 5.0f}, slot);
    EXPECT_FALSE(slot.exists());
}
