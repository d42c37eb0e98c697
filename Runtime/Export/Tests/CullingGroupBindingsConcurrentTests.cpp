// A culling group through the managed layer: a camera's cull hands the spheres whose visibility
// changed to the managed group's SendEvents, which calls its state-change callback once per
// sphere, as the spheres leave the camera's frustum and come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CullingGroup.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Testing/InstalledGlobals.h"

using namespace BindingsTests;

namespace CullingGroupBindingsTests
{
    // Keeps each event it is handed as "index:previous>current".
    struct StateRecorder : System::Object
    {
        static inline std::vector<std::string> seen;
        void Note(LudexEngine::CullingGroupEvent sphere)
        {
            seen.push_back(std::to_string(sphere.m_Index) + ":" + std::to_string(sphere.m_PrevState) + ">" +
                std::to_string(sphere.m_ThisState));
        }
    };

    class CullingGroupTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
    };

    class CullingGroupBindingsConcurrent : public BindingsTest
    {
    };
}

OSTREL_NAMESPACE(CullingGroupBindingsTests, "LudexBindingsTests.dll")
OSTREL_CLASS(CullingGroupBindingsTests::StateRecorder, System::Object)
{
    OSTREL_METHOD(Note)
}

using namespace CullingGroupBindingsTests;

TEST_F(CullingGroupBindingsConcurrent, TheManagedCallbackHearsSpheresLeaveAndReenterTheFrustum)
{
    ObjectModelTests::EnsureObjectModelStarted();
    CullingGroupTestScreen screen;
    ScreenManager* previousScreen = InstalledScreenManager();
    SetScreenManager(&screen);
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();

    auto* managed = ostrel::New<LudexEngine::CullingGroup>();
    auto* recorder = ostrel::New<StateRecorder>();
    managed->m_OnStateChanged = ostrel::NewDelegate<LudexEngine::CullingGroup::StateChanged, &StateRecorder::Note>(
        recorder);
    StateRecorder::seen.clear();
    {
        CullingGroup group;
        group.SetManagedObject(reinterpret_cast<ScriptingObjectPtr>(managed));
        // Three cubes' spheres in front of the camera, which looks down +z.
        BoundingSphere spheres[3] = {{-1, 0, 10, 0.5f}, {0, 0, 10, 0.5f}, {1, 0, 10, 0.5f}};
        group.SetBoundingSpheres(spheres, 3);
        group.SetBoundingSphereCount(3);
        group.SetTargetCamera(&camera);
        const auto cull = [&]() {
            CameraCullResults results;
            camera.CullForFrame(results);
        };
        cull();
        EXPECT_EQ((std::vector<std::string>{"0:0>128", "1:0>128", "2:0>128"}), StateRecorder::seen);

        // The first and the last cube move behind the camera: two changes, nothing for the middle one.
        StateRecorder::seen.clear();
        spheres[0].z = -10;
        spheres[2].z = -10;
        cull();
        EXPECT_EQ((std::vector<std::string>{"0:128>0", "2:128>0"}), StateRecorder::seen);
        // Nothing moved: nothing is sent.
        StateRecorder::seen.clear();
        cull();
        EXPECT_TRUE(StateRecorder::seen.empty());
        spheres[2].z = 10;
        cull();
        EXPECT_EQ((std::vector<std::string>{"2:0>128"}), StateRecorder::seen);
        // Without a callback the events go nowhere.
        managed->m_OnStateChanged = nullptr;
        StateRecorder::seen.clear();
        spheres[1].z = -10;
        cull();
        EXPECT_TRUE(StateRecorder::seen.empty());
    }
    EXPECT_NE(nullptr, Raised([] { LudexEngine::CullingGroup::SendEvents(nullptr, System::IntPtr{}, 1); }));
    DestroyObjectHighLevel(&cameraObject);
    SetScreenManager(previousScreen);
}
