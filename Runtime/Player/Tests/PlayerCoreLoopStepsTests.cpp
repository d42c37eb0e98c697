// The player core's loop steps: script passes and delayed calls from the loop's own steps, frame
// rendering and presentation on a device, batch frames, a lost device, and the input reset when a
// text field starts taking input.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassState.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace PlayerCoreLoopStepsTests
{
    std::vector<std::string> g_Calls;

    std::atomic<uint64_t> s_Ticks{0};
    uint64_t VirtualTicks()
    {
        return s_Ticks.load();
    }

    class LoopBehaviour : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(LoopBehaviour, Behaviour)
    public:
        LoopBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
        {
            updateNode.behaviour = this;
            lateNode.behaviour = this;
            fixedNode.behaviour = this;
        }
        void AttachToManagers() override
        {
            GetBehaviourManager().AddBehaviour(updateNode, 0);
            GetLateBehaviourManager().AddBehaviour(lateNode, 0);
            GetFixedBehaviourManager().AddBehaviour(fixedNode, 0);
        }
        void DetachFromManagers() override
        {
            updateNode.RemoveFromList();
            lateNode.RemoveFromList();
            fixedNode.RemoveFromList();
        }
        void Update() override { g_Calls.push_back("Update"); }
        void LateUpdate() override { g_Calls.push_back("LateUpdate"); }
        void FixedUpdate() override { g_Calls.push_back("FixedUpdate"); }

        BehaviourListNode updateNode, lateNode, fixedNode;
    };

    LUDEX_IMPLEMENT_CLASS(LoopBehaviour, Behaviour, 934201, "")

    bool RecordDelayed(Object*, void* userData)
    {
        g_Calls.push_back(static_cast<const char*>(userData));
        return true;
    }

    // A recording device that can be told it was lost, and how asking it to recover goes.
    class LosableDevice : public RecordingGfxDevice
    {
    public:
        enum Recovery
        {
            kFails,
            kRecovers,
            kClaimsButStaysLost,
        };
        bool IsValidState() override { return valid; }
        bool HandleInvalidState() override
        {
            ++recoveries;
            if (recovery == kRecovers)
                valid = true;
            return recovery != kFails;
        }
        bool valid = true;
        Recovery recovery = kFails;
        int recoveries = 0;
    };

    class StepsTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
        bool SetResolutionImmediate(int32_t width, int32_t height, int32_t, int32_t) override
        {
            applied.push_back(std::to_string(width) + "x" + std::to_string(height));
            return true;
        }
        std::vector<std::string> applied;
    };

    int s_LiveSharedRenderers = 0;
    class SharedRenderer : public IntermediateRenderer
    {
    public:
        SharedRenderer() : IntermediateRenderer(5, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))
        {
            ++s_LiveSharedRenderers;
        }
        ~SharedRenderer() override { --s_LiveSharedRenderers; }
    };

    // A renderer of the engine's renderer scene that counts its invisibility notices.
    class CountingRenderer : public BaseRenderer
    {
    public:
        CountingRenderer() : BaseRenderer(kRendererMesh) {}
        int32_t GetLayer() const override { return 0; }
        int32_t GetMaterialCount() const override { return 0; }
        int32_t GetMaterial(int32_t) const override { return 0; }
        void BecameInvisible() override
        {
            BaseRenderer::BecameInvisible();
            ++invisibleCalls;
        }
        int invisibleCalls = 0;
    };

    class PlayerCoreLoopStepsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ObjectModelTests::EnsureObjectModelStarted();
            CreateBehaviourManagers();
        }
        void SetUp() override
        {
            g_Calls.clear();
            m_SavedCallbacks = GetPlayerLoopCallbacks();
            ClearPlayerLoopCallbacks();
            ReleasePlayerLoopStorage();
            ResetPlayerCoreFrameFlags();
            SetBatchmode(false);
            RegisterPlayerCoreLoopSteps();
            s_Ticks = GetHighPrecisionTicks();
            SetTickSource(&VirtualTicks);
            for (int slot : {int(kTimeManager), int(kInputManager), int(kDelayedCallManager)})
                m_Saved[slot] = GetManagerFromContext(slot);
            m_Time = ObjectModelTests::NewTestObject<TimeManager>();
            m_Time->Reset();
            m_Time->AwakeFromLoad(0);
            m_Time->ResetTime(true);
            m_Input = ObjectModelTests::NewTestObject<InputManager>();
            m_Input->Reset();
            m_Calls = ObjectModelTests::NewTestObject<DelayedCallManager>();
            SetManagerInContext(kTimeManager, m_Time);
            SetManagerInContext(kInputManager, m_Input);
            SetManagerInContext(kDelayedCallManager, m_Calls);
        }
        void TearDown() override
        {
            ReleasePlayerLoopStorage();
            for (Object* object :
                {static_cast<Object*>(m_Calls), static_cast<Object*>(m_Input), static_cast<Object*>(m_Time)})
                Object::DestroyObject(object);
            for (int slot : {int(kTimeManager), int(kInputManager), int(kDelayedCallManager)})
                SetManagerInContext(slot, m_Saved[slot]);
            SetTickSource(nullptr);
            SetBatchmode(false);
            ResetPlayerCoreFrameFlags();
            GetPlayerLoopCallbacks() = m_SavedCallbacks;
        }

        void Frame(double seconds)
        {
            s_Ticks += uint64_t(std::llround(seconds * 1e9));
            PlayerLoop();
        }

        PlayerLoopCallbacks m_SavedCallbacks;
        Object* m_Saved[kManagerCount] = {};
        TimeManager* m_Time = nullptr;
        InputManager* m_Input = nullptr;
        DelayedCallManager* m_Calls = nullptr;
    };
}

