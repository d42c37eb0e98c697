// The hand-off to a managed render pipeline: which cameras reach the pipeline's entry, what a
// context clears when the call and the context end, the blit material made once, the culling
// parameters a camera yields, the default materials the asset's getters supply, and the small
// state, overlap and shadow-path tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCulling.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // The recursion test counts captured messages that equal this text exactly, so a change of
    // wording in the context must be made here too or the count drops to zero.
    const char* const kRecursionMessage =
        "Recursive rendering is not supported in SRP (are you calling Camera.Render from within a render pipeline?).";
    // The blit test looks for this text twice, once expecting it and once expecting its absence.
    // The first check keeps the second meaningful: if the wording drifted, the absence would hold
    // for the wrong reason.
    const char* const kNoBlitMessage = "Unable to use Blit. Shader is not yet initialized!";

    // A fixed 800 by 400 screen. The culling test depends on these numbers: a full viewport
    // becomes the pixel rectangle (0, 0, 800, 400) and the aspect 800 / 400 = 2.
    class PipelineTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 800; }
        int32_t GetHeight() override { return 400; }
    };

    // Compares all sixteen elements with an absolute tolerance of 1e-5. The tolerance does not
    // scale with the values, so large elements have to agree almost exactly.
    bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > 1e-5f)
                return false;
        return true;
    }

    // The result is handed straight to a camera's list through Add, and the tests never delete it
    // themselves. It goes when that list is cleared, by a render call, by the end of a context or
    // by ClearAllIntermediateRenderers.
    IntermediateRenderer* NewIntermediate()
    {
        return LUDEX_NEW(IntermediateRenderer, kMemRenderer)(5, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    }

    // What the test pipeline entry saw.
    struct EntryRecord
    {
        // Nested calls count as well, so one outer call that recurses ends at 1 + 2 = 3.
        int calls = 0;
        ScriptingObjectPtr asset = nullptr;
        std::vector<int32_t> cameraIDs;
        // Overwritten on each entry. After a recursing call it holds what the last nested entry
        // saw, not the outer one.
        bool renderingDuringCall = false;
        // One-shot: TestEntry clears it before it renders again, which limits the nesting to one
        // level.
        bool recurse = false;
        bool occlusionDueAtEntry = false;
    };
    // The hook is a plain function pointer without user data, so the record has to live at file
    // level. SetUp resets it, and a test that wants to count afresh assigns a new EntryRecord.
    EntryRecord s_Entry;
    std::vector<std::pair<int32_t, void*>> s_CameraCallbacks;

    // Stores the user pointer next to the camera's ID, so a test can check both the order of the
    // callbacks and that the pointer given to Render arrives unchanged.
    void RecordCameraCallback(Camera& camera, void* userData)
    {
        s_CameraCallbacks.push_back({camera.GetInstanceID(), userData});
    }

    // Takes the pipeline's place inside ScriptableRenderContext::Render. It notes the state at
    // entry first, then walks the cameras in the order given and asks the context to run the
    // per-camera callback, which is what fills s_CameraCallbacks when Render was given
    // RecordCameraCallback.
    void TestEntry(ScriptingObjectPtr asset, Camera* const* cameras, size_t count, ScriptableRenderContext* context)
    {
        ++s_Entry.calls;
        s_Entry.asset = asset;
        s_Entry.renderingDuringCall = ScriptableRenderContext::IsRenderingInProgress();
        // Sampled before any camera is touched, so it tells whether the caller had already settled
        // the scene.
        s_Entry.occlusionDueAtEntry = GetRendererScene().IsOcclusionDirty();
        for (size_t i = 0; i < count; ++i)
        {
            s_Entry.cameraIDs.push_back(cameras[i]->GetInstanceID());
            context->InvokeCameraCallback(*cameras[i]);
        }
        if (s_Entry.recurse)
        {
            // A camera the pipeline rendered on its own: its list goes when the context ends.
            context->AddCameraRecord(4242);
            GetIntermediateRendererManager().GetIntermediateRenderers(4242).Add(NewIntermediate());
            // Must be cleared before the nested Render calls. They re-enter this function, and
            // with the flag still set each of them would recurse again without end.
            s_Entry.recurse = false;
            // A separate context without a record for 4242, so its destruction at the end of this
            // block leaves that list alone. Only the outer context, which holds the record, clears
            // it.
            ScriptableRenderContext inner;
            inner.Render(cameras, count, nullptr, nullptr);
            // The second nested call is there for the log: two recursive renders happen, yet the
            // test expects the message a single time.
            inner.Render(cameras, count, nullptr, nullptr);
        }
    }

    class ScriptableRenderContextTest : public ::testing::Test
    {
    protected:
        // Each global that gets replaced is either saved first, as the screen, quality settings
        // and pipeline ID are, or made here when absent. TearDown relies on these saved values.
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            SetGfxDevice(&m_Device);
            // Graphics settings that already exist are reused and only their pipeline ID is saved.
            // A private object is made when there are none, and m_OwnGraphics then tells TearDown
            // to remove it.
            if (GetGraphicsSettingsPtr() == nullptr)
            {
                m_OwnGraphics = ObjectModelTests::NewTestObject<GraphicsSettings>();
                SetManagerInContext(kGraphicsSettings, m_OwnGraphics);
            }
            m_SavedPipeline = GetGraphicsSettings().GetCustomRenderPipeline();
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = ObjectModelTests::NewTestObject<QualitySettings>();
            m_Quality->Reset();
            // Exactly one level, and it is the current one, so a test that edits GetLevels()[0]
            // changes the settings in force.
            m_Quality->GetLevels().resize(1);
            m_Quality->SetCurrentIndex(0);
            SetManagerInContext(kQualitySettings, m_Quality);
            // The blit material is cached across contexts. One left from an earlier test would
            // hide the case where the shader does not exist yet.
            ScriptableRenderContext::ReleaseBlitMaterial();
            s_Entry = EntryRecord();
            s_CameraCallbacks.clear();
        }
        // The order matters. The hook goes first so nothing below can enter TestEntry, the blit
        // material is released before its shader in m_Objects is destroyed, and the pipeline ID is
        // restored while the graphics settings still exist. The device and screen are uninstalled
        // last, before the members they point to die.
        void TearDown() override
        {
            SetRenderPipelineEntryHook(m_PreviousHook);
            ScriptableRenderContext::ReleaseBlitMaterial();
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
            GetGraphicsSettings().SetCustomRenderPipeline(m_SavedPipeline);
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            Object::DestroyObject(m_Quality);
            if (m_OwnGraphics != nullptr)
            {
                SetManagerInContext(kGraphicsSettings, nullptr);
                Object::DestroyObject(m_OwnGraphics);
            }
            SetGfxDevice(nullptr);
            SetScreenManager(m_PreviousScreen);
        }
        // Call it at most once per test: a second call would overwrite the saved hook that
        // TearDown puts back. A test that never calls it leaves m_PreviousHook null, and TearDown
        // then installs no hook.
        void InstallTestEntry() { m_PreviousHook = SetRenderPipelineEntryHook(&TestEntry); }
        // The null pointer ends the list of component names. The object is noted in m_Made, so the
        // returned reference is valid until TearDown destroys it.
        Camera& MakeCamera(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
        // One subshader, one pass and one variant are enough here, because the test only checks
        // which shader the material uses. What matters is the name, since the context finds the
        // shader without being handed it.
        Shader* MakeBlitShader()
        {
            ShaderFixtureWriter writer("Hidden/BlitCopyWithDepth", 5);
            writer.Variant(writer.Pass(writer.SubShader(), "P"), "#version 300 es\nvoid main(){}\n");
            Shader* shader = writer.CreateShader();
            m_Objects.push_back(shader);
            return shader;
        }

        PipelineTestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        RecordingGfxDevice m_Device;
        GraphicsSettings* m_OwnGraphics = nullptr;
        // An instance ID, not a pointer; 0 means that no pipeline asset is set.
        int32_t m_SavedPipeline = 0;
        Object* m_PreviousQuality = nullptr;
        QualitySettings* m_Quality = nullptr;
        RenderPipelineEntryHook m_PreviousHook = nullptr;
        std::vector<GameObject*> m_Made;
        // Destroyed in the order of insertion, so an object that uses another, such as a material
        // and its shader, belongs in front of it.
        std::vector<Object*> m_Objects;
    };
}

