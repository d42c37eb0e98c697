// A camera's cull and render around their script callbacks, and the scene update every camera render
// begins with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraRenderStepsTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

using namespace CameraRenderStepsTests;

namespace CameraCullCallbackTests
{
    // Gives its camera the held target texture when the camera's OnPreRender message arrives.
    class PreRenderTargetSwitch : public Component
    {
        LUDEX_DECLARE_OBJECT(PreRenderTargetSwitch, Component)
    public:
        PreRenderTargetSwitch(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<PreRenderTargetSwitch>(), kOnPreRender, &OnPreRender,
                nullptr);
        }
        static void OnPreRender(void* receiver, int32_t, MessageArgument&)
        {
            PreRenderTargetSwitch& self = *static_cast<PreRenderTargetSwitch*>(receiver);
            if (self.target != nullptr)
                self.GetGameObject().QueryComponent<Camera>()->SetTargetTexture(self.target->GetInstanceID());
        }
        RenderTexture* target = nullptr;
    };

    LUDEX_IMPLEMENT_CLASS_FULL(PreRenderTargetSwitch, Component, 900521, "",
        &ProduceObjectOfType<PreRenderTargetSwitch>, false, false, &PreRenderTargetSwitch::InitializeClass, nullptr,
        nullptr)
}

using CameraCullCallbackTests::PreRenderTargetSwitch;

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

namespace
{
    // The colour surface last bound on the device, and its viewport, when the managed OnPreRender event runs.
    RecordingGfxDevice* s_Device = nullptr;
    RenderSurfaceBase* s_BoundAtEvent = nullptr;
    RectInt s_ViewportAtEvent;
    void RecordTargetAtPreRender(const char* method, Camera&)
    {
        if (std::string(method) != "FireOnPreRender")
            return;
        const std::vector<GfxRenderTargetSetup> setups = s_Device->TargetSetups();
        s_BoundAtEvent = setups.empty() ? nullptr : setups.back().colors[0];
        s_ViewportAtEvent = s_Device->GetViewport();
    }
}

// A target the OnPreRender message gives the camera is bound, with the camera's viewport on it, when the
// managed event follows.
TEST_F(CameraRenderStepsFixture, ATargetGivenInOnPreRenderIsBoundWithItsViewportForTheManagedEvent)
{
    ScopedRecordingGfxDevice device;
    s_Device = &device.Device();
    Camera& camera = MakeCamera("Switched");
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    RenderTexture* texture = ObjectModelTests::NewTestObject<RenderTexture>();
    texture->SetWidth(40);
    texture->SetHeight(20);
    PreRenderTargetSwitch& switcher = *static_cast<PreRenderTargetSwitch*>(
        AddComponent(*camera.GetGameObjectPtr(), TypeOf<PreRenderTargetSwitch>()));
    switcher.target = texture;
    Camera::SetScriptEventHook(&RecordTargetAtPreRender);
    s_BoundAtEvent = nullptr;
    s_ViewportAtEvent = RectInt(-1, -1, -1, -1);
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        camera.Render(results, 0);
    }
    Camera::SetScriptEventHook(nullptr);
    ASSERT_NE(nullptr, texture->GetColorSurface());
    EXPECT_EQ(texture->GetColorSurface(), s_BoundAtEvent);
    EXPECT_EQ(RectInt(0, 0, 20, 10), s_ViewportAtEvent);
    camera.SetTargetTexture(0);
    Object::DestroyObject(texture);
    GetRenderBufferManager().CleanupAll();
    s_Device = nullptr;
}

namespace
{
    Transform* s_MovedAfterCulling = nullptr;

    void MoveRendererAfterCulling(const CullingOutput&, const RendererCullData*)
    {
        s_MovedAfterCulling->SetPosition(Vector3f(10, 0, 5));
    }
}