using namespace PlayerCoreLoopStepsTests;

TEST_F(PlayerCoreLoopStepsTest, ScriptPassesAndDelayedCallsRunFromTheLoopSteps)
{
    LoopBehaviour* behaviour = ObjectModelTests::NewTestObject<LoopBehaviour>();
    behaviour->AttachToManagers();
    const int32_t id = behaviour->GetInstanceID();
    static const char* kNextFrame = "delayed: next frame";
    static const char* kEndOfFrame = "delayed: end of frame";
    static const char* kFixed = "delayed: fixed";
    m_Calls->CallDelayed(&RecordDelayed, id, const_cast<char*>(kEndOfFrame), nullptr, DelayedCallManager::kEndOfFrame,
        0, 0);
    m_Calls->CallDelayed(&RecordDelayed, id, const_cast<char*>(kNextFrame), nullptr,
        DelayedCallManager::kRunDynamicFrameRate, 0, 0);
    m_Calls->CallDelayed(&RecordDelayed, id, const_cast<char*>(kFixed), nullptr, DelayedCallManager::kRunFixedFrameRate,
        0, 0);

    // The first frame after the time reset runs one fixed step.
    Frame(0);
    EXPECT_EQ((std::vector<std::string>{"FixedUpdate", kFixed, "Update", kNextFrame, "LateUpdate", kEndOfFrame}),
        g_Calls);
    EXPECT_EQ(1, m_Time->GetFrameCount());

    Frame(0.02);  // the step after the reset frame: 0.02 s, one fixed step
    g_Calls.clear();
    Frame(0.005);  // less than a fixed step
    EXPECT_EQ((std::vector<std::string>{"Update", "LateUpdate"}), g_Calls);
    Object::DestroyObject(behaviour);
}

