// Camera and world-space canvases reaching cameras as pooled batch renderers, on the recording
// device: what is listed per camera, the render nodes they make, their draws and their lifetimes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/UI/CanvasBatchIntermediateRenderer.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

using namespace UITests;

namespace
{
    // The emit callback is a plain function pointer and carries no state, so its calls are
    // recorded here. A test zeroes the count before the step it measures.
    int s_EmitCallbackCalls = 0;
    Camera* s_EmitCallbackCamera = nullptr;

    void CountEmitCallback(Camera* camera)
    {
        ++s_EmitCallbackCalls;
        s_EmitCallbackCamera = camera;
    }

    // One list shared by the four recorders below. They are installed through two mechanisms, the
    // player loop slots and the global callbacks, and a single list is what shows their order
    // relative to one another.
    std::vector<std::string> s_ScriptRenderSteps;

    void RecordWillRender()
    {
        s_ScriptRenderSteps.push_back("will render");
    }
    void RecordWillRenderLate()
    {
        s_ScriptRenderSteps.push_back("will render late");
    }
    void RecordCanvasCamera(Camera& camera)
    {
        s_ScriptRenderSteps.push_back(std::string("canvas ") + camera.GetName());
    }
    void RecordBeginRender(Camera& camera)
    {
        s_ScriptRenderSteps.push_back(std::string("render ") + camera.GetName());
    }

    ShaderKeywordSet KeywordsOf(Material& material)
    {
        // The data comes back with a reference that this function has to give up. The keywords are
        // copied out before the release, since the block may be gone after it.
        SharedMaterialData* data = material.GetSharedMaterialData();
        const ShaderKeywordSet keywords = data->keywords;
        data->Release();
        return keywords;
    }

    // Makes cameras and a two-batch canvas for the tests, and checks after each test that the
    // number of live batch renderers is back where it began.
    class CanvasBatchRendererTest : public ::testing::Test
    {
    protected:
        // A baseline instead of an assumed zero, so renderers that were alive before the test do
        // not count against it.
        void SetUp() override { m_LiveBefore = UI::CanvasBatchIntermediateRenderer::GetLiveCount(); }

        void TearDown() override
        {
            // The lists are found by camera instance ID, so they are emptied while the camera
            // pointers are still valid; the camera objects go after that. The member f is
            // destructed only after TearDown, so the count below has to come right from clearing
            // the lists, without help from the fixture's own cleanup.
            for (Camera* camera : m_Cameras)
                GetIntermediateRendererManager().ClearIntermediateRenderers(camera->GetInstanceID(), 0);
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            EXPECT_EQ(m_LiveBefore, UI::CanvasBatchIntermediateRenderer::GetLiveCount());
        }

        Camera& MakeCamera(const char* name)
        {
            // The component names are a variadic list that must end with nullptr. The object is
            // remembered for destruction and the camera for clearing its list, so a test must not
            // destroy either one itself.
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            m_Cameras.push_back(go.QueryComponent<Camera>());
            return *go.QueryComponent<Camera>();
        }

        IntermediateRenderers& ListOf(Camera& camera)
        {
            return GetIntermediateRendererManager().GetIntermediateRenderers(camera.GetInstanceID());
        }

        UI::CanvasBatchIntermediateRenderer* RendererAt(Camera& camera, size_t index)
        {
            // Gives null when the entry is some other kind of renderer, which is why the tests
            // check the result before using it. The index has to be below the list's count.
            return dynamic_cast<UI::CanvasBatchIntermediateRenderer*>(ListOf(camera).GetRenderer(index));
        }

