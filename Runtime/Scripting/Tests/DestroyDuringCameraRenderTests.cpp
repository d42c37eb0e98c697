/*
 * Renders a camera and destroys it, or an object above it, from inside the callbacks it fires
 * during that render, then checks which destroys are refused, which wait and which take effect at
 * once. A plain function installed as the camera's script event hook does the destroying, and the
 * tests tell it what to destroy, when and how through file-level variables. Those variables must
 * be set before a render starts. The fixture builds a rig with a child camera and looks both up by
 * instance ID afterwards, since a pointer kept across a destroy may dangle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    class DestroyTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 320; }
        int32_t GetHeight() override { return 240; }
    };

    // What a script (or native code, which no refusal stops) destroys from inside the camera's callback.
    const char* s_Event = nullptr;
    // Null means nothing is left to destroy. The hook clears it after one destroy, so a render
    // carries out at most one.
    Object* s_Target = nullptr;
    bool s_Deferred = false;
    bool s_Native = false;
    // One entry per callback in call order, written as event and object name, for example
    // "FireOnPreCull:Eye".
    std::vector<std::string> s_Events;

    void DestroyFromCallback(const char* method, Camera& camera)
    {
        // Recorded before the destroy, because the camera and its game object may be gone
        // afterwards.
        s_Events.push_back(std::string(method) + ":" + camera.GetGameObject().GetName());
        // The null test has to come first: s_Event is null until a test sets it, and a std::string
        // must not be compared with a null pointer.
        if (s_Target == nullptr || std::string(method) != s_Event)
            return;
        // s_Native wins over s_Deferred, so s_Deferred only matters for a destroy that goes
        // through scripting.
        if (s_Native)
            DestroyObjectHighLevel(s_Target);
        else if (s_Deferred)
            Scripting::DestroyObjectFromScripting(s_Target->GetInstanceID(), 0.0f);
        else
            Scripting::DestroyObjectFromScriptingImmediate(s_Target);
        // The pointer may dangle from here on; later callbacks of the same render only add to
        // s_Events.
        s_Target = nullptr;
    }

    struct DestroyDuringCameraRenderTest : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            // A manager is made only when none is installed. A non-null m_Calls therefore means
            // that this fixture owns it and that TearDown must remove it.
            if (GetDelayedCallManagerPtr() == nullptr)
            {
                m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                    TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kDelayedCallManager, m_Calls);
            }
            MakeRig();
            Camera::SetScriptEventHook(&DestroyFromCallback);
        }
        // Replaces the rig, so it can be called again after a test has destroyed the camera or all
        // of the rig. The old rig is found by ID because m_Rig may dangle; on the first call the
        // ID is 0 and there is nothing to destroy.
        void MakeRig()
        {
            if (GameObject* rig = PPtr<GameObject>::FromInstanceID(m_RigID))
                DestroyObjectHighLevel(rig);
            m_Rig = &CreateGameObject("Rig", "Transform", nullptr);
            m_RigID = m_Rig->GetInstanceID();
            GameObject& eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
            // The parent link makes Rig an ancestor of the camera, so destroying Rig takes the
            // camera with it.
            eye.QueryTransform()->SetParent(m_Rig->QueryTransform());
            m_Camera = eye.QueryComponent<Camera>();
            m_CameraID = m_Camera->GetInstanceID();
        }
        void TearDown() override
        {
            Camera::SetScriptEventHook(nullptr);
            s_Target = nullptr;
            s_Native = s_Deferred = false;
            s_Events.clear();
            if (GameObject* rig = PPtr<GameObject>::FromInstanceID(m_RigID))
                DestroyObjectHighLevel(rig);
            if (m_Calls != nullptr)
            {
                // The context slot is emptied before the manager is destroyed, so that it never
                // holds a dangling pointer.
                SetManagerInContext(kDelayedCallManager, nullptr);
                Object::DestroyObject(m_Calls);
            }
            SetScreenManager(m_PreviousScreen);
        }
        // Leaves s_Native alone; it is false here unless a test sets it, so the destroy goes
        // through scripting.
        void RenderWhileDestroying(const char* event, Object* target, bool deferred)
        {
            s_Event = event;
            s_Target = target;
            s_Deferred = deferred;
            ScopedRecordingGfxDevice device;
            GetRenderManager().RenderCameras(0);
        }
        // Asks by ID and never reads m_Camera, which may point to a destroyed object.
        bool CameraAlive() const { return PPtr<Camera>::FromInstanceID(m_CameraID).operator Camera*() != nullptr; }

        DestroyTestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        DelayedCallManager* m_Calls = nullptr;
        GameObject* m_Rig = nullptr;
        int32_t m_RigID = 0;
        Camera* m_Camera = nullptr;
        int32_t m_CameraID = 0;
    };
}

// The render goes on with the camera after each callback, so an immediate destroy that would take the
// camera is refused; once the render is over the same destroy goes through.
TEST_F(DestroyDuringCameraRenderTest, ImmediateDestroyOfTheRenderingCameraOrAnObjectAboveItIsRefused)
{
    enum Which
    {
        kCameraComponent,
        kCameraObject,
        kAncestor
    };
    const struct
    {
        const char* event;
        Which which;
        const char* name;
    } cases[] = {
        {"FireOnPreRender", kCameraObject, "Eye"},
        {"FireOnPreRender", kAncestor, "Rig"},
        {"FireOnPostRender", kCameraComponent, "Eye"},
        {"FireOnPostRender", kCameraObject, "Eye"},
        {"FireOnPostRender", kAncestor, "Rig"},
    };
    // All cases share one rig, which works only because each destroy is refused. The ASSERT on
    // CameraAlive ends the test before m_Camera could be used after a destroy.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.event) + " " + c.name + " " + std::to_string(int(c.which)));
        Object* target = c.which == kCameraComponent ? static_cast<Object*>(m_Camera)
            : c.which == kCameraObject
            ? static_cast<Object*>(&m_Camera->GetGameObject())
            : static_cast<Object*>(m_Rig);
        LogCapture log;
        RenderWhileDestroying(c.event, target, false);
        EXPECT_TRUE(log.Contains("Destroying object \"" + std::string(c.name) + "\" is not allowed at this time."));
        ASSERT_TRUE(CameraAlive());
        EXPECT_FALSE(m_Camera->IsRendering());
    }

    LogCapture log;
    Scripting::DestroyObjectFromScriptingImmediate(&m_Camera->GetGameObject());
    EXPECT_FALSE(CameraAlive());
    EXPECT_FALSE(log.Contains("not allowed at this time"));
}

TEST_F(DestroyDuringCameraRenderTest, DeferredDestroyOfTheCamerasHierarchyRunsAfterTheRender)
{
    LogCapture log;
    RenderWhileDestroying("FireOnPreRender", m_Rig, true);
    EXPECT_FALSE(log.Contains("not allowed at this time"));
    EXPECT_TRUE(CameraAlive());
    // The destroy was queued with a delay of 0, yet the camera outlived the render; it is this
    // update that carries it out.
    GetDelayedCallManager().Update(0xFFFF);
    EXPECT_FALSE(CameraAlive());
    EXPECT_EQ(nullptr, PPtr<GameObject>::FromInstanceID(m_RigID).operator GameObject*());
}

// A destroy that goes through from the camera's callbacks (a script's in OnPreCull, before the render has
// begun; native code's in any of them) ends that camera's work at once, in the frame's camera loop and in a
// script's Camera.Render alike; the frame's other cameras still render.
TEST_F(DestroyDuringCameraRenderTest, CameraDestroyedByItsCallbacksIsNotTouchedAgain)
{
    GameObject& other = CreateGameObject("Other", "Transform", "Camera", nullptr);
    const int32_t otherID = other.GetInstanceID();
    // Depth 1 puts Other after Eye in the frame, the order in which the expected events are
    // listed.
    other.QueryComponent<Camera>()->SetDepth(1.0f);
    const struct
    {
        const char* event;
        bool native;
        bool component;
    } cases[] = {
        {"FireOnPreCull", false, true},
        {"FireOnPreCull", false, false},
        {"FireOnPreRender", true, false},
        {"FireOnPostRender", true, false},
    };
    for (const auto& c : cases)
        for (const bool scriptRender : {false, true})
        {
            SCOPED_TRACE(std::string(c.event) + (c.native ? " native" : " script") +
                (c.component ? " component" : " game object") + (scriptRender ? " Camera.Render" : " frame"));
            // The previous pass destroyed the camera, so m_Camera is stale until a new rig is
            // made.
            MakeRig();
            s_Event = c.event;
            s_Target = c.component ? static_cast<Object*>(m_Camera) : static_cast<Object*>(&m_Camera->GetGameObject());
            s_Native = c.native;
            s_Deferred = false;
            s_Events.clear();
            LogCapture log;
            {
                ScopedRecordingGfxDevice device;
                if (scriptRender)
                    m_Camera->ScriptRender();
                else
                    GetRenderManager().RenderCameras(0);
            }
            EXPECT_FALSE(CameraAlive());
            EXPECT_FALSE(log.Contains("not allowed at this time"));
            // Eye's events end with the one that destroyed it. For FireOnPreRender in a frame that
            // gives two Eye events and then all three of Other, five in total; with ScriptRender
            // only the two Eye events remain, as Other is not rendered.
            std::vector<std::string> expected;
            for (const char* event : {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"})
            {
                expected.push_back(std::string(event) + ":Eye");
                if (std::string(event) == c.event)
                    break;
            }
            if (!scriptRender)
                for (const char* event : {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"})
                    expected.push_back(std::string(event) + ":Other");
            EXPECT_EQ(expected, s_Events);
        }
    // Other is not part of the rig, so TearDown would leave it behind.
    DestroyObjectHighLevel(PPtr<GameObject>::FromInstanceID(otherID));
}