// The behaviour passes carry their manager's word: idle until a behaviour joins, a join in the
// middle of a frame is seen by the passes after it, and without managers the passes are skipped.
TEST_F(PlayerCoreLoopStepsTest, BehaviourPassesArePassedOverUntilABehaviourJoins)
{
    DestroyBehaviourManagers();
    CreateBehaviourManagers();
    const PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    const int passes[] = {PlayerLoopCallbacks::kFixedUpdateScriptRunBehaviourFixedUpdate,
        PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate,
        PlayerLoopCallbacks::kPreLateUpdateScriptRunBehaviourLateUpdate};
    Frame(0);
    for (int slot : passes)
    {
        ASSERT_NE(nullptr, table.hasWork[slot]) << GetPlayerLoopStepName(slot);
        EXPECT_FALSE(*table.hasWork[slot]) << GetPlayerLoopStepName(slot);
    }

    // A step before the update makes a behaviour join.
    static LoopBehaviour* s_Behaviour;
    s_Behaviour = ObjectModelTests::NewTestObject<LoopBehaviour>();
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateAIUpdate] = [] {
        if (s_Behaviour != nullptr && !s_Behaviour->updateNode.IsInList())
            s_Behaviour->AttachToManagers();
    };
    Frame(0.005);  // less than a fixed step
    EXPECT_EQ((std::vector<std::string>{"Update", "LateUpdate"}), g_Calls);
    for (int slot : passes)
        EXPECT_TRUE(*table.hasWork[slot]) << GetPlayerLoopStepName(slot);
    g_Calls.clear();
    Frame(0.02);
    EXPECT_EQ((std::vector<std::string>{"FixedUpdate", "Update", "LateUpdate"}), g_Calls);

    // A slot given another callback loses the pass's word.
    static int s_Foreign;
    s_Foreign = 0;
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate] = [] { ++s_Foreign; };
    Frame(0.005);
    EXPECT_EQ(nullptr, table.hasWork[PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate]);
    Object::DestroyObject(s_Behaviour);
    s_Behaviour = nullptr;

    DestroyBehaviourManagers();
    Frame(0.005);
    EXPECT_EQ(2, s_Foreign);
    EXPECT_FALSE(*table.hasWork[PlayerLoopCallbacks::kPreLateUpdateScriptRunBehaviourLateUpdate]);
    CreateBehaviourManagers();
}

// The time step keeps a camera's motion history only while an enabled, listed camera asks for
// motion vectors: one that starts asking after idle frames is seen by the next frame.
TEST_F(PlayerCoreLoopStepsTest, TimeStepKeepsTheMotionHistoryOfCamerasAskingForMotionVectors)
{
    StepsTestScreen screen;
    ScreenManager* previousScreen = InstalledScreenManager();
    SetScreenManager(&screen);
    GameObject& go = CreateGameObject("Motion", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    Matrix4x4f marked;
    marked.SetIdentity();
    // Renderers roll their previous matrices once per counted frame.
    int32_t countedFrames = 0;
    auto markAndStep = [&](float mark) {
        marked.Get(0, 3) = mark;
        camera.SetNonJitteredViewProjectionMatrix(marked);
        const int32_t before = GetRendererUpdateManager().GetFrameIndex();
        Frame(0.005);
        countedFrames += GetRendererUpdateManager().GetFrameIndex() - before;
        return camera.GetPreviousViewProjectionMatrix().Get(0, 3);
    };
    camera.SetDepthTextureMode(kDepthTexDepthBit);
    EXPECT_NE(5.0f, markAndStep(5.0f));
    EXPECT_NE(5.0f, markAndStep(5.0f));
    EXPECT_EQ(0, countedFrames);
    camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
    EXPECT_EQ(6.0f, markAndStep(6.0f));
    camera.SetDepthTextureMode(kDepthTexMotionVectorsBit);  // still asking
    EXPECT_EQ(7.0f, markAndStep(7.0f));
    EXPECT_EQ(2, countedFrames);
    camera.SetEnabled(false);
    EXPECT_EQ(7.0f, markAndStep(8.0f));
    camera.SetEnabled(true);
    camera.SetDepthTextureMode(0);
    EXPECT_NE(9.0f, markAndStep(9.0f));
    EXPECT_EQ(2, countedFrames);
    EXPECT_FALSE(RenderManager::MayAnyCameraWantMotionVectors());

    // A camera destroyed while asking no longer counts.
    camera.SetDepthTextureMode(kDepthTexMotionVectorsBit);
    EXPECT_TRUE(RenderManager::MayAnyCameraWantMotionVectors());
    DestroyObjectHighLevel(&go);
    EXPECT_FALSE(RenderManager::MayAnyCameraWantMotionVectors());
    SetScreenManager(previousScreen);
}

// Without a delayed call the frame-complete step is passed over, but not while a frame-complete
// hook is stored.
TEST_F(PlayerCoreLoopStepsTest, FrameCompleteHookRunsWithoutDelayedCalls)
{
    static int s_Completes;
    s_Completes = 0;
    ASSERT_FALSE(*DelayedCallManager::GetAnyRecordsWord());
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kHookXRFrameComplete] = [] { ++s_Completes; };
    Frame(0.02);
    Frame(0.02);
    EXPECT_EQ(2, s_Completes);
}