// A renderer that an after-culling callback moves has its new matrix and bounds when the cull ends,
// before the camera's nodes are drawn.
TEST_F(CameraRenderStepsFixture, ARendererMovedByAnAfterCullingCallbackIsUpdatedByTheCull)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Culling");
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
    GameObject& go = CreateGameObject("moved", "Transform", "SpriteRenderer", nullptr);
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(sprite);
    renderer.GetTransform().SetPosition(Vector3f(0, 0, 5));
    RendererScene& scene = GetRendererScene();
    GetRendererUpdateManager().UpdateAll(scene);
    ASSERT_EQ(0.0f, scene.GetBounds(renderer.GetSceneHandle()).GetCenter().x);

    s_MovedAfterCulling = &renderer.GetTransform();
    GlobalCallbacks::Get().afterCulling.Register(MoveRendererAfterCulling);
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        GlobalCallbacks::Get().afterCulling.Unregister(MoveRendererAfterCulling);
        ASSERT_TRUE(results.isCulled);
        // Read as render nodes copy it, without bringing the renderer up to date.
        const BaseRenderer& base = renderer;
        EXPECT_EQ(10.0f, base.GetTransformInfo().worldMatrix.GetPosition().x);
        EXPECT_EQ(10.0f, scene.GetBounds(renderer.GetSceneHandle()).GetCenter().x);
    }
    GlobalCallbacks::Get().afterCulling.Unregister(MoveRendererAfterCulling);
    s_MovedAfterCulling = nullptr;
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(sprite);
}

// A camera with its own replacement shader culls with it and its tag; a shader the request names wins.
TEST_F(CameraRenderStepsFixture, ACullUsesTheCamerasReplacementShaderUnlessTheRequestNamesOne)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Replaced");
    Shader* own = ObjectModelTests::NewTestObject<Shader>();
    Shader* requested = ObjectModelTests::NewTestObject<Shader>();
    camera.SetReplacementShader(own->GetInstanceID(), "RenderType");
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        ASSERT_TRUE(results.isCulled);
        EXPECT_EQ(own->GetInstanceID(), results.replacementShader);
        EXPECT_EQ(own, results.cullResults->replacementShader);
        EXPECT_EQ(ShaderTags::NameToID("RenderType"), results.cullResults->replacementTag);
    }
    {
        CameraCullResults results;
        camera.CullOutsideFrame(results, requested, "Opaque");
        ASSERT_TRUE(results.isCulled);
        EXPECT_EQ(requested, results.cullResults->replacementShader);
        EXPECT_EQ(ShaderTags::NameToID("Opaque"), results.cullResults->replacementTag);
    }
    camera.SetReplacementShader(0, core::string());
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        EXPECT_EQ(nullptr, results.cullResults->replacementShader);
    }
    Object::DestroyObject(own);
    Object::DestroyObject(requested);
}

namespace
{
    // The camera's script events and the sprites' culling callbacks, in the order they ran.
    std::vector<std::string> s_Order;
    Vector3f s_CallbackViewPosition;
    void RecordEventAndMoveInPreRender(const char* method, Camera& camera)
    {
        s_Order.push_back(method);
        if (std::string(method) == "FireOnPreRender")
            camera.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, 0));
    }
    void RecordSpriteCallback(BaseRenderer**, int32_t count, const CullingCallbackViewInfo& view)
    {
        s_Order.push_back("callback of " + std::to_string(count));
        s_CallbackViewPosition = view.position;
    }
}

// The per-type culling callbacks run in the render, after OnPreRender and with the view it left, once
// for a cull however often its results are rendered.
TEST_F(CameraRenderStepsFixture, PerTypeCullingCallbacksRunOnceAfterOnPreRenderWithTheViewItLeft)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = MakeCamera("Callbacks");
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
    GameObject& go = CreateGameObject("seen", "Transform", "SpriteRenderer", nullptr);
    go.QueryComponent<SpriteRenderer>()->SetSprite(sprite);
    go.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5));
    s_Order.clear();
    AddRendererTypeCullingCallback(kRendererSprite, &RecordSpriteCallback);
    Camera::SetScriptEventHook(&RecordEventAndMoveInPreRender);
    {
        CameraCullResults results;
        camera.CullForFrame(results);
        ASSERT_TRUE(results.isCulled);
        camera.Render(results, 0);
        camera.Render(results, 0);
    }
    Camera::SetScriptEventHook(nullptr);
    RemoveRendererTypeCullingCallback(kRendererSprite, &RecordSpriteCallback);
    const std::vector<std::string> expected = {"FireOnPreCull", "FireOnPreRender", "callback of 1", "FireOnPostRender",
        "FireOnPreRender", "FireOnPostRender"};
    EXPECT_EQ(expected, s_Order);
    EXPECT_EQ(Vector3f(0, 1, 0), s_CallbackViewPosition);
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(sprite);
}