// Covers one outer render with two nested ones. The cameras are passed in the reverse of their
// creation order, so the order check cannot pass just because the context follows creation order.
TEST_F(ScriptableRenderContextTest, RenderHandsTheCamerasOverAndClearsWhatTheyCollected)
{
    BridgeTests::EnsureRuntimeStarted();
    InstallTestEntry();
    // The recursion message is logged once per process. Without this reset an earlier test that
    // had triggered it would leave the count at 0 instead of 1.
    ClearLogMessagesOnce();
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    IntermediateRendererManager& lists = GetIntermediateRendererManager();
    lists.GetIntermediateRenderers(first.GetInstanceID()).Add(NewIntermediate());
    lists.GetIntermediateRenderers(second.GetInstanceID()).Add(NewIntermediate());
    Camera* cameras[2] = {&second, &first};
    int userData = 0;
    LogCapture log;
    {
        ScriptableRenderContext context;
        EXPECT_GE(context.GetCommands().capacity(), 128u);
        // Set just before the call, because the entry consumes the flag.
        s_Entry.recurse = true;
        context.Render(cameras, 2, &RecordCameraCallback, &userData);

        EXPECT_EQ(3, s_Entry.calls) << "nested calls are reported and still reach the pipeline";
        EXPECT_EQ(nullptr, s_Entry.asset) << "no pipeline asset is set";
        EXPECT_TRUE(s_Entry.renderingDuringCall);
        EXPECT_FALSE(ScriptableRenderContext::IsRenderingInProgress());
        const std::vector<int32_t> order = {second.GetInstanceID(), first.GetInstanceID()};
        // Three calls with two cameras each leave six IDs. The outer call records its pair before
        // it recurses, so the first two entries are the ones to compare.
        EXPECT_EQ(order, std::vector<int32_t>(s_Entry.cameraIDs.begin(), s_Entry.cameraIDs.begin() + 2));
        const std::vector<std::pair<int32_t, void*>> callbacks = {{second.GetInstanceID(), &userData},
            {first.GetInstanceID(), &userData}};
        EXPECT_EQ(callbacks, s_CameraCallbacks) << "the nested contexts have no callback";
        // The lists of cameras passed to Render are emptied by the time it returns, while the list
        // of the extra camera 4242 waits for the context's destructor. The scope around the
        // context lets the test look at both moments.
        EXPECT_EQ(0u, lists.GetIntermediateRenderers(first.GetInstanceID()).GetCount());
        EXPECT_EQ(0u, lists.GetIntermediateRenderers(second.GetInstanceID()).GetCount());
        EXPECT_EQ(1u, lists.GetIntermediateRenderers(4242).GetCount()) << "kept until the context ends";
        EXPECT_EQ(1u, context.GetCameraRecordCount());

        void* a = context.Allocate(24, 16);
        // Both blocks are checked while the context is alive, one small and one far larger, and
        // each has to honour the alignment it asked for: 16 and 64.
        void* big = context.Allocate(100000, 64);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, big);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(big) % 64);
    }
    EXPECT_EQ(0u, lists.GetIntermediateRenderers(4242).GetCount());
    std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), std::string(kRecursionMessage)));
    lists.ClearAllIntermediateRenderers();
}