TEST_F(PlayerCoreLoopStepsTest, AShaderQueuedWithErrorsOutsideARenderIsHandledByTheNextFrame)
{
    ShaderTestDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const char* const code = "#version 300 es\nvoid main(){}\n";
    ShaderFixtureWriter writer("Lab/LoopQueued", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "A"), code);
    writer.Variant(writer.Pass(writer.SubShader(), "B"), code);
    Shader* shader = writer.CreateShader();
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(2, shader->GetShaderLabShader()->GetSubShaderCount());

    Frame(0.02);
    EXPECT_EQ(2, shader->GetShaderLabShader()->GetSubShaderCount()) << "nothing queued, nothing changes";
    shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.hasUnsupportedProgram = true;
    Shader::QueueShaderWithErrors(shader);
    EXPECT_TRUE(IsShaderRevalidationPending());
    Frame(0.02);
    EXPECT_FALSE(IsShaderRevalidationPending());
    EXPECT_EQ(1, shader->GetShaderLabShader()->GetSubShaderCount());
    EXPECT_TRUE(shader->IsSupported());

    Object::DestroyObject(shader);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

TEST_F(PlayerCoreLoopStepsTest, FramesRenderAndPresentOnTheDevice)
{
    LosableDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    struct Case
    {
        const char* what;
        bool batch;
        bool valid;
        LosableDevice::Recovery recovery;
        std::vector<std::string> calls;
        size_t logs;
        int recoveries;
    };
    const Case cases[] = {
        {"rendered", false, true, LosableDevice::kFails, {"BeginFrame", "EndFrame", "PresentFrame"}, 0, 0},
        {"batch mode", true, true, LosableDevice::kFails, {}, 0, 0},
        {"device lost", false, false, LosableDevice::kFails, {}, 1, 1},
        {"device lost and recovered", false, false, LosableDevice::kRecovers,
            {"BeginFrame", "EndFrame", "PresentFrame"}, 0, 1},
        {"recovery claimed but still lost", false, false, LosableDevice::kClaimsButStaysLost, {}, 1, 4},
        {"rendered again", false, true, LosableDevice::kFails, {"BeginFrame", "EndFrame", "PresentFrame"}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetBatchmode(c.batch);
        SetRenderThisFrame(!c.batch);
        device.valid = c.valid;
        device.recovery = c.recovery;
        device.recoveries = 0;
        device.ClearCalls();
        const bool pendingBefore = IsFramePendingPresent();
        LogCapture log;
        Frame(1.0 / 60.0);
        std::vector<std::string> frameCalls;
        for (const std::string& call : device.Calls())
            if (call == "BeginFrame" || call == "EndFrame" || call == "PresentFrame")
                frameCalls.push_back(call);
        EXPECT_EQ(c.calls, frameCalls);
        EXPECT_EQ(c.recoveries, device.recoveries);
        ASSERT_EQ(c.logs, log.Count());
        if (c.logs)
        {
            EXPECT_EQ("Skipped rendering frame because GfxDevice is in invalid state (device lost)",
                log.Entries()[0].message);
        }
        if (c.calls.empty())
            EXPECT_EQ(pendingBefore, IsFramePendingPresent());
        else
            EXPECT_FALSE(IsFramePendingPresent());
    }
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// Each frame's time step writes the clock into the device's built-in time vectors ("_Time",
// "_SinTime", "_CosTime", "ludex_DeltaTime"), so shaders that read them move with the frames.
TEST_F(PlayerCoreLoopStepsTest, EachFrameGivesShadersTheClocksTime)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const int kTime = 75, kSinTime = 77, kCosTime = 78, kDeltaTime = 80;
    Frame(0.0);  // the first frame after a reset only counts
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame(0.1);
        const float t = float(m_Time->GetCurTime());
        ASSERT_GT(t, 0.0f);
        EXPECT_EQ(Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t), values.GetVectorParam(kTime));
        EXPECT_FLOAT_EQ(std::sin(t), values.GetVectorParam(kSinTime).w);
        EXPECT_FLOAT_EQ(std::cos(t), values.GetVectorParam(kCosTime).w);
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), values.GetVectorParam(kDeltaTime).x);
    }
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