        // A world canvas with a red quad and a blue quad of another material: two batches.
        UI::Canvas& TwoBatchCanvas()
        {
            // Only builds the objects. The tests run f.Frame() or the will-render hooks before
            // they look at batches, emitted renderers or the canvas's position.
            GameObject& root = f.Object("World", nullptr, true, false);
            GameObject& a = f.Object("A", &root, false, true);
            GameObject& b = f.Object("B", &root, false, true);
            f.Quad(a, 0, 0, 10, 10, ColorRGBA32(255, 0, 0, 255));
            f.Quad(b, 20, 0, 10, 10, ColorRGBA32(0, 0, 255, 255), f.otherMaterial);
            UI::Canvas& canvas = f.CanvasOf(root);
            canvas.SetRenderMode(UI::kRenderModeWorldSpace);
            return canvas;
        }

        // The two-batch canvas drawn in front of the camera.
        UI::Canvas& CameraCanvas(Camera& camera)
        {
            UI::Canvas& canvas = TwoBatchCanvas();
            // Replaces the world-space mode that TwoBatchCanvas set. The plane distance keeps its
            // default, which the tests read back from the canvas instead of assuming a number.
            canvas.SetRenderMode(UI::kRenderModeScreenSpaceCamera);
            canvas.SetCamera(&camera);
            return canvas;
        }

        UIFixture f;
        std::vector<GameObject*> m_Made;
        std::vector<Camera*> m_Cameras;
        int32_t m_LiveBefore = 0;
    };
}

// Follows each batch from the canvas's data through the camera's list and a render node to the
// device's draws, comparing every stage with the batch data it came from.
TEST_F(CanvasBatchRendererTest, WorldCanvasListsOneRendererPerBatchWhoseNodeDrawsItsSubBatches)
{
    Camera& camera = MakeCamera("Cam");
    UI::Canvas& canvas = TwoBatchCanvas();
    // Values other than the defaults, set before the frame so that they can be recognised later.
    // Order 3 appears in the sorting key as 0x8000 + 3 = 0x8003 beside layer 0 as 0x8000, and x =
    // 5 appears in the node's world matrix.
    canvas.SetSortingOrder(3);
    canvas.GetTransformPtr()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    f.Frame();
    const CanvasBatchData& data = canvas.GetBatchData();
    ASSERT_EQ(2u, data.batches.size());

    UI::CanvasManager::Get()->EmitGeometryForCamera(&camera);
    ASSERT_EQ(2u, ListOf(camera).GetCount());
    for (size_t i = 0; i < 2; ++i)
    {
        UI::CanvasBatchIntermediateRenderer* renderer = RendererAt(camera, i);
        ASSERT_NE(nullptr, renderer);
        const CanvasBatch& batch = data.batches[i];
        // Batch indices count from 1: the renderer at list position 0 has index 1. The node
        // carries the same number as its canvasBatchOrder.
        EXPECT_EQ(int16_t(i + 1), renderer->GetBatchIndex());
        EXPECT_EQ(batch.materialID, renderer->GetMaterial(0));
        EXPECT_EQ(size_t(batch.subBatchCount), renderer->GetSubBatchCount());
        EXPECT_EQ(data.geometry, renderer->GetGeometry());
        // Sorting layer 0 and order 3, no sorting group.
        EXPECT_EQ(0x80008003u, uint32_t(renderer->GetSortingKeys(0) >> 32));
        EXPECT_EQ(uint32_t(BaseRenderer::kNoSortingGroup), renderer->GetSortingGroupID(0));

        // A new queue for each renderer, so the node's returned index is 0 both times.
        RenderNodeQueue queue;
        const int32_t index = renderer->AddAsRenderNode(queue);
        ASSERT_EQ(0, index);
        const RenderNode& node = queue[0];
        EXPECT_EQ(uint16_t(i + 1), node.canvasBatchOrder);
        EXPECT_FLOAT_EQ(5.0f, node.worldMatrix.GetPosition().x);
        ASSERT_NE(nullptr, node.drawCallback);
        // Emptied so that the draws and calls checked below come from this one callback and not
        // from the frame or the previous batch.
        f.device.draws.clear();
        f.device.ClearCalls();
        node.drawCallback(queue.GetNodes(), 0, 0, 0);
        ASSERT_EQ(size_t(batch.subBatchCount), f.device.draws.size());
        // Each sub-batch draws inside a device profiling scope of its own.
        const std::vector<std::string> calls = f.device.Calls();
        EXPECT_EQ(size_t(batch.subBatchCount),
            size_t(std::count(calls.begin(), calls.end(), "BeginProfileEvent(Canvas.RenderSubBatch)")));
        // As many ends as begins: no scope stays open after the callback.
        EXPECT_EQ(size_t(batch.subBatchCount),
            size_t(std::count(calls.begin(), calls.end(), "EndProfileEvent(Canvas.RenderSubBatch)")));
        for (int32_t s = 0; s < batch.subBatchCount; ++s)
        {
            // The sub-batches of all batches lie in one array, so s is offset by the batch's
            // firstSubBatch. The device's list was cleared before the callback and is indexed by s
            // alone.
            const DrawBuffersRange& expected = data.subBatches[size_t(batch.firstSubBatch) + size_t(s)].range;
            EXPECT_EQ(expected.firstIndexByte, f.device.draws[size_t(s)].range.firstIndexByte);
            EXPECT_EQ(expected.indexCount, f.device.draws[size_t(s)].range.indexCount);
        }
    }
}