// Merely constructing a context is what tries to make the material; nothing is rendered here. The
// first block runs before the shader exists and expects the message and no material, the second
// runs after.
TEST_F(ScriptableRenderContextTest, TheBlitMaterialIsMadeOnceWhenItsShaderExists)
{
    {
        LogCapture log;
        ScriptableRenderContext context;
        EXPECT_TRUE(log.Contains(kNoBlitMessage));
        EXPECT_EQ(nullptr, ScriptableRenderContext::GetBlitMaterial());
    }
    Shader* shader = MakeBlitShader();
    // A new capture, started after the expected message above, so the final check concerns only
    // the contexts made once the shader exists.
    LogCapture log;
    Material* made = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        ScriptableRenderContext context;
        Material* material = ScriptableRenderContext::GetBlitMaterial();
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(shader, material->GetShader());
        EXPECT_EQ(61u, material->GetHideFlags());
        // In the first round there is nothing to compare with. In the second, the pointer must be
        // the same although the first context has already been destroyed, so the material outlives
        // the context that made it.
        EXPECT_TRUE(made == nullptr || made == material) << "context " << i;
        made = material;
    }
    EXPECT_FALSE(log.Contains(kNoBlitMessage));
}

// Goes through the ways an asset ID can fail, then checks that the entry receives the asset's
// managed object and that the render manager switches between the pipeline and the built-in loops.
TEST_F(ScriptableRenderContextTest, APipelineIsActiveOnlyWithAnAssetThatHasAManagedObject)
{
    BridgeTests::EnsureRuntimeStarted();
    Object* unwrapped = BridgeTests::NewNative<BridgeTests::BridgeShape>();
    Object* wrapped = BridgeTests::NewNative<BridgeTests::BridgeShape>();
    m_Objects.push_back(unwrapped);
    m_Objects.push_back(wrapped);
    MonoManager* manager = BridgeTests::NewAwakeMonoManager();
    // This call gives the object its managed side and is the only difference between the two
    // shapes. Moving it below the loop would make the last row fail.
    ASSERT_NE(nullptr, Scripting::GetManagedWrapper(wrapped));
    const struct
    {
        int32_t assetID;
        bool active;
    } cases[] = {
        {0, false},
        {987654321, false},  // names nothing
        {unwrapped->GetInstanceID(), false},
        {wrapped->GetInstanceID(), true},
    };
    for (const auto& c : cases)
    {
        GetGraphicsSettings().SetCustomRenderPipeline(c.assetID);
        EXPECT_EQ(c.active, IsScriptableRenderPipelineActive()) << c.assetID;
    }
    GetGraphicsSettings().SetCustomRenderPipeline(wrapped->GetInstanceID());
    InstallTestEntry();
    Camera* none = nullptr;
    ScriptableRenderContext context;
    // With a count of zero the pipeline is still entered. The array pointer itself is valid, only
    // its content is unused.
    context.Render(&none, 0, nullptr, nullptr);
    EXPECT_EQ(wrapped->GetCachedScriptingObject(), s_Entry.asset);

    // The render manager hands its cameras to the pipeline instead of drawing them itself.
    Camera& camera = MakeCamera("Piped");
    // Forgets the direct call above, so the count of 1 below belongs to the render manager.
    s_Entry = EntryRecord();
    m_Device.ClearCalls();
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    EXPECT_EQ(1, s_Entry.calls);
    EXPECT_NE(s_Entry.cameraIDs.end(),
        std::find(s_Entry.cameraIDs.begin(), s_Entry.cameraIDs.end(), camera.GetInstanceID()));
    EXPECT_EQ(0u, m_Device.CountOf("Clear")) << "no built-in camera render";
    GetGraphicsSettings().SetCustomRenderPipeline(0);
    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    // The total stays at 1 from the earlier call, which shows that this second RenderCameras did
    // not enter the pipeline. The device now records clears, where the pipeline render had left
    // none.
    EXPECT_EQ(1, s_Entry.calls) << "without the asset the built-in loops render";
    EXPECT_LT(0u, m_Device.CountOf("Clear"));
    m_Objects.push_back(manager);
}

TEST_F(ScriptableRenderContextTest, ThePipelineSeesTheRendererSceneSettled)
{
    BridgeTests::EnsureRuntimeStarted();
    Object* asset = BridgeTests::NewNative<BridgeTests::BridgeShape>();
    m_Objects.push_back(asset);
    MonoManager* manager = BridgeTests::NewAwakeMonoManager();
    m_Objects.push_back(manager);
    ASSERT_NE(nullptr, Scripting::GetManagedWrapper(asset));
    GetGraphicsSettings().SetCustomRenderPipeline(asset->GetInstanceID());
    InstallTestEntry();
    // An ordinary camera without an off-screen target, so RenderOffscreenCameras finds nothing to
    // do while RenderCameras does.
    MakeCamera("Settled");
    RendererScene& scene = GetRendererScene();

    // No off-screen camera: the pipeline is not entered and the scene is left as it is.
    scene.SetOcclusionDirty();
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(0, s_Entry.calls);
    EXPECT_TRUE(scene.IsOcclusionDirty());

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    // Has to be an assertion that stops the test. The field checked next starts out false, so
    // without a recorded call it would pass with nothing having been observed.
    ASSERT_EQ(1, s_Entry.calls);
    EXPECT_FALSE(s_Entry.occlusionDueAtEntry) << "the static prefix is rebuilt before the pipeline runs";
    GetGraphicsSettings().SetCustomRenderPipeline(0);
}