TEST_F(PlayerCoreLoopStepsTest, RenderFrameWithEndFlagPresentsWithoutDeviceNothingHappens)
{
    PlayerRenderFrame(true);  // no device: nothing to do
    EXPECT_TRUE(IsFramePendingPresent());

    ScopedRecordingGfxDevice device;
    PlayerRenderFrame(true);
    std::vector<std::string> frameCalls;
    for (const std::string& call : device->Calls())
        if (call == "BeginFrame" || call == "EndFrame" || call == "PresentFrame")
            frameCalls.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame"}), frameCalls);
    EXPECT_FALSE(IsFramePendingPresent());
}

namespace
{
    class StereoStepsTestScreen : public StepsTestScreen
    {
    public:
        bool IsStereoscopic() override { return stereo; }
        bool stereo = false;
    };

    std::vector<std::string> s_GUIRepaints;

    void RecordGUIRepaint(int display)
    {
        s_GUIRepaints.push_back(std::to_string(display) + " eye " + std::to_string(GetGfxDevice().GetStereoEyeIndex()));
    }
}

// The frame's GUI step runs once for the display, or once per eye on a screen that shows a stereo pair.
TEST_F(PlayerCoreLoopStepsTest, TheFramesGUIStepRunsOncePerEyeOnAStereoScreen)
{
    StereoStepsTestScreen screen;
    ScreenManager* previousScreen = InstalledScreenManager();
    SetScreenManager(&screen);
    ScopedRecordingGfxDevice device;
    PlayerLoopSlot& repaint = GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kHookIMGUIRepaint];
    const PlayerLoopCallback saved = repaint;
    SetPlayerLoopDisplayHook(PlayerLoopCallbacks::kHookIMGUIRepaint, &RecordGUIRepaint);
    const std::vector<std::string> expected[] = {{"0 eye 0"}, {"0 eye 0", "0 eye 1"}};
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo);
        screen.stereo = stereo;
        s_GUIRepaints.clear();
        PlayerRenderFrame(true);
        EXPECT_EQ(expected[stereo ? 1 : 0], s_GUIRepaints);
        EXPECT_EQ(0, device->GetStereoEyeIndex());
    }
    repaint = saved;
    SetScreenManager(previousScreen);
}

// A VR device that presents the frame itself leaves the player's present with nothing to do: the
// device keeps its projection flip and the frame stays pending.
TEST_F(PlayerCoreLoopStepsTest, AVRDeviceThatPresentsItselfSkipsThePlayersPresent)
{
    struct PresentingDevice : IVRDevice
    {
        bool SkipsMainScreenPresent() override { return true; }
    } vr;
    ScopedRecordingGfxDevice device;
    SetVRDevice(&vr);
    PlayerRenderFrame(true);
    device->SetInvertProjectionMatrix(true);
    PlayerPresentFrame();
    SetVRDevice(nullptr);
    std::vector<std::string> frameCalls;
    for (const std::string& call : device->Calls())
        if (call == "BeginFrame" || call == "EndFrame" || call == "PresentFrame")
            frameCalls.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "EndFrame"}), frameCalls);
    EXPECT_TRUE(device->GetInvertProjectionMatrix());
    EXPECT_TRUE(IsFramePendingPresent());

    PlayerPresentFrame();
    EXPECT_FALSE(device->GetInvertProjectionMatrix());
    EXPECT_FALSE(IsFramePendingPresent());
}