TEST_F(CanvasBatchRendererTest, CameraCanvasReachesOnlyItsOwnEnabledCamera)
{
    Camera& mine = MakeCamera("Mine");
    Camera& other = MakeCamera("Other");
    UI::Canvas& canvas = TwoBatchCanvas();
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceCamera);
    canvas.SetCamera(&mine);
    // Read back before going on, because the counts below only say something about camera canvases
    // if the canvas really is in that mode.
    ASSERT_EQ(UI::kRenderModeScreenSpaceCamera, canvas.GetRenderMode());
    f.Frame();
    UI::CanvasManager& manager = *UI::CanvasManager::Get();
    ASSERT_TRUE(manager.RegisterEmitCallback(&CountEmitCallback));
    s_EmitCallbackCalls = 0;

    // Off-screen cameras only: these two are on-screen.
    manager.EmitWorldScreenspaceCameraGeometry(2, -1);
    EXPECT_EQ(0u, ListOf(mine).GetCount());
    EXPECT_EQ(0, s_EmitCallbackCalls);

    // With 1 the on-screen cameras are served. The callback runs for both of them, though only the
    // canvas's own camera receives its two batches.
    manager.EmitWorldScreenspaceCameraGeometry(1, -1);
    EXPECT_EQ(2u, ListOf(mine).GetCount());
    EXPECT_EQ(0u, ListOf(other).GetCount());
    EXPECT_EQ(2, s_EmitCallbackCalls);

    // A disabled camera gets nothing unless forced.
    GetIntermediateRendererManager().ClearIntermediateRenderers(mine.GetInstanceID(), 0);
    // The list was emptied just before, so the zero below means the canvas refused the disabled
    // camera and not that nothing had been listed yet.
    mine.SetEnabled(false);
    uint16_t counter = 0;
    // The last argument is the force flag. Left false here, it lets the camera's disabled state
    // count; EmitGeometryForCamera below is the path that emits regardless.
    canvas.EmitBatchesForCamera(&mine, counter, false);
    EXPECT_EQ(0u, ListOf(mine).GetCount());
    s_EmitCallbackCalls = 0;
    manager.EmitGeometryForCamera(&mine);
    EXPECT_EQ(2u, ListOf(mine).GetCount());
    // One call for two batches: the callback runs per camera, not per renderer.
    EXPECT_EQ(1, s_EmitCallbackCalls);
    EXPECT_EQ(&mine, s_EmitCallbackCamera);
    // The callback belongs to the manager and not to the fixture, so it has to be removed by hand
    // or it would go on being called.
    manager.UnregisterEmitCallback(&CountEmitCallback);
    mine.SetEnabled(true);
}

