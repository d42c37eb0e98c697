// A camera's cull around its OnPreCull callbacks, and the scene update every camera render begins with.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraRenderStepsTestSupport.h"

using namespace CameraRenderStepsTests;

namespace
{
    // What the OnPreCull callback makes current: another camera, and another stack state.
    Camera* s_OtherCamera = nullptr;
    CameraStackState* s_OtherStack = nullptr;
    void SwitchCurrentCameraInCull(const char* method, Camera&)
    {
        if (std::string(method) != "FireOnPreCull")
            return;
        GetRenderManager().SetCurrentCamera(s_OtherCamera);
        GetRenderManager().SetCurrentStackState(s_OtherStack);
    }

    class CountingParticles : public IParticleSystem
    {
    public:
        void SyncAllSystems() override { ++syncs; }
        int syncs = 0;
    };
}

// A callback that leaves another camera current has the frame's camera and its stack state put back
// before the cull goes on.
TEST_F(CameraRenderStepsFixture, ACullPutsBackTheCurrentCameraAndItsStackStateThatOnPreCullChanged)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Culled");
    Camera& other = MakeCamera("Other");
    RenderManager& manager = GetRenderManager();
    Camera* const savedCamera = manager.GetCurrentCamera();
    CameraStackState* const savedStack = manager.GetCurrentStackState();
    CameraStackState frameStack, otherStack;
    s_OtherCamera = &other;
    s_OtherStack = &otherStack;
    manager.SetCurrentCamera(&camera);
    manager.SetCurrentStackState(&frameStack);
    Camera::SetScriptEventHook(&SwitchCurrentCameraInCull);
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        EXPECT_TRUE(results.isCulled);
    }
    Camera::SetScriptEventHook(nullptr);
    EXPECT_EQ(&camera, manager.GetCurrentCamera());
    EXPECT_EQ(&frameStack, manager.GetCurrentStackState());
    manager.SetCurrentCamera(savedCamera);
    manager.SetCurrentStackState(savedStack);
    s_OtherCamera = nullptr;
    s_OtherStack = nullptr;
}

// The scene update of every render (a frame's, Camera.Render's, a scriptable pipeline's) lets the
// particles finish first.
TEST_F(CameraRenderStepsFixture, TheSceneUpdateForRenderingLetsTheParticlesFinishFirst)
{
    CountingParticles particles;
    IParticleSystem* saved = IsParticleSystemModuleStarted() ? &GetParticleSystemModule() : nullptr;
    SetParticleSystemModule(&particles);
    UpdateSceneForRendering();
    EXPECT_EQ(1, particles.syncs);
    SetParticleSystemModule(saved);
}