// Input axes and keys reset at the end of the frame in which a text field starts taking input.
TEST_F(PlayerCoreLoopStepsTest, TextFieldInputStartingInAFrameResetsInputAtItsEnd)
{
    static InputManager* s_Input;
    s_Input = m_Input;
    for (const bool alreadyTaking : {false, true})
    {
        SCOPED_TRACE(alreadyTaking);
        m_Input->SetTextFieldInput(alreadyTaking);
        m_Input->SetKeyState(32, true);
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kUpdateDirectorUpdate] = [] {
            EXPECT_TRUE(s_Input->GetKey(32));
            s_Input->SetTextFieldInput(true);
        };
        Frame(1.0 / 60.0);
        EXPECT_EQ(alreadyTaking, m_Input->GetKey(32));
        m_Input->SetKeyState(32, false);
    }
}

// The input steps are passed over in idle frames; a change made after them by an earlier step is
// still seen in its frame: a key reaches the axes pass, and text input starting in the update
// resets the input at the frame's end.
TEST_F(PlayerCoreLoopStepsTest, InputChangesAfterIdleFramesAreSeenInTheirFrame)
{
    static InputManager* s_Input;
    s_Input = m_Input;
    m_Input->SetTextFieldInput(false);
    PlayerLoopSlot* slots = GetPlayerLoopCallbacks().slots;
    const int early = PlayerLoopCallbacks::kEarlyUpdateGpuTimestamp;
    const int update = PlayerLoopCallbacks::kUpdateDirectorUpdate;
    struct Case
    {
        const char* name;
        PlayerLoopCallback inUpdate;
        float horizontal;  // after the frame
        bool keyHeld;
    };
    const Case cases[] = {
        {"key", nullptr, 1.0f, true},
        {"text input", [] { s_Input->SetTextFieldInput(true); }, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        slots[early] = slots[update] = nullptr;
        for (int frame = 0; frame < 3; ++frame)
            Frame(1.0 / 60.0);
        ASSERT_FALSE(*InputManager::GetFrameWorkWord()) << c.name;
        ASSERT_FALSE(*InputManager::GetTextFieldWorkWord()) << c.name;
        slots[early] = [] { s_Input->SetKeyState(StringToKey("right"), true); };
        slots[update] = c.inUpdate;
        Frame(1.0 / 60.0);
        EXPECT_EQ(c.horizontal, m_Input->GetAxisRaw("Horizontal")) << c.name;
        EXPECT_EQ(c.keyHeld, m_Input->GetKey(StringToKey("right"))) << c.name;
        slots[early] = slots[update] = nullptr;
        m_Input->SetTextFieldInput(false);
        m_Input->ResetInputAxes();
    }
}

// Once a frame the screen manager hears whether the pointer is inside the window (not in batch
// mode) and applies a pending resolution request, and renderers queued for every camera go.
TEST_F(PlayerCoreLoopStepsTest, FramesTellTheScreenThePointerApplyResolutionsAndDropSharedRenderers)
{
    StepsTestScreen screen;
    ScreenManager* previousScreen = InstalledScreenManager();
    SetScreenManager(&screen);
    const struct
    {
        Vector2f mouse;
        bool batch;
        bool inside;
    } cases[] = {
        {Vector2f(10, 10), false, true}, {Vector2f(200, 10), false, false}, {Vector2f(10, -1), false, false},
        {Vector2f(199, 99), false, true}, {Vector2f(-5, 5), true, true},  // batch mode: left as it was
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mouse.x << "," << c.mouse.y << (c.batch ? " batch" : ""));
        SetBatchmode(c.batch);
        m_Input->SetMousePosition(c.mouse);
        Frame(1.0 / 60.0);
        EXPECT_EQ(c.inside, screen.GetIsCursorInsideWindow());
    }
    SetBatchmode(false);

    screen.RequestResolution(640, -1, -1, -1);
    Frame(1.0 / 60.0);
    Frame(1.0 / 60.0);
    EXPECT_EQ(std::vector<std::string>{"640x100"}, screen.applied);

    s_LiveSharedRenderers = 0;
    GetRendererScene().GetIntermediateRenderers().Add(LUDEX_NEW(SharedRenderer, kMemRenderer)());
    EXPECT_EQ(1, s_LiveSharedRenderers);
    Frame(1.0 / 60.0);
    EXPECT_EQ(0, s_LiveSharedRenderers);
    EXPECT_EQ(0u, GetRendererScene().GetIntermediateRenderers().GetCount());
    SetScreenManager(previousScreen);
}