TEST_F(CanvasBatchRendererTest, ACameraCanvasFollowsItsMovingCameraAtTheBatchUpdate)
{
    Camera& camera = MakeCamera("Cam");
    UI::Canvas& canvas = CameraCanvas(camera);
    InvokeCanvasWillRenderHooks();
    const float distance = canvas.GetPlaneDistance();
    // The camera starts at the origin looking along +z, so the canvas's z is the plane distance
    // itself.
    EXPECT_FLOAT_EQ(distance, canvas.GetTransformPtr()->GetPosition().z);

    // The camera moves and turns; the next batch update puts the canvas back in front of it.
    Transform& eye = *camera.GetGameObjectPtr()->QueryComponent<Transform>();
    eye.SetPosition(Vector3f(3.0f, 0.0f, 10.0f));
    // A quarter turn about y swings the view from +z to +x. The canvas is then expected at (3 +
    // distance, 0, 10); with a distance of 100 that would be (103, 0, 10).
    eye.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f));
    InvokeCanvasWillRenderHooks();
    const Vector3f at = canvas.GetTransformPtr()->GetPosition();
    EXPECT_NEAR(3.0f + distance, at.x, 1e-3f);
    EXPECT_NEAR(0.0f, at.y, 1e-3f);
    EXPECT_NEAR(10.0f, at.z, 1e-3f);
}

// Only a physical camera's lens shift moves a camera canvas off the view's axis, by the shift's size at
// the plane distance.
TEST_F(CanvasBatchRendererTest, ACameraCanvasTakesOnlyAPhysicalLensShift)
{
    Camera& camera = MakeCamera("Cam");
    UI::Canvas& canvas = CameraCanvas(camera);
    // Set while the camera is still an ordinary one, so the first update shows the shift being
    // ignored and the second, after only the mode has changed, shows it being used.
    camera.SetLensShift(Vector2f(0.1f, 0.2f));
    InvokeCanvasWillRenderHooks();
    const float distance = canvas.GetPlaneDistance();
    const Vector3f centred = canvas.GetTransformPtr()->GetPosition();
    EXPECT_NEAR(0.0f, centred.x, 1e-4f) << "an ordinary camera has no lens shift";
    EXPECT_NEAR(0.0f, centred.y, 1e-4f);

    camera.SetProjectionMatrixMode(kProjectionMatrixPhysical);
    InvokeCanvasWillRenderHooks();
    // The tangent of half the vertical field of view, in radians. At the plane distance the view
    // is 2 * t * distance high and aspect times that wide, and the shift is a fraction of this
    // size. With a 60 degree field, t is about 0.577; at distance 100 the height is about 115.5,
    // and a shift of 0.2 moves the canvas up by about 23.1.
    const float t = std::tan(camera.GetPhysicalFieldOfView() * 0.5f * 3.14159265f / 180.0f);
    // Asked of the camera instead of reusing 0.1 and 0.2, so the expectation follows the shift the
    // camera reports for its physical projection.
    const Vector2f shift = camera.GetPhysicalLensShift();
    const Vector3f at = canvas.GetTransformPtr()->GetPosition();
    EXPECT_NEAR(shift.x * 2.0f * t * camera.GetAspect() * distance, at.x, 1e-3f);
    EXPECT_NEAR(shift.y * 2.0f * t * distance, at.y, 1e-3f);
    EXPECT_NEAR(distance, at.z, 1e-3f);
}

