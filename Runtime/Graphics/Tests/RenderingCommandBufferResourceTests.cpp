// Rendering command buffers on a device that keeps what they hand it: copies, targets and
// random-write bindings resolved at the run, the loop's built-in targets, the cube face targets go
// back to, plug-in events, fences, queues, shadow sampling and compute commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderingCommandBufferTestSupport.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace CommandBufferTests;

// Commands are recorded with instance IDs and names, and Execute turns these into textures. The
// device's call list, its last target setup and the log then show how each one resolved, including
// those refused.
TEST(RenderingCommandBufferTest, CopiesTargetsAndRandomWriteBindingsResolveTheirTexturesAtTheRun)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ResourceDevice device;
    // The device lives on this test's stack, so both global pointers to it are cleared again
    // before the test ends.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // The capabilities are global. The whole structure is copied here and put back at the end, so
    // the changes below do not leak into other tests.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().maxMRTs = 8;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample) | (1u << kUsageLoadStore);
    // Only this texture is made with random write. Binding it to slot 1 hands the device a
    // texture, while binding b to slot 2 hands it 0 and logs a message.
    RenderTexture* a = MakeTarget(16, true);
    RenderTexture* b = MakeTarget(16, false);
    RenderTexture* c = MakeTarget(16, false);
    const RenderTargetIdentifier first{0, a->GetInstanceID(), -1}, second{0, b->GetInstanceID(), -1};
    // No temporary is ever taken under this name, so an identifier that relies on it cannot
    // resolve.
    const int32_t missing = FastPropertyName("_NotTaken").index;

    LogCapture log;
    BufferHolder holder("resources");
    RenderingCommandBuffer::CopyRegion region;
    // The last argument is the copy mode. Mode 1 reaches the device as a plain CopyTexture, mode 3
    // goes by element and mip, and mode 4 passes on the rectangle.
    holder->CopyTexture(first, second, region, 1);
    region.sourceElement = 1;
    region.sourceMip = 0;
    region.destinationElement = 2;
    holder->CopyTexture(first, second, region, 3);
    // Starting from a fresh region drops source element 1, which belongs to the mode 3 copy alone.
    region = RenderingCommandBuffer::CopyRegion();
    // Six different values make any two swapped arguments show up in the recorded
    // CopyTextureRegion(1,2,3,4,5,6).
    region.sourceX = 1;
    region.sourceY = 2;
    region.width = 3;
    region.height = 4;
    region.destinationX = 5;
    region.destinationY = 6;
    holder->CopyTexture(first, second, region, 4);
    // An end that does not resolve copies nothing.
    holder->CopyTexture(first, RenderTargetIdentifier{0, 0, missing}, region, 1);
    holder->SetRandomWriteTarget(1, first);
    holder->SetRandomWriteTarget(2, second);
    // A null buffer is still passed on: the device sees slot 3 bound to 0, which is how a slot is
    // emptied.
    holder->SetRandomWriteTarget(3, nullptr, false);
    const RenderTargetIdentifier colors[2] = {first, RenderTargetIdentifier{0, c->GetInstanceID(), -1}};
    holder->SetRenderTargets(colors, 2, second, 0, -1, 0, RenderingCommandBuffer::TargetActions());
    // The count is read after recording and before Execute, so the rise of 3 checked below belongs
    // to the run alone.
    const int updates = b->GetUpdateCount();

    ShaderPassContext context;
    // With the no-restore flag the run leaves its targets bound, so lastTargets still shows the
    // buffer's own setup afterwards.
    holder->Execute(context, nullptr, kRenderCommandExecuteNoRestore, nullptr, kRenderCommandQueueGraphics, nullptr);
    // Element copies check their elements against the texture: 2D textures have one, so mode 3 is refused.
    EXPECT_EQ((std::vector<std::string>{"CopyTexture", "CopyTextureRegion(1,2,3,4,5,6)",
                  "RandomWriteTexture(1,texture)", "RandomWriteTexture(2,0)", "RandomWriteBuffer(3,0)"}),
        device.calls);
    EXPECT_EQ(updates + 3, b->GetUpdateCount());
    ASSERT_EQ(2u, device.lastTargets.colorCount);
    EXPECT_EQ(a->GetColorSurface(), device.lastTargets.colors[0]);
    EXPECT_EQ(c->GetColorSurface(), device.lastTargets.colors[1]);
    EXPECT_EQ(b->GetDepthSurface(), device.lastTargets.depthSurface);
    const std::vector<std::string> messages = log.Messages();
    // The exact count is asserted because the checks below index the first three messages. Their
    // order is that of the commands.
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)",
        messages[0]);
    EXPECT_EQ("CommandBuffer: temporary render texture _NotTaken not found while executing resources (Copy "
              "destination)",
        messages[1]);
    EXPECT_EQ("CommandBuffer: RenderTexture '' cannot be used with SetRandomWriteTarget because it does not have "
              "random write enabled",
        messages[2]);

    // The textures are destroyed while the device is still set, since giving up their surfaces may
    // need it.
    for (RenderTexture* texture : {a, b, c})
        Object::DestroyObject(texture);
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// A target record's don't-care load (2) and store (3) actions change only the action they name, each
// on its own target.
TEST(RenderingCommandBufferTest, TargetActionsReplaceOnlyTheActionTheyName)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ResourceDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().maxMRTs = 8;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    RenderTexture* a = MakeTarget(16, false);
    RenderTexture* b = MakeTarget(16, false);
    RenderTexture* c = MakeTarget(16, false);
    const RenderTargetIdentifier colors[2] = {{0, a->GetInstanceID(), -1}, {0, b->GetInstanceID(), -1}};
    const RenderTargetIdentifier depth{0, c->GetInstanceID(), -1};
    RenderingCommandBuffer::TargetActions actions;
    // Each target has one action replaced and the other left alone: colour 0 and depth lose their
    // store, colour 1 its load. The six checks below therefore cover three changed and three
    // untouched actions.
    actions.colorStore[0] = kRenderBufferStoreDontCare;
    actions.colorLoad[1] = kRenderBufferDontCare;
    actions.depthStore = kRenderBufferStoreDontCare;
    BufferHolder holder("actions");
    holder->SetRenderTargets(colors, 2, depth, 0, -1, 0, actions);

    // The first run takes the new surfaces' own don't-care loads; the second binds kept contents.
    ShaderPassContext context;
    // After one run the load of colour 0 would be don't-care by itself, because its surface is
    // new. The second run makes it a real load, so an action wrongly replaced can be told apart.
    // lastTargets keeps the later setup.
    for (int run = 0; run < 2; ++run)
        holder->Execute(context, nullptr, kRenderCommandExecuteNoRestore, nullptr, kRenderCommandQueueGraphics,
            nullptr);
    const GfxRenderTargetSetup& setup = device.lastTargets;
    ASSERT_EQ(2u, setup.colorCount);
    EXPECT_EQ(kRenderBufferLoad, setup.colorLoadActions[0]);
    EXPECT_EQ(kRenderBufferStoreDontCare, setup.colorStoreActions[0]);
    EXPECT_EQ(kRenderBufferDontCare, setup.colorLoadActions[1]);
    EXPECT_EQ(kRenderBufferStore, setup.colorStoreActions[1]);
    EXPECT_EQ(kRenderBufferLoad, setup.depthLoadAction);
    EXPECT_EQ(kRenderBufferStoreDontCare, setup.depthStoreAction);
    // The actions held for that activation only.
    for (const RenderSurfaceBase* surface : {a->GetColorSurface(), b->GetColorSurface(), c->GetDepthSurface()})
    {
        // The surfaces themselves must be back at load and store. Otherwise a later activation
        // without actions of its own would lose their contents.
        EXPECT_EQ(kRenderBufferLoad, surface->loadAction);
        EXPECT_EQ(kRenderBufferStore, surface->storeAction);
    }

    for (RenderTexture* texture : {a, b, c})
        Object::DestroyObject(texture);
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// Types 5 to 19 name the render loop's temporaries in the current camera's stack; one the loop did not
// make is reported like any built-in target that is missing.
TEST_F(CommandBufferFixture, LoopTargetTypesResolveToTheStacksTemporaries)
{
    ResourceDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    Camera& camera = *Make("Loop targets", "Camera").QueryComponent<Camera>();
    {
        // The scope makes this camera's stack the current one, which is where the loop's types are
        // looked up. The inner block ends it before the capabilities and the device are put back.
        SingleCameraStackScope scope(camera);
        // Only type 8 is made in the stack; type 9 is left out so that the second command has
        // nothing to find.
        RenderTexture* lightBuffer = GetRenderManager().GetCurrentStackState()->GetTemporaryBuiltinTarget(8, 16, 16, 0,
            8, 0, 1);
        ASSERT_NE(nullptr, lightBuffer);
        LogCapture log;
        BufferHolder holder("loop targets");
        holder->SetRenderTarget(RenderTargetIdentifier{8, 0, -1});
        // The failing command comes second on purpose. The device must still hold the type 8
        // surface afterwards, which shows that an unresolved target binds nothing.
        holder->SetRenderTarget(RenderTargetIdentifier{9, 0, -1});
        ShaderPassContext context;
        holder->Execute(context, nullptr, kRenderCommandExecuteNoRestore, nullptr, kRenderCommandQueueGraphics,
            nullptr);
        EXPECT_EQ(lightBuffer->GetColorSurface(), device.lastTargets.colors[0]);
        EXPECT_EQ(
            (std::vector<std::string>{
                "CommandBuffer: built-in render texture type 9 not found while executing "
                "loop targets (SetRenderTarget)"}),
            log.Messages());
    }
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

namespace
{
    // Reports the targets it was given as active.
    class ActiveTargetsDevice : public ResourceDevice
    {
    public:
        // These three queries answer from lastTargets, so a run asking which targets are active
        // gets the setup the device was last handed. This is what it can go back to when it ends.
        int GetActiveRenderTargetCount() const override { return int(lastTargets.colorCount); }
        RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
        {
            return RenderSurfaceHandle(lastTargets.colors[index]);
        }
        RenderSurfaceHandle GetActiveRenderDepthSurface() const override
        {
            return RenderSurfaceHandle(lastTargets.depthSurface);
        }
    };
}

// Targets a run changed go back to the face of the cube map that was active before it.
TEST(RenderingCommandBufferTest, TheRestoredTargetsKeepTheActiveCubeFace)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ActiveTargetsDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    RenderTexture* cube = MakeTarget(16, false);
    // The dimension is set before SetActive first needs the surfaces, so they are made for a cube
    // map.
    cube->SetDimension(kTexDimCUBE);
    RenderTexture* other = MakeTarget(16, false);
    // Mip 0 and face 3. A face other than 0 is needed, as a restore that forgot the face would
    // otherwise go unnoticed.
    ASSERT_TRUE(RenderTexture::SetActive(cube, 0, 3));
    BufferHolder holder("cube face");
    holder->SetRenderTarget(RenderTargetIdentifier{0, other->GetInstanceID(), -1});
    ShaderPassContext context;
    // Flags of 0 ask for the earlier targets to be restored; with the no-restore flag the other
    // texture would stay bound.
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_EQ(cube->GetColorSurface(), device.lastTargets.colors[0]);
    // The surface check above would pass for any face of the cube, so the face is checked
    // separately.
    EXPECT_EQ(3, device.lastTargets.cubeFace);
    for (RenderTexture* texture : {cube, other})
        Object::DestroyObject(texture);
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

namespace
{
    // A plug-in callback is a plain function without a context pointer, so its calls are collected
    // in a static list. Tests that use it clear it first.
    std::vector<std::string> s_PluginCalls;

    // The event ID decides what data points to: -1 means texture update parameters, 21 custom blit
    // parameters, and any other ID an int or null. An ordinary event must not use 21 here, or its
    // data would be read as the wrong type. Event 8 with a pointer to 42 is noted as "event 8 with
    // 42", event 7 with null as "event 7".
    void RecordPluginCall(int eventID, void* data)
    {
        std::string text = "event " + std::to_string(eventID);
        if (eventID == -1)
        {
            const PluginTextureUpdateParams& params = *static_cast<const PluginTextureUpdateParams*>(data);
            text = "texture update " + std::to_string(params.layoutVersion) + "," + std::to_string(params.textureID) +
                "," + std::to_string(params.userData);
        }
        else if (eventID == 21)
        {
            const PluginCustomBlitParams& params = *static_cast<const PluginCustomBlitParams*>(data);
            text = "custom blit " + std::to_string(params.command) + " from " + std::to_string(params.sourceTextureID) +
                " into " + (params.destination != nullptr ? "a surface" : "none") + " with " +
                std::to_string(params.arguments[0]) + "," + std::to_string(params.arguments[1]);
        }
        else if (data != nullptr)
            text += " with " + std::to_string(*static_cast<int*>(data));
        s_PluginCalls.push_back(text);
    }
}

TEST(RenderingCommandBufferTest, PluginEventsFencesStereoAndConstantBuffersReachTheDevice)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ResourceDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    s_PluginCalls.clear();
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().constantBuffersSupported = true;
    GetGraphicsCaps().minConstantBufferOffsetAlignment = 16;
    GPUFence fence;
    fence.kind = 0;
    // The test holds one reference itself. The fence lives on the stack, so the count must never
    // fall to zero through the commands' releases.
    fence.refCount.store(1);
    int payload = 42;
    const int32_t constants = FastPropertyName("_CommandConstants").index;

    LogCapture log;
    BufferHolder holder("plugins");
    holder->IssuePluginEvent(&RecordPluginCall, 7);
    holder->IssuePluginEventAndData(&RecordPluginCall, 8, &payload);
    // The arguments are texture 11, user data 12 and layout version 1. RecordPluginCall writes the
    // version first, which gives "1,11,12".
    holder->IssuePluginTextureUpdate(&RecordPluginCall, 11, 12, 1);
    // Default identifiers name no texture, so the callback gets source 0 and a null destination
    // while the two arguments still arrive.
    holder->IssuePluginCustomBlit(&RecordPluginCall, 21, RenderTargetIdentifier{}, RenderTargetIdentifier{}, 5, 6);
    holder->CreateGPUFence(&fence, 0, 2);
    holder->WaitOnGPUFence(&fence, 3);
    holder->SetSinglePassStereo(2);
    // Buffer 5 from offset 16 with a size of 64. The offset is a multiple of the minimum alignment
    // of 16 set above.
    holder->SetGlobalConstantBuffer(5, constants, 16, 64);
    // The callback's record starts 8 bytes in, past the padding after its type.
    EXPECT_EQ(uint32_t(kRenderCommandIssuePluginEvent), At<uint32_t>(*holder.buffer, 0));
    EXPECT_EQ(&RecordPluginCall, At<GfxPluginEventCallback>(*holder.buffer, 8));
    // The test's own reference plus one for each of the two fence commands: 1 + 2 = 3.
    EXPECT_EQ(3, fence.refCount.load());

    ShaderPassContext context;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_EQ((std::vector<std::string>{"event 7", "event 8 with 42", "texture update 1,11,12",
                  "custom blit 21 from 0 into none with 5,6"}),
        s_PluginCalls);
    // The fence stands for the device's frame fence.
    EXPECT_EQ((std::vector<std::string>{"SetFrameFenceBase", "WaitOnGPUFence(3)"}), device.calls);
    EXPECT_EQ(7u, fence.frameFence.value.load());
    EXPECT_EQ(2, device.GetSinglePassStereo());
    const int found = context.properties.Find(kShaderPropBuffer, constants);
    // The index must be valid before GetBuffer is called with it; a name that was not found fails
    // here.
    ASSERT_GE(found, 0);
    EXPECT_EQ(5u, context.properties.GetBuffer(found).bufferID);
    EXPECT_EQ(std::vector<std::string>{}, log.Messages());

    // Copies hold the fences too; clearing lets them go.
    RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(kMemRenderer, *holder.buffer);
    // The copy repeats both fence commands and takes two more references, 3 + 2 = 5.
    EXPECT_EQ(5, fence.refCount.load());
    copy->Release();
    holder->ClearCommands();
    // Releasing the copy gives back two references and clearing the commands another two, which
    // leaves the test's own.
    EXPECT_EQ(1, fence.refCount.load());
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// A custom blit's instance ID names its texture alone, whatever type and name stand beside it (a gone
// one gives none, quietly); several targets whose depth does not resolve set nothing and create nothing.
TEST(RenderingCommandBufferTest, CustomBlitInstancesAndUnresolvedTargetSetsTouchNoOtherTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ResourceDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    s_PluginCalls.clear();
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().maxMRTs = 8;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    RenderTexture* source = MakeTarget(16, false);
    RenderTexture* gone = MakeTarget(16, false);
    // The ID is taken before the texture is destroyed, so it is a non-zero ID that no longer names
    // an object.
    const int32_t goneID = gone->GetInstanceID();
    Object::DestroyObject(gone);
    RenderTexture* color = MakeTarget(16, false);
    const int32_t missing = FastPropertyName("_NoDepthTemporary").index;

    LogCapture log;
    BufferHolder holder("blit instances");
    // The source carries a built-in type beside its instance ID, and the destination a missing
    // name beside the gone one. Neither extra may be used to find a texture.
    holder->IssuePluginCustomBlit(&RecordPluginCall, 21,
        RenderTargetIdentifier{kBuiltinRTDepth, source->GetInstanceID(), -1},
        RenderTargetIdentifier{0, goneID, missing}, 1, 2);
    const RenderTargetIdentifier colors[1] = {{0, color->GetInstanceID(), -1}};
    // The colour target resolves and the depth target does not, so one bad end has to stop the
    // whole set.
    holder->SetRenderTargets(colors, 1, RenderTargetIdentifier{0, 0, missing}, 0, -1, 0,
        RenderingCommandBuffer::TargetActions());
    ShaderPassContext context;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_EQ(std::vector<std::string>{"custom blit 21 from " + std::to_string(source->GetTextureID()) +
                  " into none with 1,2"},
        s_PluginCalls);
    // The colour texture has no surfaces yet, which shows that the depth was found missing before
    // anything was created for the colour.
    EXPECT_FALSE(color->IsCreated());
    EXPECT_EQ(0u, device.lastTargets.colorCount);
    // The blit's destination uses the same missing name as the depth target. A second message
    // would mean that the blit had looked the name up.
    EXPECT_EQ(
        std::vector<std::string>{
            "CommandBuffer: temporary render texture _NoDepthTemporary not found while "
            "executing blit instances (SetRenderTarget depth buffer)"},
        log.Messages());

    for (RenderTexture* texture : {source, color})
        Object::DestroyObject(texture);
    GetGraphicsCaps() = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// An event's buffer bound to another queue waits there for a fence the graphics queue signals first;
// without the fence pool it only switches queues.
TEST(RenderingCommandBufferTest, ABufferOnAnotherQueueWaitsForTheGraphicsQueuesFence)
{
    ObjectModelTests::EnsureObjectModelStarted();
    struct QueueDevice : ResourceDevice
    {
        // Queue switches go into the same list as the fence calls, so the checks can compare their
        // order.
        void SetCommandQueueType(int type) override { calls.push_back("Queue(" + std::to_string(type) + ")"); }
    } device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    RenderingEvents events(kMemRenderer, kRenderingEventsCamera);
    BufferHolder graphics("graphics"), compute("compute");
    graphics->SetGlobalFloat(FastPropertyName("_QueueValue").index, 1.0f);
    compute->SetGlobalFloat(FastPropertyName("_QueueValue").index, 2.0f);
    // The flags and the queue type are set on this buffer alone; the graphics buffer keeps its
    // defaults. Both are added to event 0, graphics first.
    compute->SetExecutionFlags(2);
    compute->SetQueueType(1);
    events.AddCommandBuffer(0, graphics.buffer);
    events.AddCommandBuffer(0, compute.buffer);
    ShaderPassContext context;
    // No fence pool exists yet. The device sees queue 3 for the graphics work, queue 1 for the
    // compute buffer, then queue 3 again, so later work is back on the graphics queue.
    ExecuteCommandBuffers(events, 0, ~0u, context, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Queue(3)", "Queue(1)", "Queue(3)"}), device.calls);
    // Clearing the list leaves just the second pass to compare.
    device.calls.clear();
    GPUFenceManager::Create();
    ExecuteCommandBuffers(events, 0, ~0u, context, nullptr, nullptr);
    // The fence is set while queue 3 is still current and waited for after the switch to queue 1.
    // Set after the switch, it would no longer mark the end of the graphics queue's work.
    EXPECT_EQ((std::vector<std::string>{"Queue(3)", "SetFrameFenceBase", "Queue(1)", "WaitOnGPUFence(1)", "Queue(1)",
                  "Queue(3)"}),
        device.calls);
    // The pool is global and goes while the device is still set, so that later tests start without
    // it.
    GPUFenceManager::Destroy();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

// A sampling mode set by a command changes both the texture's mode and its filter. Running the
// same buffer with and without restoring shows that both are put back together or both stay.
TEST(RenderingCommandBufferTest, ShadowSamplingModeHoldsForTheRunAndThenPutsTheFilterBack)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedRecordingGfxDevice device;
    RenderTexture* shadowmap = ObjectModelTests::NewTestObject<RenderTexture>();
    // The shadow format is what lets the command act on this texture. The colour texture below is
    // the counterpart that must not change.
    shadowmap->SetColorFormat(kFormatShadowAuto);
    shadowmap->SetFilterMode(1);
    RenderTexture* color = MakeTarget(4, false);
    // The mode is read before any run, so the check does not depend on what a new texture starts
    // with.
    const int colorMode = color->GetShadowSamplingMode();
    BufferHolder holder("shadows");
    holder->SetShadowSamplingMode(RenderTargetIdentifier{0, shadowmap->GetInstanceID(), -1}, 1);
    // Textures without a depth format are left alone.
    holder->SetShadowSamplingMode(RenderTargetIdentifier{0, color->GetInstanceID(), -1}, 1);
    ShaderPassContext context;
    // The restoring run comes first, so the second starts from the original state. After flags 0
    // the shadow map has mode 0 and filter 1; after the no-restore run it keeps mode 1 and filter
    // 0.
    for (uint32_t flags : {0u, uint32_t(kRenderCommandExecuteNoRestore)})
    {
        holder->Execute(context, nullptr, flags, nullptr, kRenderCommandQueueGraphics, nullptr);
        const bool restored = flags == 0;
        EXPECT_EQ(restored ? 0 : 1, shadowmap->GetShadowSamplingMode());
        EXPECT_EQ(restored ? 1 : 0, shadowmap->GetSettings().m_FilterMode);
        EXPECT_EQ(colorMode, color->GetShadowSamplingMode());
    }
    Object::DestroyObject(shadowmap);
    Object::DestroyObject(color);
}

// The commands name the shader by instance ID and the kernel by index. The recorded calls and the
// uploaded constants show which values were in place when the kernel was dispatched.
TEST(RenderingCommandBufferTest, ComputeCommandsSetTheKernelsValuesAndDispatchIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedRecordingGfxDevice device;
    // This is the one capability field the test changes, so saving it alone is enough.
    const uint32_t savedShaderCaps = GetGraphicsCaps().shaderCaps;
    GetGraphicsCaps().shaderCaps |= 0x4000;
    ComputeFixtureDescription description;
    description.variants = {ComputeRecordingVariant()};
    ComputeShader* shader = ReadComputeShaderFixture(WriteComputeShaderFixture(description));

    BufferHolder holder("compute");
    const float scale = 1.5f;
    holder->SetComputeParam(shader->GetInstanceID(), FastPropertyName("_Scale").index, &scale, sizeof(scale));
    // Buffer 9 is bound to _Result of kernel 0 and shows up as "u0:9" in the recorded resources.
    holder->SetComputeBufferParam(shader->GetInstanceID(), 0, FastPropertyName("_Result").index, 9);
    holder->DispatchCompute(shader->GetInstanceID(), 0, 2, 1, 1);
    // The group counts come from buffer 5 at byte offset 12, so the device gets that pair and no
    // counts.
    holder->DispatchComputeIndirect(shader->GetInstanceID(), 0, 5, 12);
    // A shader that does not resolve makes the commands do nothing.
    holder->DispatchCompute(0, 0, 3, 1, 1);
    // Reading the shader may already have made device calls. Dropping them leaves those of the
    // run.
    device->ClearCalls();
    ShaderPassContext context;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_TRUE(device->Contains("SetComputeResources(0,0,0,1,u0:9)"));
    EXPECT_EQ((std::vector<std::string>{"DispatchComputeProgram(1,2,1,1)"}),
        CallsStartingWith(device.Device(), "DispatchComputeProgram("));
    EXPECT_EQ((std::vector<std::string>{"DispatchComputeProgramIndirect(5,12)"}),
        CallsStartingWith(device.Device(), "DispatchComputeProgramIndirect"));
    float uploaded = 0.0f;
    // The size is asserted first because the copy below reads four bytes from the start of the
    // constants.
    ASSERT_GE(device->LastComputeConstants().size(), 4u);
    std::memcpy(&uploaded, device->LastComputeConstants().data(), 4);
    EXPECT_EQ(1.5f, uploaded);
    Object::DestroyObject(shader);
    GetGraphicsCaps().shaderCaps = savedShaderCaps;
}