// A released temporary render texture outlives fifteen frames without use and goes in the
// sixteenth; one taken again meanwhile stays.
TEST_F(PlayerCoreLoopStepsTest, FramesDestroyTemporaryRenderTexturesUnusedForFifteenFrames)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    RenderBufferManager& pool = GetRenderBufferManager();
    pool.GarbageCollect(0);
    RenderTexture* unused = pool.GetTempBuffer(64, 64, 0, 8, 0);
    RenderTexture* reused = pool.GetTempBuffer(32, 32, 0, 8, 0);
    const int32_t unusedID = unused->GetInstanceID();
    const int32_t reusedID = reused->GetInstanceID();
    pool.ReleaseTempBuffer(unused);
    pool.ReleaseTempBuffer(reused);
    for (int frame = 1; frame <= 16; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame(1.0 / 60.0);
        EXPECT_EQ(frame < 16, Object::FindInstanceIDInMemory(unusedID, false) != nullptr);
        RenderTexture* again = pool.GetTempBuffer(32, 32, 0, 8, 0);
        EXPECT_EQ(reusedID, again->GetInstanceID());
        pool.ReleaseTempBuffer(again);
    }
    pool.GarbageCollect(0);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// A frame that renders nothing (batch mode) leaves the rendering steps alone: a renderer seen in