TEST_F(CanvasBatchRendererTest, NodeSeesTheBatchClipStateAndTheMaterialKeepsItsKeyword)
{
    Camera& camera = MakeCamera("Cam");
    TwoBatchCanvas();
    // The clip keyword is switched on in the material although the canvas has no clipping, so the
    // batch's state and the material's disagree and the node has to side with the batch.
    f.material->EnableKeyword("LUDEX_UI_CLIP_RECT");
    const ShaderKeywordSet withClip = KeywordsOf(*f.material);
    f.Frame();
    UI::CanvasManager::Get()->EmitGeometryForCamera(&camera);
    ASSERT_EQ(2u, ListOf(camera).GetCount());
    UI::CanvasBatchIntermediateRenderer* renderer = RendererAt(camera, 0);
    // The order of the two batches is not assumed: the renderer wanted is the one that draws with
    // f.material, whichever position it has.
    if (renderer->GetMaterial(0) != f.material->GetInstanceID())
        renderer = RendererAt(camera, 1);
    ASSERT_EQ(f.material->GetInstanceID(), renderer->GetMaterial(0));
    ASSERT_FALSE(renderer->UsesClipRect());

    RenderNodeQueue queue;
    ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
    ASSERT_NE(nullptr, queue[0].materials);
    // Only the node's view of the material differs. The two checks after this one show that the
    // keyword was left out without editing the material, which other users would otherwise see
    // changed.
    EXPECT_FALSE(queue[0].materials[0].sharedMaterialData->keywords == withClip);
    EXPECT_TRUE(f.material->IsKeywordEnabled("LUDEX_UI_CLIP_RECT"));
    EXPECT_TRUE(KeywordsOf(*f.material) == withClip);
}

TEST_F(CanvasBatchRendererTest, NodesOutliveTheirRendererAndTheCanvas)
{
    Camera& camera = MakeCamera("Cam");
    UI::Canvas& canvas = TwoBatchCanvas();
    f.Frame();
    UI::CanvasManager::Get()->EmitGeometryForCamera(&camera);
    UI::CanvasBatchIntermediateRenderer* first = RendererAt(camera, 0);
    ASSERT_NE(nullptr, first);
    // Copied by value, because the canvas that owns the batch array is destroyed further down and
    // the sub-batch count is still needed after that.
    const CanvasBatch batch = canvas.GetBatchData().batches[0];
    UIPropertySheet* sheet = canvas.GetBatchData().subBatches[size_t(batch.firstSubBatch)].properties;
    ASSERT_NE(nullptr, sheet);
    // Taken after the emission, so it already includes the renderer's reference. If it is 2, the
    // node raises it to 3, clearing the camera's list brings it to 2 and clearing the queue to 1.
    // The canvas still holds the sheet at that point, so the pointer stays valid for the last
    // check.
    const int canvasRefs = sheet->refCount.load();

    // The node takes its own references; destroying the renderer leaves them.
    RenderNodeQueue queue;
    ASSERT_EQ(0, first->AddAsRenderNode(queue));
    EXPECT_EQ(canvasRefs + 1, sheet->refCount.load());
    GetIntermediateRendererManager().ClearIntermediateRenderers(camera.GetInstanceID(), 0);
    EXPECT_EQ(canvasRefs, sheet->refCount.load());
    queue.Clear();
    EXPECT_EQ(canvasRefs - 1, sheet->refCount.load());

    // Emitted again, a node made, then the canvas dies before the frame ends: the renderer drops
    // its sub-batches and makes no node, and the node made before still draws from live buffers.
    UI::CanvasManager::Get()->EmitGeometryForCamera(&camera);
    UI::CanvasBatchIntermediateRenderer* again = RendererAt(camera, 0);
    ASSERT_NE(nullptr, again);
    // A separate queue from the later one, so this node stays alive across the canvas's
    // destruction.
    RenderNodeQueue early;
    ASSERT_EQ(0, again->AddAsRenderNode(early));
    DestroyObjectHighLevel(f.roots.back());
    // The root has just been destroyed, so it is taken off the fixture's list to keep it from
    // being destroyed twice.
    f.roots.pop_back();
    // The renderer itself is still in the camera's list, so the pointer may be used; it has only
    // lost what it took from the canvas.
    EXPECT_EQ(0u, again->GetSubBatchCount());
    EXPECT_EQ(nullptr, again->GetGeometry());
    RenderNodeQueue late;
    // An answer of -1 means no node was added to the queue.
    EXPECT_EQ(-1, again->AddAsRenderNode(late));
    f.device.draws.clear();
    early[0].drawCallback(early.GetNodes(), 0, 0, 0);
    EXPECT_EQ(size_t(batch.subBatchCount), f.device.draws.size());
    early.Clear();
}

