// The mouse messages of one hit slot over frames: press, click and release, held, hover start,
// hover and end, and destroyed targets, which receive nothing; the GUI slot's hit through the
// camera's GUI layer; the walk over the cameras that fills the slots.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.CoreModule/GUILayer.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/RenderTexture.h"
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
            return SentMessages();
        }
        std::vector<std::string> SentMessages() const
        {
            std::vector<std::string> sent;
            size_t receiver = 0;
            for (const std::string& call : Engine().calls)
            {
                if (call.rfind("GameObject.SendMessage(", 0) != 0)
                    continue;
                const size_t open = call.find("(\"") + 2;
                const std::string message = call.substr(open, call.find('"', open) - open);
                const int32_t id = Engine().messageReceivers[receiver++];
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

// A receiver that destroys its object stops the messages that would follow in the same call.
TEST_F(SendMouseEventsTest, AnObjectDestroyedByItsReceiverGetsNoFurtherMessages)
{
    const auto destroyOn = [](const char* message) {
        Engine().onMessage = [message](GameObject* target, const std::string& name) {
            if (name == std::string("\"") + message + "\"")
                FakeEngine::DestroyNative(target);
        };
    };
    Frame(On(m_A), true, true);
    destroyOn("OnMouseClick");
    EXPECT_EQ((Sent{"OnMouseClick>A"}), Frame(On(m_A), false, false));

    destroyOn("OnMouseHoverStart");
    EXPECT_EQ((Sent{"OnMouseHoverStart>B"}), Frame(On(m_B), false, false));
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

namespace
{
    // The cameras of the fake engine, in its order, with what each answers.
    struct FakeCamera
    {
        Camera* camera = nullptr;
        int32_t cullingMask = -1;
        int32_t eventMask = -1;
        int32_t clearFlags = int32_t(CameraClearFlags::Depth);
        Rect pixelRect{0, 0, 100, 100};
        Vector3 direction{0, 0, 1};
        float nearPlane = 1.0f, farPlane = 11.0f;
        Texture* targetTexture = nullptr;
        GameObject* hit3D = nullptr;
        GameObject* hit2D = nullptr;
    };
    std::vector<FakeCamera> s_Cameras;
    std::vector<std::string> s_Casts;  // "3D|2D camera-index distance mask"

    FakeCamera& CameraOf(System::Object* camera)
    {
        for (FakeCamera& fake : s_Cameras)
        {
            if (static_cast<System::Object*>(fake.camera) == camera)
                return fake;
        }
        static FakeCamera none;
        return none;
    }
    int32_t FakeAllCamerasCount()
    {
        return int32_t(s_Cameras.size());
    }
    int32_t FakeAllCameras(System::Object* array)
    {
        auto* cameras = reinterpret_cast<ostrel::Array<ostrel::Ref<Camera>>*>(array);
        for (size_t i = 0; i < s_Cameras.size(); ++i)
            (*cameras)[int32_t(i)] = s_Cameras[i].camera;
        return int32_t(s_Cameras.size());
    }
    int32_t FakeZero(System::Object*)
    {
        return 0;
    }
    int32_t FakeNoDisplayInformation(int32_t, int32_t, void* x, void* y)
    {
        *static_cast<int32_t*>(x) = 0;
        *static_cast<int32_t*>(y) = 0;
        return 0;
    }
    System::Object* FakeTargetTexture(System::Object* camera)
    {
        return CameraOf(camera).targetTexture;
    }
    void FakePixelRect(System::Object* camera, void* rect)
    {
        *static_cast<Rect*>(rect) = CameraOf(camera).pixelRect;
    }
    int32_t FakeCullingMask(System::Object* camera)
    {
        return CameraOf(camera).cullingMask;
    }
    int32_t FakeEventMask(System::Object* camera)
    {
        return CameraOf(camera).eventMask;
    }
    int32_t FakeClearFlags(System::Object* camera)
    {
        return CameraOf(camera).clearFlags;
    }
    void FakeScreenPointToRay(System::Object* camera, void* point, int32_t, void* ray)
    {
        const Vector2 p = *static_cast<Vector2*>(point);
        *static_cast<Ray*>(ray) = Ray{Vector3{p.x, p.y, 0}, CameraOf(camera).direction};
    }
    float FakeNearPlane(System::Object* camera)
    {
        return CameraOf(camera).nearPlane;
    }
    float FakeFarPlane(System::Object* camera)
    {
        return CameraOf(camera).farPlane;
    }
    template<bool kIs2D>
    System::Object* FakeRaycast(System::Object* camera, void*, float distance, int32_t mask)
    {
        size_t index = 0;
        while (index < s_Cameras.size() && static_cast<System::Object*>(s_Cameras[index].camera) != camera)
            ++index;
        s_Casts.push_back(std::string(kIs2D ? "2D " : "3D ") + std::to_string(index) + " " +
            (std::isinf(distance) ? std::string("inf") : std::to_string(int(distance))) + " " + std::to_string(mask));
        return kIs2D ? CameraOf(camera).hit2D : CameraOf(camera).hit3D;
    }
    void FakeMousePosition(void* position)
    {
        *static_cast<Vector3*>(position) = Vector3{5, 5, 0};
    }
    uint8_t FakeButtonUp(int32_t)
    {
        return 0;
    }

    class SendMouseEventsCameraTest : public SendMouseEventsGUITest
    {
    protected:
        static void SetUpTestSuite()
        {
            SendMouseEventsGUITest::SetUpTestSuite();
            const std::pair<const char*, const void*> calls[] = {
                {"LudexEngine.Camera::GetAllCamerasCount", (const void*)&FakeAllCamerasCount},
                {"LudexEngine.Camera::GetAllCamerasImpl", (const void*)&FakeAllCameras},
                {"LudexEngine.Camera::get_targetTexture", (const void*)&FakeTargetTexture},
                {"LudexEngine.Camera::get_targetDisplay", (const void*)&FakeZero},
                {"LudexEngine.Display::RelativeMouseAtImpl", (const void*)&FakeNoDisplayInformation},
                {"LudexEngine.Camera::get_pixelRect_Injected", (const void*)&FakePixelRect},
                {"LudexEngine.Camera::get_cullingMask", (const void*)&FakeCullingMask},
                {"LudexEngine.Camera::get_eventMask", (const void*)&FakeEventMask},
                {"LudexEngine.Camera::get_clearFlags", (const void*)&FakeClearFlags},
                {"LudexEngine.Camera::ScreenPointToRay_Injected", (const void*)&FakeScreenPointToRay},
                {"LudexEngine.Camera::get_nearClipPlane", (const void*)&FakeNearPlane},
                {"LudexEngine.Camera::get_farClipPlane", (const void*)&FakeFarPlane},
                {"LudexEngine.CameraRaycastHelper::RaycastTry_Injected", (const void*)&FakeRaycast<false>},
                {"LudexEngine.CameraRaycastHelper::RaycastTry2D_Injected", (const void*)&FakeRaycast<true>},
                {"LudexEngine.Input::get_mousePosition_Injected", (const void*)&FakeMousePosition},
                {"LudexEngine.Input::GetMouseButton", (const void*)&FakeButtonUp},
                {"LudexEngine.Input::GetMouseButtonDown", (const void*)&FakeButtonUp},
            };
            for (const auto& call : calls)
                ostrel_api_add_internal_call(call.first, call.second);
        }
        void TearDown() override
        {
            s_Cameras.clear();
            s_ElementUnderPoint = nullptr;
            SendMouseEventsGUITest::TearDown();
        }
        FakeCamera& AddCamera()
        {
            s_Cameras.push_back(FakeCamera());
            s_Cameras.back().camera = AttachNew<Camera>(NewBound<GameObject>());
            return s_Cameras.back();
        }
        // The messages and casts of one dispatch.
        std::vector<std::string> Dispatch()
        {
            Engine().calls.clear();
            Engine().messageReceivers.clear();
            s_Casts.clear();
            SendMouseEvents::DoSendMouseEvents(1);
            return SentMessages();
        }
    };
}

// The cameras are walked in the engine's order and a later one wins a slot; a later camera that clears
// erases the physics hits of an earlier one, one that does not clear leaves them. A camera with no event
// layers feeds only the GUI slot; a camera rendering into a texture or not under the pointer is skipped.
TEST_F(SendMouseEventsCameraTest, LaterCamerasWinTheSlotsAndClearingCamerasEraseThem)
{
    FakeCamera& first = AddCamera();
    first.cullingMask = 0xF0;
    first.eventMask = 0x3C;
    first.direction = Vector3{0, 0, 2};
    first.hit3D = m_A;
    first.hit2D = m_A;
    AddCamera().clearFlags = int32_t(CameraClearFlags::SolidColor);
    FakeCamera& gui = AddCamera();
    gui.eventMask = 0;
    gui.hit3D = m_B;
    AddCamera().pixelRect = Rect{10, 10, 50, 50};
    RenderTexture* texture = NewBound<RenderTexture>();
    AddCamera().targetTexture = texture;

    EXPECT_EQ(Sent{}, Dispatch()) << "the clearing camera erased both physics hits";
    EXPECT_EQ((std::vector<std::string>{"3D 0 5 48", "2D 0 5 48", "3D 1 10 -1", "2D 1 10 -1"}), s_Casts);

    s_Cameras[1].clearFlags = int32_t(CameraClearFlags::Depth);
    s_Cameras[1].direction = Vector3{1, 0, 0};
    EXPECT_EQ((Sent{"OnMouseHoverStart>A", "OnMouseHover>A", "OnMouseHoverStart>A", "OnMouseHover>A"}), Dispatch());
    EXPECT_EQ("3D 1 inf -1", s_Casts[2]) << "a ray parallel to the screen is not limited";

    s_Cameras[1].hit2D = m_B;
    AttachNew<LudexEngine::GUILayer>(s_Cameras[2].camera->get_gameObject());
    s_ElementUnderPoint = AttachNew<TestGUIElement>(m_B);
    EXPECT_EQ((Sent{"OnMouseHoverStart>B", "OnMouseHover>B", "OnMouseHover>A", "OnMouseHoverEnd>A",
                  "OnMouseHoverStart>B", "OnMouseHover>B"}),
        Dispatch());
    EXPECT_EQ(4u, s_Casts.size()) << "the camera without event layers casts nothing";

    SendMouseEvents::SetMouseMoved();
    EXPECT_EQ((Sent{"OnMouseHoverEnd>B", "OnMouseHoverEnd>A", "OnMouseHoverEnd>B"}), Dispatch())
        << "a pointer the GUI used is over nothing";
    EXPECT_TRUE(s_Casts.empty());
}