// the last rendered frame hears it became invisible only in the next rendered frame, and a custom
// render texture's requested update waits for it too.
TEST_F(PlayerCoreLoopStepsTest, FramesThatRenderNothingLeaveVisibilityAndCustomTexturesAlone)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    RendererScene& scene = GetRendererScene();
    CountingRenderer renderer;
    renderer.SetSceneHandle(scene.AddRenderer(renderer));
    const int32_t handle = renderer.GetSceneHandle();
    scene.NotifyVisible(nullptr, 0, &handle, 1);
    scene.NotifyInvisibleAndApply();  // the end of the frame that saw it
    CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(Object::Produce(TypeOf<CustomRenderTexture>(),
        TypeOf<CustomRenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->AwakeFromLoad(4);
    CustomRenderTextureManager& textures = GetCustomRenderTextureManager();
    textures.ClearQueues();
    texture->RequestUpdate(1);

    SetBatchmode(true);
    SetRenderThisFrame(false);
    Frame(1.0 / 60.0);
    EXPECT_EQ(0, renderer.invisibleCalls);
    EXPECT_EQ(1u, textures.GetUpdateQueue().size());

    SetBatchmode(false);
    SetRenderThisFrame(true);
    Frame(1.0 / 60.0);
    EXPECT_EQ(1, renderer.invisibleCalls);
    EXPECT_TRUE(textures.GetUpdateQueue().empty());

    scene.RemoveRenderer(renderer.GetSceneHandle());
    renderer.SetSceneHandle(-1);
    Object::DestroyObject(texture);
    textures.ClearQueues();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// A request for a camera that does not render this frame (here an ID no camera has) is gone when
// the frame has rendered, as it is in a batch-mode frame.
TEST_F(PlayerCoreLoopStepsTest, RenderedAndBatchFramesDropRequestsOfCamerasThatDidNotRender)
{
    ScopedRecordingGfxDevice device;
    const int32_t kNoSuchCamera = 987654;
    for (const bool batch : {false, true})
    {
        SCOPED_TRACE(batch ? "batch" : "rendered");
        SetBatchmode(batch);
        SetRenderThisFrame(true);
        s_LiveSharedRenderers = 0;
        IntermediateRenderers& list = GetIntermediateRendererManager().GetIntermediateRenderers(kNoSuchCamera);
        list.Add(LUDEX_NEW(SharedRenderer, kMemRenderer)());
        ASSERT_EQ(1, s_LiveSharedRenderers);
        Frame(1.0 / 60.0);
        EXPECT_EQ(0, s_LiveSharedRenderers);
        EXPECT_EQ(0u, list.GetCount());
    }
    SetBatchmode(false);
    GetIntermediateRendererManager().RemoveCamera(kNoSuchCamera);
}

// In the linear colour space a rendered frame writes sRGB from its start; the overlays draw without it.
TEST_F(PlayerCoreLoopStepsTest, RenderedFramesWriteSRGBInTheLinearColourSpace)
{
    for (const ColorSpace space : {kColorSpaceGamma, kColorSpaceLinear})
    {
        SCOPED_TRACE(int(space));
        SetActiveColorSpace(space);
        ScopedRecordingGfxDevice device;
        PlayerRenderFrame(false);
        std::vector<std::string> writes;
        for (const std::string& call : device->Calls())
            if (call.rfind("SetSRGBWrite", 0) == 0 || call == "BeginFrame")
                writes.push_back(call);
        const std::vector<std::string> expected = space == kColorSpaceLinear
            ? std::vector<std::string>{"SetSRGBWrite(1)", "BeginFrame", "SetSRGBWrite(0)", "SetSRGBWrite(1)"}
            : std::vector<std::string>{"BeginFrame", "SetSRGBWrite(0)", "SetSRGBWrite(0)"};
        EXPECT_EQ(expected, writes);
    }
    SetActiveColorSpace(kColorSpaceGamma);
}

namespace PlayerCoreLoopStepsTests
{
    SpriteRenderer* s_Moved = nullptr;

    const char* UpToDate()
    {
        return GetRendererUpdateManager().IsRendererUpToDate(*s_Moved) ? "current" : "stale";
    }

    class RecordingParticles : public IParticleSystem
    {
    public:
        void SyncAllSystems() override { g_Calls.push_back(std::string("particles sync: ") + UpToDate()); }
    };
}

// A renderer moved late in the frame has its new bounds in the renderer scene before the steps
// after the renderers' update, with the particles finished first, in a frame that renders nothing.
TEST_F(PlayerCoreLoopStepsTest, RenderersTakeTheirTransformChangesAfterTheParticlesBeforeTheFrameRenders)
{
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
    GameObject& go = CreateGameObject("moved", "Transform", "SpriteRenderer", nullptr);
    s_Moved = go.QueryComponent<SpriteRenderer>();
    s_Moved->SetSprite(sprite);
    RecordingParticles particles;
    IParticleSystem* savedParticles = IsParticleSystemModuleStarted() ? &GetParticleSystemModule() : nullptr;
    SetParticleSystemModule(&particles);
    PlayerLoopSlot* slots = GetPlayerLoopCallbacks().slots;
    slots[PlayerLoopCallbacks::kPostLateUpdateVFXUpdate] = [] {
        s_Moved->GetTransform().SetPosition(Vector3f(10, 0, 0));
    };
    slots[PlayerLoopCallbacks::kPostLateUpdateUpdateAllSkinnedMeshes] = [] {
        g_Calls.push_back(std::string("after: ") + UpToDate());
    };

    Frame(0.02);
    EXPECT_EQ((std::vector<std::string>{"particles sync: stale", "after: current"}), g_Calls);
    EXPECT_EQ(Vector3f(10, 0, 0), GetRendererScene().GetBounds(s_Moved->GetSceneHandle()).GetCenter());

    SetParticleSystemModule(savedParticles);
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(sprite);
    s_Moved = nullptr;
}

// A rect transform moved as a plain transform has its anchored position follow by the end of the
// frame, so a copy made afterwards stays where the source is.
TEST_F(PlayerCoreLoopStepsTest, RectTransformsMovedInAFrameTakeTheirAnchoredPositionsByItsEnd)
{
    GameObject& go = CreateGameObject("panel", "RectTransform", nullptr);
    auto& rect = static_cast<UI::RectTransform&>(*go.QueryTransform());
    rect.SetLocalPosition(Vector3f(30, 40, 0));
    Frame(0.02);
    GameObject* copy = dynamic_ludex_cast<GameObject>(CloneObject(go));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(Vector3f(30, 40, 0), copy->QueryTransform()->GetLocalPosition());
    EXPECT_EQ(Vector2f(30, 40), rect.GetAnchoredPosition());
    DestroyObjectHighLevel(copy);
    DestroyObjectHighLevel(&go);
}