// Works through one camera in stages: perspective with quality shadows, shadows under a pipeline
// asset, no shadows at all, and an orthographic camera with its own culling matrix. Each stage
// builds on the settings left by the one before.
TEST_F(ScriptableRenderContextTest, CullingParametersComeFromARenderableCamera)
{
    Camera& camera = MakeCamera("Cull");
    Transform& transform = *camera.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(1, 2, 3));
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(100.0f);
    camera.SetFieldOfView(60.0f);
    m_Quality->GetLevels()[0].shadows = 2;
    // Nearer than the far plane at 100, so the expected shadow distance is min(40, 100) = 40.
    m_Quality->GetLevels()[0].shadowDistance = 40.0f;

    ScriptableCullingParameters p;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, p));
    EXPECT_EQ(kScriptableCullingFlagFarPlane | kScriptableCullingFlagLayerDistances | kScriptableCullingFlagShadows,
        p.flags);
    EXPECT_EQ(-1.0f, p.occlusionMaximumDistance);
    EXPECT_EQ(6, p.occlusionJobCount);
    EXPECT_EQ(camera.GetInstanceID(), p.cameraInstanceID);
    EXPECT_EQ(Rectf(0, 0, 800, 400), p.pixelViewport);
    EXPECT_EQ(2.0f, p.aspect);
    EXPECT_EQ(0.5f, p.nearClipPlane);
    EXPECT_EQ(100.0f, p.farClipPlane);
    EXPECT_EQ(Vector3f(1, 2, 3), p.camera.position);
    EXPECT_NEAR(1.0f, Dot(p.viewDirection, p.forward), 1e-6f) << "the camera looks along its forward axis";
    EXPECT_EQ(Vector3f(0, 0, 1), p.forward);
    EXPECT_EQ(Vector3f(1, 0, 0), p.right);
    EXPECT_TRUE(SameMatrix(p.cullingMatrix, p.shadowCullingMatrix))
        << "a plain perspective frustum culls shadows itself";
    EXPECT_EQ(40.0f, p.shadowDistance) << "the quality level's distance is nearer than the far plane";
    // The far culling plane lies at the shadow distance along the view: z = 3 + 40.
    const FrustumPlane& farPlane = p.cullingPlanes[5];
    // A point lies on a plane when x*a + y*b + z*c + w is zero. The point used is (1, 2, 43), the
    // camera position moved 40 along its forward axis. The factor 43 enlarges rounding errors,
    // hence the wider tolerance.
    EXPECT_NEAR(0.0f, farPlane.x * 1 + farPlane.y * 2 + farPlane.z * 43 + farPlane.w, 1e-3f);
    Matrix4x4f product;
    MultiplyMatrices4x4(p.cullingMatrix, p.inverseCullingMatrix, product);
    EXPECT_NEAR(1.0f, product.Get(2, 2), 1e-4f);

    // A pipeline asset takes shadows out to the far plane whatever the quality level says.
    m_Quality->GetLevels()[0].shadows = 0;
    // The test makes no object for this ID; a non-zero setting is enough here. Shadows are off in
    // the quality level, yet the flag is set and the distance becomes the far plane's 100.
    GetGraphicsSettings().SetCustomRenderPipeline(12345);
    ASSERT_TRUE(PrepareCullingParameters(camera, false, p));
    EXPECT_EQ(100.0f, p.shadowDistance);
    EXPECT_NE(0u, p.flags & kScriptableCullingFlagShadows);
    GetGraphicsSettings().SetCustomRenderPipeline(0);
    // With the pipeline ID back at 0 the quality level decides again, and its shadows value of 0
    // removes the flag.
    ASSERT_TRUE(PrepareCullingParameters(camera, false, p));
    EXPECT_EQ(0u, p.flags & kScriptableCullingFlagShadows);

    // An orthographic frustum is not a scaled perspective one: projection times view instead.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(10.0f);
    // Taken at size 10, before the size drops to 5, and then set as an explicit culling matrix.
    // The camera thus culls with a wider volume than it projects. Without the change of size both
    // matrices would be equal and the last check would fail.
    const Matrix4x4f wider = camera.GetCullingMatrix();
    camera.SetOrthographicSize(5.0f);
    camera.SetCullingMatrix(wider);
    ASSERT_TRUE(PrepareCullingParameters(camera, false, p));
    EXPECT_TRUE(SameMatrix(wider, p.cullingMatrix));
    Matrix4x4f expected;
    // Rebuilt from the camera's own values: near 0.5, far 100, field of view 60 and aspect 2. The
    // shadow matrix has to follow this projection and not the explicit culling matrix.
    const Matrix4x4f projection = camera.CalculateProjectionMatrix(0.5f, 100.0f, 60.0f, 2.0f);
    MultiplyMatrices4x4(projection, p.worldToCamera, expected);
    EXPECT_TRUE(SameMatrix(expected, p.shadowCullingMatrix));
    EXPECT_FALSE(SameMatrix(p.cullingMatrix, p.shadowCullingMatrix));
}

