// A camera's render with a managed render pipeline active: the camera goes alone to the pipeline's
// entry instead of its own culling and drawing, with its refusals; and shaders changed while a
// camera draws, applied once its render is over.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Each pass the shader fixture writes gets this same source, so its two subshaders differ only
    // in their passes' names and tags.
    const char* const kProgram = "#version 300 es\nvoid main(){}\n";

    // A fixed size lets the viewport checks be worked out by hand: the right half of 64 by 32
    // starts at x 32 and is 32 wide and 32 high.
    class PipelineCameraScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 32; }
    };

    // What the pipeline entry and the camera's callbacks saw, and what they are told to do.
    struct PipelineRecord
    {
        // Also read by LogPipelineMarker, which uses it to tell markers shown before the
        // pipeline's entry from those shown after it.
        int entryCalls = 0;
        std::vector<int32_t> cameraIDs;
        // Overwritten for each camera of a call, so after an entry with several cameras it holds
        // the answer for the last one.
        bool cameraRenderingInEntry = false;
        std::vector<std::pair<int32_t, void*>> cameraCallbacks;
        std::vector<int32_t> beginRenders;
        std::vector<int> events;
        // Subshader counts of the watched shader at the entry and at every camera event.
        std::vector<int> subShaderCounts;
        bool activateBackBufferInEntry = false;
        RectInt backBufferViewportInEntry;
        Camera* renderAgainInEntry = nullptr;
        Camera* disableInEntry = nullptr;
        // Destroyed by the pipeline, which then makes a camera of its own with a renderer queued for it.
        GameObject* destroyInEntry = nullptr;
        Camera* madeInEntry = nullptr;
        // Stays at -1 unless the entry was told to disable a camera, so a count that was never
        // taken can't pass for a real one.
        int32_t camerasListedAfterDisable = -1;
        Camera* invalidateAtBegin = nullptr;
        Shader* failAtBegin = nullptr;
        Shader* watched = nullptr;
    };
    // The recording hooks are plain functions, so what they see and what they are told to do both
    // pass through this one object. Tests assign a fresh PipelineRecord to start a new phase,
    // which also drops every pending instruction. The pointers in it are borrowed, never owned.
    PipelineRecord s_Record;

    int WatchedSubShaderCount()
    {
        // Goes through GetShaderLabShader on every call instead of keeping the pointer, because
        // the count is sampled before and after the shader changes form. With no shader watched,
        // -1 is recorded, which no real count can be.
        return s_Record.watched != nullptr ? s_Record.watched->GetShaderLabShader()->GetSubShaderCount() : -1;
    }

    void RecordPipelineCallback(Camera& camera, void* data)
    {
        s_Record.cameraCallbacks.push_back({camera.GetInstanceID(), data});
    }

    // Stands in the place of the managed pipeline. It first records what it was given, then
    // carries out the instructions in s_Record, so the IDs and counts describe the state before
    // the entry changes anything.
    void TestPipelineEntry(ScriptingObjectPtr, Camera* const* cameras, size_t count, ScriptableRenderContext* context)
    {
        ++s_Record.entryCalls;
        // Taken before the camera callbacks and before any instruction runs, so under a pipeline
        // this is the first count of a render.
        s_Record.subShaderCounts.push_back(WatchedSubShaderCount());
        for (size_t i = 0; i < count; ++i)
        {
            s_Record.cameraIDs.push_back(cameras[i]->GetInstanceID());
            s_Record.cameraRenderingInEntry = cameras[i]->IsRendering();
            // Runs the callback that was passed to RenderWithScriptablePipeline, if the test
            // passed one; this is how RecordPipelineCallback gets called with its data pointer.
            context->InvokeCameraCallback(*cameras[i]);
        }
        if (s_Record.activateBackBufferInEntry)
        {
            // Null selects the back buffer. The viewport is read from the device straight away,
            // while the camera is still rendering, because activating the back buffer after the
            // render gives another rectangle.
            RenderTexture::SetActive(nullptr);
            s_Record.backBufferViewportInEntry = GetGfxDevice().GetViewport();
        }
        if (Camera* disable = s_Record.disableInEntry)
        {
            // The count is read inside the same entry call, so it shows whether the lists change
            // at once or only after the pipeline returns.
            disable->SetEnabled(false);
            s_Record.camerasListedAfterDisable = GetRenderManager().GetAllCamerasCount();
        }
        if (GameObject* doomed = s_Record.destroyInEntry)
        {
            // Cleared before the destruction so that another entry call could not destroy the same
            // object a second time.
            s_Record.destroyInEntry = nullptr;
            DestroyObjectHighLevel(doomed);
            // Created right after the destruction to give the allocator the chance to hand out the
            // same memory. The new camera may then share the old one's address, but not its
            // instance ID.
            GameObject& made = CreateGameObject("MadeInEntry", "Transform", "Camera", nullptr);
            s_Record.madeInEntry = made.QueryComponent<Camera>();
            // The renderer is queued under the new camera's ID. If the render in progress cleaned
            // up through its old camera pointer once the entry returned, it could empty this
            // queue, which the test's count of 1 would reveal.
            GetIntermediateRendererManager()
                .GetIntermediateRenderers(s_Record.madeInEntry->GetInstanceID())
                .Add(LUDEX_NEW(IntermediateRenderer, kMemRenderer)(5, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
        }
        if (Camera* again = s_Record.renderAgainInEntry)
        {
            // Cleared before the nested call: if that call were not refused, it would reach this
            // entry again, and with the pointer still set the two would call each other without
            // end.
            s_Record.renderAgainInEntry = nullptr;
            again->RenderWithScriptablePipeline(0);
        }
    }

    // Runs at the start of a camera's render, before the pipeline's entry. The ID is recorded
    // first, so a camera spoilt here still counts as one whose render began.
    void RecordBeginRender(Camera& camera)
    {
        s_Record.beginRenders.push_back(camera.GetInstanceID());
        if (s_Record.invalidateAtBegin == &camera)
            camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
        if (Shader* shader = s_Record.failAtBegin)
        {
            // A pass gives up on its programs while the camera draws: its shader is queued.
            shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.hasUnsupportedProgram = true;
            // Setting the flag alone changes nothing that the tests count; queueing the shader is
            // what leads to its failing subshader being dropped. Subshader 0 is the caster in the
            // fixture's shader, so the count goes from 2 to 1 when the queue is applied.
            Shader::QueueShaderWithErrors(shader);
        }
    }

    // Adds one subshader count for each event, so the last count of a render belongs to its last
    // event.
    void RecordEvent(Camera&, int event, ShaderPassContext&)
    {
        s_Record.events.push_back(event);
        s_Record.subShaderCounts.push_back(WatchedSubShaderCount());
    }

    // Installs a small screen, a recording device, quality settings and the recording hooks around
    // each test, keeping what was there before so that TearDown can put it back. Tests hand their
    // objects to m_Made or m_Objects for destruction, and call ActivatePipeline when they want the
    // pipeline; without it a camera draws with the built-in loop.
    class CameraScriptablePipelineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            SetGfxDevice(&m_Device);
            // Graphics settings are made only when none are installed. m_OwnGraphics stays null
            // otherwise, which tells TearDown to leave the existing ones in place.
            if (GetGraphicsSettingsPtr() == nullptr)
            {
                m_OwnGraphics = ObjectModelTests::NewTestObject<GraphicsSettings>();
                SetManagerInContext(kGraphicsSettings, m_OwnGraphics);
            }
            m_SavedPipeline = GetGraphicsSettings().GetCustomRenderPipeline();
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = ObjectModelTests::NewTestObject<QualitySettings>();
            m_Quality->Reset();
            // The level has to exist before index 0 is selected in the next step.
            m_Quality->GetLevels().resize(1);
            m_Quality->SetCurrentIndex(0);
            SetManagerInContext(kQualitySettings, m_Quality);
            // Reset before the hooks go in, so the first callback of this test can't act on an
            // instruction left from elsewhere.
            s_Record = PipelineRecord();
            m_PreviousHook = SetRenderPipelineEntryHook(&TestPipelineEntry);
            GlobalCallbacks::Get().beginCameraRender.Register(&RecordBeginRender);
            Camera::SetRenderEventExecutor(&RecordEvent);
        }
        void TearDown() override
        {
            // The hooks come out before any object is destroyed, and the record is reset next, so
            // nothing called during the clean-up records or follows a pointer to a camera that is
            // going away.
            Camera::SetRenderEventExecutor(nullptr);
            GlobalCallbacks::Get().beginCameraRender.Unregister(&RecordBeginRender);
            SetRenderPipelineEntryHook(m_PreviousHook);
            s_Record = PipelineRecord();
            // Game objects go before the assets in m_Objects, so a camera is gone before the
            // target texture it refers to.
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
            // Must come before the block that removes m_OwnGraphics, since it writes through the
            // installed graphics settings.
            GetGraphicsSettings().SetCustomRenderPipeline(m_SavedPipeline);
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            Object::DestroyObject(m_Quality);
            if (m_OwnGraphics != nullptr)
            {
                SetManagerInContext(kGraphicsSettings, nullptr);
                Object::DestroyObject(m_OwnGraphics);
            }
            // The device and the screen are members of this fixture, so they must not stay
            // installed once it is gone. They go last because the destruction above may still use
            // them.
            SetGfxDevice(nullptr);
            SetScreenManager(m_PreviousScreen);
        }
        // Makes a pipeline asset with a managed object the graphics settings' pipeline.
        void ActivatePipeline()
        {
            BridgeTests::EnsureRuntimeStarted();
            Object* asset = BridgeTests::NewNative<BridgeTests::BridgeShape>();
            m_Objects.push_back(asset);
            m_Objects.push_back(BridgeTests::NewAwakeMonoManager());
            ASSERT_NE(nullptr, Scripting::GetManagedWrapper(asset));
            // The settings keep the pipeline by instance ID. Setting 0 later in a test therefore
            // turns the pipeline off again without destroying the asset.
            GetGraphicsSettings().SetCustomRenderPipeline(asset->GetInstanceID());
            ASSERT_TRUE(IsScriptableRenderPipelineActive());
        }
        // The game object is owned by m_Made, so the returned reference holds until TearDown. A
        // test that destroys its camera must create it another way, or it would be destroyed
        // twice.
        Camera& MakeCamera(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
        // Two subshaders; the first one's pass is the one made to fail, and it alone casts shadows.
        Shader* MakeTwoSubShaderShader()
        {
            ShaderFixtureWriter writer("Lab/PendingChange", 5);
            // The order of these two lines matters: the caster must be subshader 0 with its pass
            // at index 0, because that is the pass RecordBeginRender marks as failed.
            writer.Variant(writer.Pass(writer.SubShader(), "Caster", "ShadowCaster"), kProgram);
            writer.Variant(writer.Pass(writer.SubShader(), "Plain"), kProgram);
            Shader* shader = writer.CreateShader();
            m_Objects.push_back(shader);
            return shader;
        }

        PipelineCameraScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        RecordingGfxDevice m_Device;
        GraphicsSettings* m_OwnGraphics = nullptr;
        // An instance ID rather than a pointer, with 0 for no pipeline.
        int32_t m_SavedPipeline = 0;
        Object* m_PreviousQuality = nullptr;
        QualitySettings* m_Quality = nullptr;
        RenderPipelineEntryHook m_PreviousHook = nullptr;
        // Destroyed with their components in TearDown. Its order is the order of the MakeCamera
        // calls, which one test relies on to find a camera by index.
        std::vector<GameObject*> m_Made;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(CameraScriptablePipelineTest, ACameraGoesAloneToThePipelineInsteadOfItsOwnLoop)
{
    ActivatePipeline();
    Camera& camera = MakeCamera("Piped");
    // Never rendered. It is there so that a single recorded ID proves the pipeline got the
    // requested camera and not the whole list.
    MakeCamera("Other");
    const std::vector<int32_t> alone = {camera.GetInstanceID()};

    // Camera.Render from a script.
    camera.ScriptRender();
    EXPECT_EQ(1, s_Record.entryCalls);
    EXPECT_EQ(alone, s_Record.cameraIDs);
    EXPECT_TRUE(s_Record.cameraRenderingInEntry);
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_EQ(alone, s_Record.beginRenders);
    EXPECT_EQ(0u, m_Device.CountOf("Clear")) << "the camera's own loop did not run";
    // Of the camera's own events only the closing one is left when the pipeline draws. The events
    // of the built-in loop's steps would show up here if that loop had run too.
    EXPECT_EQ(std::vector<int>{kCameraEventAfterEverything}, s_Record.events);

    // Directly, with the callback the pipeline calls back with.
    s_Record = PipelineRecord();
    // Its value is unused; its address is compared to show that the data pointer reaches the
    // callback unchanged.
    int data = 0;
    camera.RenderWithScriptablePipeline(kCameraRenderForce, &RecordPipelineCallback, &data);
    EXPECT_EQ(alone, s_Record.cameraIDs);
    const std::vector<std::pair<int32_t, void*>> callbacks = {{camera.GetInstanceID(), &data}};
    EXPECT_EQ(callbacks, s_Record.cameraCallbacks);
    EXPECT_EQ(0u, m_Device.CountOf("Clear"));

    // Without the pipeline the same script render draws with the built-in loop.
    GetGraphicsSettings().SetCustomRenderPipeline(0);
    s_Record = PipelineRecord();
    camera.ScriptRender();
    EXPECT_EQ(0, s_Record.entryCalls);
    // The device's record is not reset between phases, but both earlier checks found 0 clears, so
    // any clear counted here comes from this last render.
    EXPECT_LT(0u, m_Device.CountOf("Clear"));
}

namespace
{
    std::vector<std::string> s_PipelineMarkers;

    // Turns each marker event into text, such as "begin Camera.Render". Once the entry has been
    // called it adds " after entry", so one comparison of strings checks the kind, the order and
    // the timing against the pipeline call.
    void LogPipelineMarker(const ProfilerMarker* marker, uint16_t eventType, uint16_t, const void*, void*)
    {
        s_PipelineMarkers.push_back(std::string(eventType == kProfilerMarkerEventBegin ? "begin " : "end ") +
            marker->GetName() + (s_Record.entryCalls == 0 ? "" : " after entry"));
    }
}

// The frame hands every on-screen camera to the pipeline in one call; each still shows its marker, before it.
TEST_F(CameraScriptablePipelineTest, TheFramesOnScreenCamerasGoToThePipelineEachWithItsMarker)
{
    ActivatePipeline();
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    // A greater depth draws later, so the expected order is First, then Second.
    second.SetDepth(1.0f);
    ProfilerMarker* render = nullptr;
    // Markers are found by walking the static list and comparing names, since the test has no
    // direct handle on the one the camera uses.
    for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        if (std::string(m->GetName()) == "Camera.Render")
            render = m;
    ASSERT_NE(nullptr, render);
    // The node lives on the stack and is pushed at the head of the marker's callback list, with
    // the old head as its next. It must be unlinked before this function returns, so only the
    // render runs in between and no ASSERT that could leave early.
    ProfilerMarkerCallbackNode node = {&LogPipelineMarker, nullptr, *render->GetCallbackListHead()};
    *render->GetCallbackListHead() = &node;
    s_PipelineMarkers.clear();
    GetRenderManager().RenderCameras(0);
    *render->GetCallbackListHead() = node.next;
    EXPECT_EQ(1, s_Record.entryCalls);
    EXPECT_EQ((std::vector<int32_t>{first.GetInstanceID(), second.GetInstanceID()}), s_Record.cameraIDs);
    // None of the strings ends in " after entry", so both markers were opened and closed before
    // the pipeline was called.
    EXPECT_EQ((std::vector<std::string>{"begin Camera.Render", "end Camera.Render", "begin Camera.Render",
                  "end Camera.Render"}),
        s_PipelineMarkers);
}

// The pipeline takes the on-screen cameras for display 0 or -1 (any display); for another display
// each camera shows its marker and the pipeline is called with none. A camera disabled by the
// pipeline leaves the lists at once.
TEST_F(CameraScriptablePipelineTest, ThePipelineTakesOnScreenCamerasForDisplayZeroOrAnyAndListsChangesAtOnce)
{
    ActivatePipeline();
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    ProfilerMarker* render = nullptr;
    for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        if (std::string(m->GetName()) == "Camera.Render")
            render = m;
    ASSERT_NE(nullptr, render);
    ProfilerMarkerCallbackNode node = {&LogPipelineMarker, nullptr, *render->GetCallbackListHead()};
    *render->GetCallbackListHead() = &node;
    s_PipelineMarkers.clear();
    GetRenderManager().RenderCameras(1);
    *render->GetCallbackListHead() = node.next;
    EXPECT_EQ(1, s_Record.entryCalls);
    EXPECT_TRUE(s_Record.cameraIDs.empty());
    // Two cameras with a begin and an end each give 4 entries, although neither camera was passed
    // on.
    EXPECT_EQ(4u, s_PipelineMarkers.size()) << "a marker for each camera";

    // Read before the render, so that the count taken inside the entry can be compared with it:
    // one disabled camera makes it listed - 1.
    const int32_t listed = GetRenderManager().GetAllCamerasCount();
    s_Record = PipelineRecord();
    s_Record.disableInEntry = &second;
    GetRenderManager().RenderCameras(-1);
    EXPECT_EQ(1, s_Record.entryCalls);
    // Second is still in the IDs because the entry records every camera it was given before it
    // disables one.
    EXPECT_EQ((std::vector<int32_t>{first.GetInstanceID(), second.GetInstanceID()}), s_Record.cameraIDs);
    EXPECT_EQ(listed - 1, s_Record.camerasListedAfterDisable);
}

// With no camera listed the frame's off-screen step leaves the pipeline alone, while its on-screen
// step still calls it, with no camera.
TEST_F(CameraScriptablePipelineTest, TheOnScreenStepCallsThePipelineWithoutCameras)
{
    ActivatePipeline();
    // The test needs an empty list, so it also relies on other tests having destroyed their
    // cameras.
    ASSERT_EQ(0, GetRenderManager().GetAllCamerasCount());
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(0, s_Record.entryCalls);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(1, s_Record.entryCalls);
    EXPECT_TRUE(s_Record.cameraIDs.empty());
}

TEST_F(CameraScriptablePipelineTest, ACameraAlreadyRenderingOrMadeInvalidIsRefused)
{
    ActivatePipeline();
    const std::string busy =
        "Attempting to render from camera 'Busy' that is current being used for rendering. "
        "Create a copy of the camera (Camera.CopyFrom) if you wish to do this.";
    const std::string invalid =
        "After executing OnPreRender callback, camera 'Spoilt' is no longer valid to use for rendering.";
    // One row for each way a render can be refused. The counts are totals for the row: 'Busy' has
    // 1 entry call and 1 begin because the outer render goes through, while the nested one is
    // refused before either.
    const struct
    {
        const char* name;
        bool renderAgainInEntry;
        bool invalidateAtBegin;
        bool invalidBefore;
        int entryCalls;
        int beginRenders;
        std::string message;
    } cases[] = {
        {"Busy", true, false, false, 1, 1, busy},
        {"Spoilt", false, true, false, 0, 1, invalid},
        // Not valid to start with: nothing happens and nothing is said.
        {"Empty", false, false, true, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera(c.name);
        if (c.invalidBefore)
            camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
        // Each row starts from an empty record, so its counts don't include the rows before it.
        s_Record = PipelineRecord();
        s_Record.renderAgainInEntry = c.renderAgainInEntry ? &camera : nullptr;
        s_Record.invalidateAtBegin = c.invalidateAtBegin ? &camera : nullptr;
        // Created for each row, before the render, so a message from one row can't satisfy the
        // next.
        LogCapture log;
        camera.RenderWithScriptablePipeline(kCameraRenderForce);
        EXPECT_EQ(c.entryCalls, s_Record.entryCalls);
        EXPECT_EQ(size_t(c.beginRenders), s_Record.beginRenders.size());
        for (const std::string& m : {busy, invalid})
        {
            // Checks presence and absence together: for 'Busy' the busy message must be logged and
            // the invalid one must not, and for 'Spoilt' the other way round.
            EXPECT_EQ(m == c.message, log.Contains(m)) << m;
        }
        EXPECT_FALSE(camera.IsRendering()) << "the camera can render again once it is valid";
    }
    // The refused camera renders once it is valid again.
    Camera& spoilt = *m_Made[1]->QueryComponent<Camera>();
    spoilt.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    s_Record = PipelineRecord();
    spoilt.RenderWithScriptablePipeline(kCameraRenderForce);
    EXPECT_EQ(1, s_Record.entryCalls);
}

TEST_F(CameraScriptablePipelineTest, AShaderChangedDuringARenderIsAppliedAfterIt)
{
    // The built-in loop has to come first, because ActivatePipeline stays in force until TearDown.
    for (const bool pipeline : {false, true})
    {
        SCOPED_TRACE(pipeline ? "render pipeline" : "built-in loop");
        if (pipeline)
            ActivatePipeline();
        Shader* shader = MakeTwoSubShaderShader();
        ASSERT_EQ(2, shader->GetShaderLabShader()->GetSubShaderCount());
        // Shows that a caster pass exists at first, so that finding none after the render means it
        // was removed.
        ASSERT_NE(nullptr, shader->GetShadowCasterPass());
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        // Copied as a value now, since the material's shared data is rebuilt during the render and
        // can't be asked for its old key afterwards.
        const uint32_t keyBefore = material->PeekSharedMaterialData()->stateKey;
        Camera& camera = MakeCamera("Drawing");

        s_Record = PipelineRecord();
        s_Record.failAtBegin = shader;
        s_Record.watched = shader;
        camera.ScriptRender();
        // Cleared before the second render further down. By then subshader 0 is the remaining
        // plain one, and the begin callback would otherwise mark that as failed too.
        s_Record.failAtBegin = nullptr;

        // Still the old form while the camera draws; changed by the end of its render.
        ASSERT_FALSE(s_Record.subShaderCounts.empty());
        // The first count comes from the entry under a pipeline, or from the first camera event in
        // the built-in loop. Both follow the begin callback that queued the shader, so 2 here
        // means that queueing alone did not apply the change.
        EXPECT_EQ(2, s_Record.subShaderCounts.front());
        EXPECT_EQ(1, s_Record.subShaderCounts.back()) << "at the after-everything event";
        EXPECT_EQ(1, shader->GetShaderLabShader()->GetSubShaderCount());
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_EQ(nullptr, shader->GetShadowCasterPass());
        // The material was rebuilt for the shader's new form: no shadow caster, so no caster key.
        const SharedMaterialData* data = material->PeekSharedMaterialData();
        EXPECT_TRUE(data->valid);
        EXPECT_EQ(0u, data->stateKey);
        EXPECT_NE(keyBefore, data->stateKey) << "the old key came from the removed caster";

        // Nothing is left queued: a second render changes nothing more.
        camera.ScriptRender();
        EXPECT_EQ(1, shader->GetShaderLabShader()->GetSubShaderCount());
    }
}

TEST_F(CameraScriptablePipelineTest, TheBackBufferActivatedWhileACameraRendersTakesItsViewport)
{
    ActivatePipeline();
    Camera& camera = MakeCamera("Half");
    // The right half of the screen: x is 0.5 * 64 = 32, the width is 0.5 * 64 = 32 and the height
    // is the full 32, which is the rectangle expected below.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // Activating the back buffer looks at the render manager's current camera, so it is set by
    // hand. It is reset to null at the end so that the manager keeps no pointer to a camera
    // TearDown destroys.
    GetRenderManager().SetCurrentCamera(&camera);
    s_Record.activateBackBufferInEntry = true;
    camera.RenderWithScriptablePipeline(kCameraRenderForce);
    EXPECT_EQ(RectInt(32, 0, 32, 32), s_Record.backBufferViewportInEntry);

    // Not rendering: the whole screen.
    RenderTexture::SetActive(nullptr);
    // The camera is still the current one here, so being current is not enough: its viewport
    // applies only while it renders.
    EXPECT_EQ(RectInt(0, 0, 64, 32), m_Device.GetViewport());
    GetRenderManager().SetCurrentCamera(nullptr);
}

// A camera the pipeline destroys is not read once the pipeline returns: no after-everything event,
// and a camera the pipeline made meanwhile (often in the same memory) keeps what it queued.
TEST_F(CameraScriptablePipelineTest, ACameraDestroyedByThePipelineIsNotTouchedAfterIt)
{
    ActivatePipeline();
    for (const bool fromScript : {false, true})
    {
        SCOPED_TRACE(fromScript ? "script render" : "pipeline render");
        // Created directly and not with MakeCamera, because m_Made would destroy it a second time
        // in TearDown.
        GameObject& go = CreateGameObject("Doomed", "Transform", "Camera", nullptr);
        Camera& camera = *go.QueryComponent<Camera>();
        // Read while the camera exists. After the render it can only be asked about by ID, as the
        // reference no longer refers to a living object.
        const int32_t id = camera.GetInstanceID();
        s_Record = PipelineRecord();
        s_Record.destroyInEntry = &go;
        if (fromScript)
            camera.ScriptRender();
        else
            camera.RenderWithScriptablePipeline(kCameraRenderForce);
        EXPECT_EQ(1, s_Record.entryCalls);
        EXPECT_FALSE(Camera::IsAlive(id));
        EXPECT_TRUE(s_Record.events.empty()) << "no event for the destroyed camera";
        ASSERT_NE(nullptr, s_Record.madeInEntry);
        Camera& made = *s_Record.madeInEntry;
        // The pipeline's camera is handed to the fixture, which destroys it in TearDown.
        m_Made.push_back(&made.GetGameObject());
        // The failure text compares only the two addresses and reads nothing from the destroyed
        // camera.
        EXPECT_EQ(1u, GetIntermediateRendererManager().GetIntermediateRenderers(made.GetInstanceID()).GetCount())
            << (&made == &camera ? "made in the destroyed camera's memory" : "made elsewhere");
        EXPECT_FALSE(made.IsRendering());
    }
    // The queues live in a global manager, so the renderers added by the entry would otherwise
    // outlast this test.
    GetIntermediateRendererManager().ClearAllIntermediateRenderers();
}

// The faces of a cube map that the pipeline draws move the camera's velocity on, as those the camera's
// own loop draws do.
TEST_F(CameraScriptablePipelineTest, CubeFacesDrawnByThePipelineUpdateTheCameraVelocity)
{
    ActivatePipeline();
    Object* const savedTime = GetManagerFromContext(kTimeManager);
    TimeManager* time = ObjectModelTests::NewTestObject<TimeManager>();
    time->Reset();
    time->AwakeFromLoad(0);
    time->ResetTime(true);
    // The manager is reset and awake before it is installed, so the renders below take their frame
    // time from a known state instead of the one other tests left.
    SetManagerInContext(kTimeManager, time);
    RenderTexture* cube = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    cube->AwakeFromLoad(4);
    cube->SetWidth(8);
    cube->SetHeight(8);
    cube->SetDimension(kTexDimCUBE);
    m_Objects.push_back(cube);
    Camera& camera = MakeCamera("Moving");
    Transform& transform = *camera.GetGameObjectPtr()->QueryComponent<Transform>();
    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    {
        LogCapture quiet;
        // A mask of 1 asks for a single face, so the two calls together make the 2 entry calls
        // expected below. The first call gives the camera a position to measure from.
        EXPECT_TRUE(camera.RenderToCubemap(cube, 1));
        // Moved between the two renders, because the velocity comes from the change in position:
        // from 1.0 to 1.5 is 0.5, and 0.5 / 0.02 is 25 units per second.
        transform.SetPosition(Vector3f(1.5f, 0.0f, 0.0f));
        EXPECT_TRUE(camera.RenderToCubemap(cube, 1));
    }
    EXPECT_EQ(2, s_Record.entryCalls);
    // Half a unit in a frame of 0.02 s.
    EXPECT_NEAR(25.0f, camera.GetVelocity().x, 1e-3f);
    // The saved manager goes back in before the temporary one is destroyed, so the context never
    // points at a destroyed object.
    SetManagerInContext(kTimeManager, savedTime);
    Object::DestroyObject(time);
    GetRenderBufferManager().CleanupAll();
}

namespace
{
    // What the frame's off-screen step did, in order: cameras drawn, the pipeline's entry, the probe tick.
    std::vector<std::string> s_OffScreenSteps;
    // Extra work for a tick to do, run after the tick has been logged. The test's function
    // captures locals by reference, so this must be emptied before the test ends.
    std::function<void()> s_DuringTick;

    bool RecordProbeTick()
    {
        // The text tells the two cases apart: "tick (changes wait)" when the render manager is
        // still inside its render and holds back camera changes, plain "tick" when it is not.
        s_OffScreenSteps.push_back(GetRenderManager().IsInsideRenderOrCull() ? "tick (changes wait)" : "tick");
        if (s_DuringTick)
            s_DuringTick();
        return false;
    }
}

// The off-screen step updates the realtime probes: with a pipeline once its cameras are collected (a camera the
// update lists waits for the next frame), without one after the cameras drew, while camera changes still wait.
TEST_F(CameraScriptablePipelineTest, TheOffScreenStepTicksTheRealtimeProbesAfterItsCameras)
{
    // Both hooks are read before they are replaced, as they are set together. The create hook is
    // passed back unchanged and only the tick is swapped.
    const ScriptableRuntimeReflectionSystem::CreateSystemHook create =
        ScriptableRuntimeReflectionSystem::GetCreateHook();
    const ScriptableRuntimeReflectionSystem::TickHook tick = ScriptableRuntimeReflectionSystem::GetTickHook();
    ScriptableRuntimeReflectionSystem::SetHooks(create, &RecordProbeTick);
    // A guard object restores the hooks in its destructor, so they are put back even when a failed
    // ASSERT leaves the test early.
    struct RestoreHooks
    {
        ScriptableRuntimeReflectionSystem::CreateSystemHook create;
        ScriptableRuntimeReflectionSystem::TickHook tick;
        ~RestoreHooks()
        {
            ScriptableRuntimeReflectionSystem::SetHooks(create, tick);
            Camera::SetScriptEventHook(nullptr);
            s_DuringTick = nullptr;
        }
    } restore{create, tick};
    Texture2D* target = ObjectModelTests::NewTestObject<Texture2D>();
    m_Objects.push_back(target);
    Camera& first = MakeCamera("First");
    // A target texture is what puts a camera in the off-screen list; setting the ID to 0 at the
    // end of the test takes it out again.
    first.SetTargetTexture(target->GetInstanceID());
    // Post-render is taken as the sign that a camera has drawn; the other script events pass
    // through here unrecorded.
    Camera::SetScriptEventHook([](const char* method, Camera& camera) {
        if (std::string(method) == "FireOnPostRender")
            s_OffScreenSteps.push_back(std::string("drew ") + camera.GetGameObject().GetName());
    });

    s_OffScreenSteps.clear();
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ((std::vector<std::string>{"drew First", "tick (changes wait)"}), s_OffScreenSteps);
    Camera::SetScriptEventHook(nullptr);

    ActivatePipeline();
    // Adds an off-screen camera in the middle of the step, as a probe update might. MakeCamera
    // registers it in m_Made, so it is cleaned up with the others.
    s_DuringTick = [&] {
        Camera& late = MakeCamera("Late");
        late.SetTargetTexture(target->GetInstanceID());
    };
    s_OffScreenSteps.clear();
    GetRenderManager().RenderOffscreenCameras();
    // Emptied so that the last tick of the test doesn't make another camera and fill the
    // off-screen list again.
    s_DuringTick = nullptr;
    EXPECT_EQ(std::vector<std::string>{"tick"}, s_OffScreenSteps);
    EXPECT_EQ(1, s_Record.entryCalls);
    // Late is missing from the IDs the pipeline got, yet the list holds 2 cameras afterwards: it
    // was added during the tick, after the step had collected its cameras.
    EXPECT_EQ(std::vector<int32_t>{first.GetInstanceID()}, s_Record.cameraIDs);
    EXPECT_EQ(2u, GetRenderManager().GetOffScreenCameraIDs().size());

    // With no off-screen camera the pipeline is left alone, and the probes still update.
    first.SetTargetTexture(0);
    // The reference to Late was local to the tick's function, so the camera is looked up by name.
    // Both cameras must lose their target, or the off-screen list would not be empty for the last
    // phase.
    for (Camera* camera : Camera::GetAllCameras())
        if (std::string(camera->GetGameObject().GetName()) == "Late")
            camera->SetTargetTexture(0);
    ASSERT_EQ(0u, GetRenderManager().GetOffScreenCameraIDs().size());
    s_Record = PipelineRecord();
    s_OffScreenSteps.clear();
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(0, s_Record.entryCalls);
    EXPECT_EQ(std::vector<std::string>{"tick"}, s_OffScreenSteps);
}