TEST_F(CanvasBatchRendererTest, EmptyCanvasEmitsNothing)
{
    Camera& camera = MakeCamera("Cam");
    GameObject& root = f.Object("Empty", nullptr, true, false);
    f.CanvasOf(root).SetRenderMode(UI::kRenderModeWorldSpace);
    // The empty canvas goes through a whole frame like the others, so the zero count is not just
    // the result of a canvas that was never updated.
    f.Frame();
    UI::CanvasManager::Get()->EmitGeometryForCamera(&camera);
    EXPECT_EQ(0u, ListOf(camera).GetCount());
}

// Camera.Render runs the canvas hooks of the player's table in order, then the per-camera canvas list,
// before the camera renders.
TEST_F(CanvasBatchRendererTest, AScriptRenderRunsTheCanvasHooksBeforeItRenders)
{
    Camera& camera = MakeCamera("Cam");
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // The player loop table is shared by the whole process. Both slots are saved here and put back
    // before the comparison; a recorder left in place would stand where the real canvas update
    // belongs.
    const PlayerLoopSlot early = loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvases];
    const PlayerLoopSlot late = loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvasesLate];
    loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvases] = &RecordWillRender;
    loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvasesLate] = &RecordWillRenderLate;
    GlobalCallbacks::Get().canvasCameraRender.Register(&RecordCanvasCamera);
    GlobalCallbacks::Get().beginCameraRender.Register(&RecordBeginRender);
    s_ScriptRenderSteps.clear();
    camera.ScriptRender(0);
    GlobalCallbacks::Get().beginCameraRender.Unregister(&RecordBeginRender);
    GlobalCallbacks::Get().canvasCameraRender.Unregister(&RecordCanvasCamera);
    loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvases] = early;
    loop.slots[PlayerLoopCallbacks::kHookCanvasWillRenderCanvasesLate] = late;
    EXPECT_EQ((std::vector<std::string>{"will render", "will render late", "canvas Cam", "render Cam"}),
        s_ScriptRenderSteps);
}

// With the module's own hooks, a camera canvas is put back in front of its moved camera by the
// camera's script render alone.
TEST_F(CanvasBatchRendererTest, AScriptRenderBringsACameraCanvasToItsMovedCamera)
{
    Camera& camera = MakeCamera("Cam");
    UI::Canvas& canvas = CameraCanvas(camera);
    InvokeCanvasWillRenderHooks();
    const float distance = canvas.GetPlaneDistance();
    // The camera is moved but not turned, so it still looks along +z and the canvas belongs at (3,
    // 1, 10 + distance). No hooks are run by hand after this, which leaves ScriptRender to do it.
    camera.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(3.0f, 1.0f, 10.0f));
    camera.ScriptRender(0);
    const Vector3f at = canvas.GetTransformPtr()->GetPosition();
    EXPECT_NEAR(3.0f, at.x, 1e-3f);
    EXPECT_NEAR(1.0f, at.y, 1e-3f);
    EXPECT_NEAR(10.0f + distance, at.z, 1e-3f);
}

// A disabled camera rendered by Camera.Render draws the world-space canvas it sees.
TEST_F(CanvasBatchRendererTest, AScriptRenderOfADisabledCameraDrawsAWorldCanvas)
{
    Camera& camera = MakeCamera("Cam");
    // Set back along -z, so that the camera's default view along +z faces the canvas and culling
    // does not drop it.
    camera.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(10.0f, 5.0f, -50.0f));
    TwoBatchCanvas();
    f.Frame();
    camera.SetEnabled(false);
    // Emptied after the frame, so a recorded draw can only come from the script render, which has
    // to serve the camera although it is disabled.
    f.device.draws.clear();
    camera.ScriptRender(0);
    EXPECT_FALSE(f.device.draws.empty());
    EXPECT_EQ(0u, ListOf(camera).GetCount()) << "the camera's batches go when its render ends";
}