namespace
{
    // A headset whose combined culling view and projection are its own.
    class CullingVRDevice : public IVRDevice
    {
    public:
        bool IsActive() override { return true; }
        // Ignores the camera and writes the view to slot 0 and the projection to slot 1, the order
        // the caller reads them in. The default result counts as success, as the stereo test
        // expects parameters to be prepared.
        VRDeviceResultPair GetStereoCullingParameters(Camera*, Matrix4x4f* matrices, float* separation) override
        {
            matrices[0] = view;
            matrices[1] = projection;
            *separation = 0.064f;
            return VRDeviceResultPair();
        }
        Matrix4x4f view;
        Matrix4x4f projection;
    };
}

TEST_F(ScriptableRenderContextTest, AStereoCameraCullsWithTheHeadsetsCombinedViewAndProjection)
{
    CullingVRDevice vr;
    // A pure translation, so its inverse is known without calculation: -5 along z here means +5 in
    // the expected camera-to-world matrix.
    vr.view.SetTranslate(Vector3f(0, 0, -5));
    vr.projection.SetPerspective(90.0f, 1.0f, 0.1f, 50.0f);
    IVRDevice* previous = InstalledVRDevice();
    SetVRDevice(&vr);
    Camera& camera = MakeCamera("Headset");
    ScriptableCullingParameters p;
    // Kept in a variable so the previous device can be put back before the assertion. ASSERT_TRUE
    // returns from the test on failure and would otherwise leave the global pointing at a
    // destroyed local.
    const bool prepared = PrepareCullingParameters(camera, true, p);
    SetVRDevice(previous);
    ASSERT_TRUE(prepared);
    EXPECT_NE(0u, p.flags & kScriptableCullingFlagStereo);
    EXPECT_EQ(0.064f, p.stereoSeparation);
    EXPECT_TRUE(SameMatrix(vr.view, p.worldToCamera));
    Matrix4x4f culling;
    MultiplyMatrices4x4(vr.projection, vr.view, culling);
    EXPECT_TRUE(SameMatrix(culling, p.cullingMatrix));
    EXPECT_TRUE(SameMatrix(culling, p.camera.cullingMatrix));
    Matrix4x4f back;
    back.SetTranslate(Vector3f(0, 0, 5));
    EXPECT_TRUE(SameMatrix(back, p.cameraToWorld)) << "the inverse of the headset's view";
}

// Each row breaks one condition and keeps the rest valid, so a failure names its cause. The screen
// rows sit exactly on the edge: a viewport from -0.5 with width 0.5 ends at 0 and covers nothing.
TEST_F(ScriptableRenderContextTest, CamerasThatCannotRenderGiveNoCullingParameters)
{
    const struct
    {
        const char* what;
        Rectf viewport;
        float nearPlane, farPlane;
        bool orthographic;
        float orthographicSize;
    } cases[] = {
        {"empty width", Rectf(0, 0, 0, 1), 0.3f, 100, false, 5},
        {"empty height", Rectf(0, 0, 1, 0.000001f), 0.3f, 100, false, 5},
        {"right of the screen", Rectf(1, 0, 0.5f, 1), 0.3f, 100, false, 5},
        {"left of the screen", Rectf(-0.5f, 0, 0.5f, 1), 0.3f, 100, false, 5},
        {"above the screen", Rectf(0, 1, 1, 1), 0.3f, 100, false, 5},
        {"far not beyond near", Rectf(0, 0, 1, 1), 10, 10, false, 5},
        {"perspective near at zero", Rectf(0, 0, 1, 1), 0, 100, false, 5},
        {"orthographic size zero", Rectf(0, 0, 1, 1), 0.3f, 100, true, 0},
        {"orthographic size tiny", Rectf(0, 0, 1, 1), 0.3f, 100, true, -1e-7f},
    };
    Camera& camera = MakeCamera("Refused");
    for (const auto& c : cases)
    {
        // Every property in the table is written for every row, so no row inherits a bad value
        // from the one before.
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(c.orthographicSize);
        ScriptableCullingParameters p;
        EXPECT_FALSE(PrepareCullingParameters(camera, false, p)) << c.what;
    }
    // Undoes the last row, which left the camera orthographic with a tiny size; the far plane of
    // 100 stays. The rectangle runs from 0.5 to 1.5, so half of each axis is still on the screen.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    camera.SetOrthographic(false);
    camera.SetNearClipPlane(0.3f);
    ScriptableCullingParameters p;
    EXPECT_TRUE(PrepareCullingParameters(camera, false, p)) << "partly on screen";
}

TEST(ScriptableRenderState, OverridesCopyOnlyTheFlaggedParts)
{
    // Made-up addresses that are only compared and must never be dereferenced. Distinct values
    // show which handle ended up in which field.
    const DeviceBlendState* blend = reinterpret_cast<const DeviceBlendState*>(0x10);
    const DeviceDepthState* depth = reinterpret_cast<const DeviceDepthState*>(0x20);
    const DeviceRasterState* raster = reinterpret_cast<const DeviceRasterState*>(0x30);
    const DeviceStencilState* stencil = reinterpret_cast<const DeviceStencilState*>(0x40);
    const DeviceBlendState* oldBlend = reinterpret_cast<const DeviceBlendState*>(0x1);
    const DeviceDepthState* oldDepth = reinterpret_cast<const DeviceDepthState*>(0x2);
    const DeviceRasterState* oldRaster = reinterpret_cast<const DeviceRasterState*>(0x3);
    const DeviceStencilState* oldStencil = reinterpret_cast<const DeviceStencilState*>(0x4);
    // Sixteen masks cover every combination of the four bits. With mask 10, bits 2 and 8 are set:
    // depth and stencil are replaced and the reference becomes 7, while blend and raster keep
    // their old handles.
    for (uint32_t mask = 0; mask < 16; ++mask)
    {
        RenderStateOverrideBlock block;
        block.mask = mask;
        block.blend = blend;
        block.depth = depth;
        block.raster = raster;
        block.stencil = stencil;
        block.stencilReference = 7;
        RenderStateHandles state;
        state.blend = oldBlend;
        state.depth = oldDepth;
        state.raster = oldRaster;
        state.stencil = oldStencil;
        int32_t reference = 3;
        ApplyRenderStateOverrides(block, state, reference);
        EXPECT_EQ(mask & 1 ? blend : oldBlend, state.blend) << mask;
        EXPECT_EQ(mask & 2 ? depth : oldDepth, state.depth) << mask;
        EXPECT_EQ(mask & 4 ? raster : oldRaster, state.raster) << mask;
        EXPECT_EQ(mask & 8 ? stencil : oldStencil, state.stencil) << mask;
        // The stencil reference has no bit of its own; it changes together with the stencil state.
        EXPECT_EQ(mask & 8 ? 7 : 3, reference) << mask;
    }
}

TEST(ScriptableRenderState, BoxesOverlapWhenEveryAxisTouches)
{
    // Four boxes in a row along x, ten apart and with half-size 1, stored as one array per axis.
    // The gaps between them are 8 wide, so a small box can fall between two.
    const float cx[4] = {0, 10, 20, 30};
    const float cy[4] = {0, 0, 0, 0};
    const float cz[4] = {0, 0, 0, 0};
    const float ex[4] = {1, 1, 1, 1};
    const float ey[4] = {1, 1, 1, 1};
    const float ez[4] = {1, 1, 1, 1};
    // Boxes overlap when, on each axis, the distance of the centres is at most the sum of the
    // extents. At x = 12 the distance to the box at 10 is 2 = 1 + 1, which counts; at 12.01 it is
    // too far. The row at -30 reaches the box at 0 because 30 is below 31 + 1.
    const struct
    {
        Vector3f centre, extent;
        bool overlaps;
    } cases[] = {
        {Vector3f(5, 0, 0), Vector3f(1, 1, 1), false},  // between two boxes
        {Vector3f(12, 0, 0), Vector3f(1, 1, 1), true},  // faces touch
        {Vector3f(12.01f, 0, 0), Vector3f(1, 1, 1), false},
        {Vector3f(30, 2.5f, 0), Vector3f(1, 1, 1), false},  // apart on y alone
        {Vector3f(-30, 0, 0), Vector3f(31, 0.1f, 0.1f), true},
        {Vector3f(20, 0, -1.5f), Vector3f(0, 0, 0.5f), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.overlaps, BoxesOverlapAny(cx, cy, cz, ex, ey, ez, &c.centre, &c.extent, 1)) << c.centre.x;
    // The first listed box misses and the second touches, so the answer depends on the count: true
    // for 2, false for 1, and false for an empty list.
    const Vector3f centres[2] = {cases[0].centre, cases[1].centre};
    const Vector3f extents[2] = {cases[0].extent, cases[1].extent};
    EXPECT_TRUE(BoxesOverlapAny(cx, cy, cz, ex, ey, ez, centres, extents, 2)) << "any listed box";
    EXPECT_FALSE(BoxesOverlapAny(cx, cy, cz, ex, ey, ez, centres, extents, 1));
    EXPECT_FALSE(BoxesOverlapAny(cx, cy, cz, ex, ey, ez, centres, extents, 0));
}

TEST_F(ScriptableRenderContextTest, TheBatchedShadowPathTakesPlainMeshesAndEnabledTypes)
{
    ShaderFixtureWriter plainWriter("Lab/Plain", 5);
    plainWriter.Variant(plainWriter.Pass(plainWriter.SubShader(), "P"), "#version 300 es\nvoid main(){}\n");
    ShaderFixtureWriter refusingWriter("Lab/NoBatching", 5);
    SerializedSubShader& refusing = refusingWriter.SubShader(0, SerializedTagMap{{"DisableBatching", "True"}});
    refusingWriter.Variant(refusingWriter.Pass(refusing, "P"), "#version 300 es\nvoid main(){}\n");
    Shader* plainShader = plainWriter.CreateShader();
    Shader* refusingShader = refusingWriter.CreateShader();
    Material* plain = Material::CreateMaterial(plainShader, 0);
    Material* noBatch = Material::CreateMaterial(refusingShader, 0);
    // Materials come before their shaders, because TearDown destroys the objects in this order.
    m_Objects.insert(m_Objects.end(), {plain, noBatch, plainShader, refusingShader});

    // Slot 0 allows batching and slot 1 refuses it through its shader's tag. A material index of 2
    // in the table is therefore the first one out of range.
    RenderNodeMaterial materials[2] = {{plain->GetSharedMaterialData(), -1}, {noBatch->GetSharedMaterialData(), -1}};
    // A made-up address that must not be dereferenced; the path only has to see that a sheet is
    // present.
    SharedPropertySheet* sheet = reinterpret_cast<SharedPropertySheet*>(0x100);
    SharedPropertySheet* sheets[2] = {nullptr, sheet};
    // A lambda without captures converts to a plain function pointer. It stands for a renderer
    // kind with its own batch function, distinct from RenderMeshNodeBatch.
    const RenderNodeBatchCallback ownBatch = [](const RenderNode*, const BatchRenderData&, int32_t) {};
    const RenderNodeBatchCallback mesh = &RenderMeshNodeBatch;
    // Plain mesh and intermediate nodes need the mesh callback, whatever typesEnabled says. Types
    // 13 and 15 go by typesEnabled instead, so they pass with another callback or none, while type
    // 3 is refused even when it is set.
    const struct
    {
        const char* what;
        uint32_t type;
        uint32_t probeUsage;
        int32_t material;
        int32_t sheetCount;
        RenderNodeBatchCallback callback;
        bool typesEnabled;
        bool allowed;
    } cases[] = {
        {"mesh", kRendererMesh, 1, 0, 0, mesh, false, true},
        {"no batch callback", kRendererMesh, 1, 0, 0, nullptr, false, false},
        {"intermediate", kRendererIntermediate, 0, 0, 0, mesh, false, true},
        {"shader disables batching", kRendererMesh, 1, 1, 0, mesh, false, false},
        {"material slot out of range", kRendererMesh, 1, 2, 0, mesh, false, false},
        {"own sheet on another slot", kRendererMesh, 1, 0, 2, mesh, false, true},
        {"proxy-volume probes", kRendererMesh, 4, 0, 0, mesh, false, false},
        {"kind draws its own batches", kRendererMesh, 1, 0, 0, ownBatch, false, false},
        {"sprite", 3, 1, 0, 0, nullptr, true, false},
        {"instanced, enabled", 13, 1, 0, 0, ownBatch, true, true},
        {"instanced, not enabled", 13, 1, 0, 0, nullptr, false, false},
        {"type 15, enabled", 15, 1, 0, 0, nullptr, true, true},
    };
    for (const auto& c : cases)
    {
        RenderNode node;
        node.materials = materials;
        node.materialCount = 2;
        node.propertySheets = sheets;
        node.propertySheetCount = c.sheetCount;
        // The renderer type sits in the low bits and the probe usage is shifted above it, so both
        // travel in one field.
        node.rendererFlags = c.type | (c.probeUsage << BaseRenderer::kLightProbeShift);
        node.customCallback = c.callback;
        BatchedShadowCullingData culling;
        culling.batchedRendererTypesEnabled = c.typesEnabled;
        EXPECT_EQ(c.allowed, CanUseBatchedShadowPath(node, culling, c.material, 0)) << c.what;
    }
    RenderNode withSheet;
    withSheet.materials = materials;
    withSheet.materialCount = 2;
    // With two sheets each belongs to its own slot, so asking for slot 0 finds one and is refused.
    // In the table the sheet is in slot 1, which is why the same question is allowed there.
    SharedPropertySheet* ownSheets[2] = {sheet, nullptr};
    withSheet.propertySheets = ownSheets;
    withSheet.propertySheetCount = 2;
    withSheet.rendererFlags = kRendererMesh;
    withSheet.customCallback = mesh;
    EXPECT_FALSE(CanUseBatchedShadowPath(withSheet, BatchedShadowCullingData(), 0, 0)) << "its own sheet";
    // A single sheet applies to the whole renderer. Slot 1 is asked for, yet the sheet at index 0
    // still rules the node out.
    withSheet.propertySheetCount = 1;
    EXPECT_FALSE(CanUseBatchedShadowPath(withSheet, BatchedShadowCullingData(), 1, 0)) << "the renderer-wide sheet";
}

TEST(ScriptableCullingResultsPool, RecordsComeBackEmptyAndShutdownFreesThem)
{
    // The pool is shared by the whole process, so it is emptied first; the exact counts below
    // depend on that.
    CleanupScriptableCullingResultsPool();
    ScriptableCullingResults* a = AcquireScriptableCullingResults();
    ScriptableCullingResults* b = AcquireScriptableCullingResults();
    ASSERT_NE(a, b);
    a->visibleRenderers.push_back(1);
    a->visibleLights.push_back(2);
    b->visibleReflectionProbes.push_back(3);
    b->shadowCasterCounts.push_back(4);
    ReleaseScriptableCullingResults(a);
    ReleaseScriptableCullingResults(b);
    // Releasing null is accepted and adds nothing, as the count of 2 shows.
    ReleaseScriptableCullingResults(nullptr);
    EXPECT_EQ(2u, GetPooledScriptableCullingResultsCount());
    // The record released first comes back first, and its lists are empty although values were
    // pushed before its release.
    ScriptableCullingResults* again = AcquireScriptableCullingResults();
    EXPECT_EQ(a, again) << "first in, first out";
    EXPECT_TRUE(again->visibleRenderers.empty());
    EXPECT_TRUE(again->visibleLights.empty());
    EXPECT_EQ(1u, GetPooledScriptableCullingResultsCount());
    // Handed back before the cleanup, so that the cleanup finds both records in the pool and frees
    // them.
    ReleaseScriptableCullingResults(again);
    CleanupScriptableCullingResultsPool();
    EXPECT_EQ(0u, GetPooledScriptableCullingResultsCount());
    ScriptableCullingResults* fresh = AcquireScriptableCullingResults();
    EXPECT_TRUE(fresh->visibleReflectionProbes.empty());
    ReleaseScriptableCullingResults(fresh);
    CleanupScriptableCullingResultsPool();
}

namespace PipelineGetterTests
{
    // A pipeline asset's managed side: each getter answers what the test put in its slot.
    struct ProbeAsset : LudexEngine::Object
    {
        static inline ScriptingObjectPtr s_Default = nullptr;
        static inline ScriptingObjectPtr s_UI = nullptr;
        static inline ScriptingObjectPtr s_2D = nullptr;
        LudexEngine::Object* get_defaultMaterial() { return static_cast<LudexEngine::Object*>(ToOstrel(s_Default)); }
        LudexEngine::Object* get_default2DMaterial() { return static_cast<LudexEngine::Object*>(ToOstrel(s_2D)); }
        LudexEngine::Object* get_defaultUIMaterial() { return static_cast<LudexEngine::Object*>(ToOstrel(s_UI)); }
        // Always throws, so the test can check that a failing getter ends in a null material and
        // one logged message rather than an exception in native code.
        LudexEngine::Object* get_defaultLineMaterial()
        {
            ostrel::Throw(ostrel::New<System::InvalidOperationException>(nullptr));
        }
    };
}

OSTREL_NAMESPACE(PipelineGetterTests, "ScriptingBridgeTests.dll")
OSTREL_CLASS(PipelineGetterTests::ProbeAsset, LudexEngine::Object)
{
    // Makes the getters known to the scripting runtime under these names, so that native code can
    // find them on the asset.
    OSTREL_METHODS(get_defaultMaterial, get_defaultUIMaterial, get_defaultLineMaterial, get_default2DMaterial)
}

TEST_F(ScriptableRenderContextTest, BuiltinDefaultMaterialsComeFromThePipelineAssetsGetters)
{
    using PipelineGetterTests::ProbeAsset;
    BridgeTests::EnsureRuntimeStarted();
    MonoManager* manager = BridgeTests::NewAwakeMonoManager();
    m_Objects.push_back(manager);
    Object* asset = BridgeTests::NewNative<BridgeTests::BridgeShape>();
    Object* other = BridgeTests::NewNative<BridgeTests::BridgeShape>();
    Material* material = ObjectModelTests::NewTestObject<Material>();
    m_Objects.push_back(asset);
    m_Objects.push_back(other);
    m_Objects.push_back(material);
    ScriptingObjectPtr probe = FromOstrel(ostrel::New<ProbeAsset>());
    // The link is made in both directions: the managed probe points at the native asset, and the
    // asset caches the probe as its managed object. The pipeline lookup starts from the native
    // asset and so reaches ProbeAsset's getters.
    ScriptingObjectSetNativePtr(probe, asset);
    asset->SetCachedScriptingObject(probe);
    ProbeAsset::s_Default = Scripting::GetManagedWrapper(material);
    // A real engine object of the wrong type, which separates the type check from the null check.
    ProbeAsset::s_UI = Scripting::GetManagedWrapper(other);
    ASSERT_NE(nullptr, ProbeAsset::s_Default);

    GetGraphicsSettings().SetCustomRenderPipeline(0);
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(0)) << "no asset";
    GetGraphicsSettings().SetCustomRenderPipeline(asset->GetInstanceID());
    LogCapture log;
    // The number picks the getter: 0 asks for the default material, 4 for the UI one and 2 for the
    // line one. Numbers 1 and 8 lead to no getter here and quietly give null.
    EXPECT_EQ(material, GetBuiltinDefaultMaterial(0));
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(4)) << "an engine object that is not a material";
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(1)) << "no such getter";
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(8));
    // Checked before the throwing getter is called, so the single message counted afterwards can
    // only come from that exception.
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(2));
    EXPECT_EQ(1u, log.Count()) << "the getter's exception is logged";
    ProbeAsset::s_Default = FromOstrel(ostrel::New<System::Object>());
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(0)) << "a managed object without a native one";
    ProbeAsset::s_Default = nullptr;
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(0));
    ProbeAsset::s_UI = nullptr;

    // New sprite renderers take the pipeline's 2D material, else the settings' sprite material.
    GraphicsSettings& settings = GetGraphicsSettings();
    settings.SetSpritesDefaultMaterial(other->GetInstanceID());
    // The 2D slot is still null, so the answer falls back to the settings' own sprite material.
    // Once the slot is filled the pipeline's material wins, and without a pipeline the fallback
    // returns.
    EXPECT_EQ(other->GetInstanceID(), settings.GetDefaultSpriteMaterial(false)) << "the pipeline gives none";
    ProbeAsset::s_2D = Scripting::GetManagedWrapper(material);
    EXPECT_EQ(material->GetInstanceID(), settings.GetDefaultSpriteMaterial(false));
    EXPECT_EQ(0, settings.GetDefaultSpriteMaterial(true));
    settings.SetCustomRenderPipeline(0);
    EXPECT_EQ(other->GetInstanceID(), settings.GetDefaultSpriteMaterial(false)) << "no pipeline";
    // The other two slots were cleared above. The sprite material is reset as well, because the
    // graphics settings may be shared with later tests and TearDown restores only the pipeline ID.
    ProbeAsset::s_2D = nullptr;
    settings.SetSpritesDefaultMaterial(0);
}

namespace
{
    // Exit code 0 when the shutdown pass emptied the pool.
    [[noreturn]] void PoolRecordsThenShutDown()
    {
        ScriptableCullingResults* results = AcquireScriptableCullingResults();
        results->visibleRenderers.push_back(1);
        ReleaseScriptableCullingResults(results);
        if (GetPooledScriptableCullingResultsCount() == 0)
            std::_Exit(2);
        // Runs the engine's whole shutdown, which would pull the ground from under later tests if
        // it happened in the main test process.
        RunAllCleanups();
        std::_Exit(GetPooledScriptableCullingResultsCount() == 0 ? 0 : 1);
    }
}

TEST(ScriptableCullingResultsPoolDeathTest, EngineShutdownEmptiesThePool)
{
    // In this style the child starts the test program anew and runs only this test, instead of
    // continuing from a fork of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PoolRecordsThenShutDown(), ::testing::ExitedWithCode(0), "");
}
