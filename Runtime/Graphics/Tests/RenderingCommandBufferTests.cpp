// Rendering command buffers: the stream's layout, copies and clears, a run's effect on the device
// and what it puts back, its messages, and the event lists of cameras and lights.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/Tests/MeshDrawTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

#include "Runtime/Graphics/Tests/RenderingCommandBufferTestSupport.h"

using namespace CommandBufferTests;

// Pins the byte layout that writer and reader of the stream must agree on. Each command is a
// four-byte type followed by its record, and both start at their own alignment. The offsets follow
// by adding up: the pointer record ends at 16, the float record at 28, the keyword record at 37.
TEST(RenderingCommandBufferTest, RecordsTypeWordsAndRecordsAtTheirAlignment)
{
    BufferHolder holder("layout");
    RenderingCommandBuffer& buffer = *holder.buffer;
    // Any distinct address will do: the buffer is not executed here, and the pointer is just
    // compared.
    const void* sampler = &holder;
    const int32_t name = FastPropertyName("_LayoutValue").index;
    buffer.BeginSample(sampler);
    buffer.SetGlobalFloat(name, 2.5f);
    buffer.SetShaderKeyword(7, true);
    buffer.EndSample(sampler);

    // A pointer record starts at the next 8-aligned offset; the four bytes after its type are skipped.
    EXPECT_EQ(uint32_t(kRenderCommandBeginSample), At<uint32_t>(buffer, 0));
    // The skipped bytes read as zero, so equal commands give equal streams and a byte comparison
    // of two buffers is meaningful.
    EXPECT_EQ(0u, At<uint32_t>(buffer, 4));
    EXPECT_EQ(sampler, At<const void*>(buffer, 8));
    EXPECT_EQ(uint32_t(kRenderCommandSetGlobalFloat), At<uint32_t>(buffer, 16));
    EXPECT_EQ(name, At<int32_t>(buffer, 20));
    EXPECT_EQ(2.5f, At<float>(buffer, 24));
    EXPECT_EQ(uint32_t(kRenderCommandSetShaderKeyword), At<uint32_t>(buffer, 28));
    EXPECT_EQ(7, At<int32_t>(buffer, 32));
    EXPECT_EQ(1u, At<uint8_t>(buffer, 36));
    // The 5-byte record ends at 37: the next type is read at 40, its pointer at 48.
    EXPECT_EQ(uint32_t(kRenderCommandEndSample), At<uint32_t>(buffer, 40));
    EXPECT_EQ(sampler, At<const void*>(buffer, 48));
    // 48 plus an eight-byte pointer; no padding is added after the last record.
    EXPECT_EQ(56u, buffer.GetStreamSize());

    EXPECT_STREQ("SetRandomWriteTarget (ComputeBuffer)", GetRenderCommandName(17));
    // 55 is the highest command with a name. The lookup answers null one past it, and 56 serves as
    // the unknown command in a later test.
    EXPECT_STREQ("IncrementUpdateCount", GetRenderCommandName(55));
    EXPECT_EQ(nullptr, GetRenderCommandName(56));
}

// Gives the source a non-default value for each property, then checks which ones a copy takes
// over. Stream, capacity, texture table, name and execution flags come across; the queue type and
// the flag word start afresh.
TEST(RenderingCommandBufferTest, CopiesRunOnTheGraphicsQueueAndClearingKeepsTheStorage)
{
    BufferHolder source("source");
    source->SetViewport(RectInt(1, 2, 3, 4));
    // In an identifier the first field is a built-in type, the second a texture's instance ID and
    // the third a temporary's name, with -1 for no name. This one goes by instance ID, and 1234
    // lands in the texture table.
    source->SetGlobalTexture(5, RenderTargetIdentifier{0, 1234, -1});
    source->SetQueueType(1);
    source->SetExecutionFlags(kRenderCommandExecutionAsyncCompute);
    source->SetFlagWord(1);

    // No holder owns the copy, so the test must release it itself at the end.
    RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(kMemDefault, *source.buffer);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_TRUE(copy->GetStream().GetLabel() == kMemDefault) << "the copy allocates under its own label";
    EXPECT_EQ(source->GetStreamCapacity(), copy->GetStreamCapacity());
    EXPECT_EQ(kRenderCommandQueueGraphics, copy->GetQueueType());
    EXPECT_EQ(kRenderCommandExecutionAsyncCompute, copy->GetExecutionFlags());
    EXPECT_EQ(0, copy->GetFlagWord());
    EXPECT_EQ("source", std::string(copy->GetName().c_str()));
    ASSERT_EQ(source->GetStreamSize(), copy->GetStreamSize());
    // Comparing raw bytes works because the texture's ID is looked up in the separate table, which
    // is compared on its own below.
    EXPECT_EQ(0, std::memcmp(source->GetStream().GetData(), copy->GetStream().GetData(), copy->GetStreamSize()));
    ASSERT_EQ(1u, copy->GetTextureTable().size());
    EXPECT_EQ(1234, copy->GetTextureTable()[0]);

    const size_t capacity = copy->GetStreamCapacity();
    // Clearing drops the commands, the table entries and the execution flags but keeps the
    // allocation, so a buffer refilled each frame need not grow its stream again.
    copy->ClearCommands();
    EXPECT_TRUE(copy->WasCleared());
    EXPECT_EQ(0, copy->GetExecutionFlags());
    EXPECT_EQ(0u, copy->GetStreamSize());
    EXPECT_EQ(capacity, copy->GetStreamCapacity());
    EXPECT_TRUE(copy->GetTextureTable().empty());
    // The source keeps its commands.
    EXPECT_FALSE(source->WasCleared());
    EXPECT_EQ(1u, source->GetTextureTable().size());
    copy->Release();
}

// Runs one buffer twice against the same starting state, first with the restore and then without.
// The order matters: the restoring run leaves the scissor, bias and matrices as they were, so the
// second run starts level. The other way round, the second run would save and put back what the
// first had left behind.
TEST(RenderingCommandBufferTest, ARunChangesTheDeviceAndPutsBackWhatItSaved)
{
    ScopedRecordingGfxDevice device;
    GfxDevice& gfx = *device.operator->();
    gfx.SetViewport(RectInt(0, 0, 64, 32));
    gfx.DisableScissor();
    gfx.SetGlobalDepthBias(0.0f, 0.0f);
    // The shifts 1, 2 and 3 mark the device's own matrices; the run uses 10 and 20, so a value
    // read back later shows whose it is.
    gfx.SetProjectionMatrix(Translation(1));
    gfx.SetViewMatrix(Translation(2));
    gfx.SetWorldMatrix(Translation(3));

    BufferHolder holder("device state");
    const int32_t value = FastPropertyName("_RunValue").index;
    holder->SetViewport(RectInt(4, 4, 8, 8));
    holder->EnableScissor(RectInt(1, 1, 2, 2));
    holder->SetGlobalDepthBias(1.0f, 2.0f);
    // The projection comes first and the view second, and the two flags choose which of them is
    // applied. Here both are.
    holder->SetViewProjectionMatrices(Translation(10), Translation(20), true, true);
    holder->SetGlobalFloat(value, 0.75f);
    holder->SetShaderKeyword(70, true);

    for (bool restore : {true, false})
    {
        // A new context for each run. Global values and keywords outlive a run in the context, so
        // a shared one would let the second pass succeed on the first one's leftovers.
        ShaderPassContext context;
        // Starts at 0 so that the checks below can see the run raise it to 1 and the restore bring
        // it back.
        context.applyStencil = 0;
        // Needed in both rounds, because the restore does not cover the viewport and the first run
        // leaves (4, 4, 8, 8) behind.
        gfx.SetViewport(RectInt(0, 0, 64, 32));
        holder->Execute(context, nullptr, restore ? 0 : kRenderCommandExecuteNoRestore, nullptr,
            kRenderCommandQueueGraphics, nullptr);
        // Neither value is expected from the device, so a getter that wrote nothing would fail the
        // checks.
        float bias = -1, slope = -1;
        gfx.GetGlobalDepthBias(bias, slope);
        // The viewport is never put back; global values and keywords stay in the pass context.
        EXPECT_EQ(RectInt(4, 4, 8, 8), gfx.GetViewport());
        const int found = context.properties.Find(kShaderPropFloat, value);
        // Find answers a negative index for a missing property, which must not reach GetFloatAt.
        ASSERT_GE(found, 0);
        EXPECT_EQ(0.75f, context.properties.GetFloatAt(found));
        EXPECT_TRUE(context.keywords.IsEnabled(70));
        if (restore)
        {
            EXPECT_FALSE(gfx.IsScissorEnabled());
            EXPECT_EQ(0.0f, bias);
            EXPECT_EQ(0.0f, slope);
            EXPECT_EQ(1.0f, gfx.GetProjectionMatrix().Get(0, 3));
            EXPECT_EQ(2.0f, gfx.GetViewMatrix().Get(0, 3));
            EXPECT_EQ(3.0f, gfx.GetWorldMatrix().Get(0, 3));
            EXPECT_EQ(0, context.applyStencil);
        }
        else
        {
            EXPECT_TRUE(gfx.IsScissorEnabled());
            EXPECT_EQ(RectInt(1, 1, 2, 2), gfx.GetScissorRect());
            EXPECT_EQ(1.0f, bias);
            EXPECT_EQ(2.0f, slope);
            EXPECT_EQ(10.0f, gfx.GetProjectionMatrix().Get(0, 3));
            EXPECT_EQ(20.0f, gfx.GetViewMatrix().Get(0, 3));
            EXPECT_EQ(1, context.applyStencil);
        }
    }

    // An empty buffer touches nothing.
    BufferHolder empty("empty");
    // Drops the calls of the runs above, so that one call made for the empty buffer, even to save
    // or restore state, would show.
    device->ClearCalls();
    ShaderPassContext context;
    empty->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_TRUE(device->Calls().empty());
}

// The camera's clip planes follow the matrices a run sets, and the ones it puts back.
TEST(RenderingCommandBufferTest, ClipPlanesFollowTheViewProjectionOfTheRunAndOfTheRestore)
{
    ScopedRecordingGfxDevice device;
    int first = -1;
    // Looks up the index of the first plane by name; the planes are ordinary built-in vectors on
    // the device.
    ASSERT_TRUE(FindBuiltinVector("ludex_CameraWorldClipPlanes0", &first));
    // The left plane of an orthographic box of half width w around the origin sits at x = -w.
    auto leftPlaneDistance = [&] { return device->GetBuiltinParamValues().GetVectorParam(first).w; };
    // Half widths 8 and 2 give plane distances 8 and 2, far enough apart to tell which projection
    // the planes were computed from.
    Matrix4x4f wide, narrow;
    wide.SetOrtho(-8, 8, -8, 8, 0.1f, 100);
    narrow.SetOrtho(-2, 2, -2, 2, 0.1f, 100);
    device->SetProjectionMatrix(wide);
    device->SetViewMatrix(Matrix4x4f::identity);
    BufferHolder holder("matrices");
    holder->SetViewProjectionMatrices(narrow, Matrix4x4f::identity, true, false);
    holder->SetViewport(RectInt(0, 0, 1, 1));
    ShaderPassContext context;
    // Without a restore the planes of the run stay readable: narrow has half width 2, so the
    // distance is 2.
    holder->Execute(context, nullptr, kRenderCommandExecuteNoRestore, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_NEAR(2.0f, leftPlaneDistance(), 1e-4f);
    // The run above left narrow on the device, so the wide projection is set again to be the state
    // that gets saved.
    device->SetProjectionMatrix(wide);
    // During this run the planes become narrow once more. Reading 8 afterwards shows that the
    // restore recomputes them; putting back the matrix alone would leave 2.
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_NEAR(8.0f, leftPlaneDistance(), 1e-4f);
}

// Billboards face the viewer of the view a run sets: the camera built-in holds the view's origin.
TEST(RenderingCommandBufferTest, BillboardBuiltinsFollowTheViewOfTheRun)
{
    ScopedRecordingGfxDevice device;
    device->SetViewMatrix(Matrix4x4f::identity);
    BufferHolder holder("billboards");
    // The view moves the world by -5 along x, so the point it maps to its own origin is x = +5.
    // That point is where the viewer stands, hence the sign change in the expected value. The
    // projection flag is off, so the identity passed first is not applied.
    holder->SetViewProjectionMatrices(Matrix4x4f::identity, Translation(-5), false, true);
    ShaderPassContext context;
    // Skips the restore so that the values of the run, not those of the saved view, are read
    // below.
    holder->Execute(context, nullptr, kRenderCommandExecuteNoRestore, nullptr, kRenderCommandQueueGraphics, nullptr);
    const Vector4f viewer = device->GetBuiltinParamValues().GetVectorParam(kShaderVecBillboardCameraParams);
    EXPECT_NEAR(5.0f, viewer.x, 1e-5f);
    EXPECT_NEAR(0.0f, viewer.y, 1e-5f);
    EXPECT_NEAR(0.0f, viewer.z, 1e-5f);
}

// The reader cannot know how long an unknown command's record is, so it cannot step over it and
// has to stop. The test places an unknown command after a known one and at the very start, each
// followed by a viewport change that must not happen.
TEST(RenderingCommandBufferTest, AnUnknownCommandEndsTheWalkAndTheStateIsStillPutBack)
{
    ScopedRecordingGfxDevice device;
    device->SetViewport(RectInt(0, 0, 16, 16));
    device->SetGlobalDepthBias(0.0f, 0.0f);
    LogCapture log;
    BufferHolder holder("unknown tail");
    holder->SetGlobalDepthBias(3.0f, 4.0f);
    // 56 is the first number past the named commands. It is appended with no record, just its type
    // word.
    holder->AppendCommand(56, nullptr, 0, 4);
    holder->SetViewport(RectInt(1, 1, 1, 1));
    BufferHolder first("unknown first");
    // With nothing before it, the message reports an empty previous command.
    first->AppendCommand(77, nullptr, 0, 4);
    first->SetViewport(RectInt(2, 2, 2, 2));

    ShaderPassContext context;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    first->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    // A restore does not touch the viewport, so finding the original one proves that neither
    // SetViewport ran.
    EXPECT_EQ(RectInt(0, 0, 16, 16), device->GetViewport());
    float bias = -1, slope = -1;
    device->GetGlobalDepthBias(bias, slope);
    // The bias was changed to 3 and 4 before the walk broke off, so 0 shows that the early end
    // still passes through the restore.
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(
        (std::vector<std::string>{
            "Unknown RenderingCommandBuffer command: 56 (previous command: SetGlobalDepthBias) in unknown tail",
            "Unknown RenderingCommandBuffer command: 77 (previous command: ) in unknown first"}),
        log.Messages());
}

// Being unsuitable is a report, not a refusal. Two separate checks speak up: one for the whole
// buffer, whose execution flags lack async compute, and one for the single command that does not
// belong on such a queue.
TEST(RenderingCommandBufferTest, AnAsyncQueueRunReportsUnsuitableCommandsAndStillRunsThem)
{
    ScopedRecordingGfxDevice device;
    LogCapture log;
    BufferHolder holder("async");
    // Passes without a message of its own, and turns up in the report as the previous command.
    holder->SetGlobalFloat(FastPropertyName("_AsyncValue").index, 1.0f);
    holder->SetViewport(RectInt(5, 6, 7, 8));
    ShaderPassContext context;
    // The 1 stands where the other runs pass the graphics queue; it is what turns the async checks
    // on.
    holder->Execute(context, nullptr, 0, nullptr, 1, nullptr);
    EXPECT_EQ(RectInt(5, 6, 7, 8), device->GetViewport());
    EXPECT_EQ(
        (std::vector<std::string>{
            "CommandBuffer 'async' is being executed on an async compute queue but does not have the "
            "CommandBufferExecutionFlag AsyncCompute. Use CommandBuffer.SetExecutionFlags() to fix this.",
            "Command buffer async contains at least one command (command type: SetViewport) that is not suitable "
            "to be executed in async compute: (previous command: SetGlobalFloat)"}),
        log.Messages());
}

// Covers references that cannot be resolved. A render target or global texture that fails to
// resolve gives one warning and is skipped; releasing an unknown temporary and setting an
// out-of-range keyword pass silently, which is why just two messages are expected from five
// commands.
TEST(RenderingCommandBufferTest, TargetsThatDoNotResolveWarnAndChangeNothing)
{
    ScopedRecordingGfxDevice device;
    LogCapture log;
    BufferHolder holder("targets");
    // Interning the name yields a valid index, but no command creates a temporary under it.
    const int32_t missing = FastPropertyName("_NoSuchTemporary").index;
    const int32_t global = FastPropertyName("_TargetsGlobal").index;
    holder->SetRenderTarget(RenderTargetIdentifier{kBuiltinRTDepth, 0, -1});
    // Built-in type 0 and texture 0 leave the name to go by, so this is looked up as a temporary.
    holder->SetGlobalTexture(global, RenderTargetIdentifier{0, 0, missing});
    holder->ReleaseTemporaryRT(missing);
    // Keyword indices outside the keyword set name nothing.
    holder->SetShaderKeyword(-1, true);
    // The set has 64 keywords to a word, so this is the first index past its end; -1 above is the
    // last one before its start.
    holder->SetShaderKeyword(ShaderKeywordSet::kWordCount * 64, true);
    ShaderPassContext context;
    device->ClearCalls();
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_TRUE(CallsStartingWith(device.Device(), "SetRenderTargets").empty());
    // A missing temporary leaves the name without an entry. That differs from a reference that
    // resolves to nothing, which writes an empty texture over the name.
    EXPECT_LT(context.properties.Find(kShaderPropTexture, global), 0);
    EXPECT_TRUE(context.keywords.IsEmpty());
    EXPECT_EQ(
        (std::vector<std::string>{
            "CommandBuffer: built-in render texture type 3 not found while executing targets (SetRenderTarget)",
            "CommandBuffer: temporary render texture _NoSuchTemporary not found while executing targets "
            "(SetGlobalTexture)"}),
        log.Messages());
}

// A texture entry that is gone, and a reference that resolves to the back buffer, set the name to no
// texture: the binding made before the run does not stay.
TEST(RenderingCommandBufferTest, GlobalTexturesThatResolveToNothingUnbindTheName)
{
    // This test uses no fixture, so it has to start the object model itself.
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedRecordingGfxDevice device;
    // The first case has no built-in type, no texture and no name; the second is the camera
    // target, which here stands for the back buffer.
    const RenderTargetIdentifier cases[] = {{0, 0, -1}, {kBuiltinRTCameraTarget, 0, -1}};
    for (const RenderTargetIdentifier& target : cases)
    {
        SCOPED_TRACE(target.builtinType);
        LogCapture log;
        const int32_t global = FastPropertyName("_UnboundGlobal").index;
        BufferHolder holder("unbind");
        holder->SetGlobalTexture(global, target);
        ShaderPassContext context;
        // An earlier binding with ID 77. If the command were skipped, 77 would still be found
        // after the run, so the 0 expected below tells unbinding apart from doing nothing.
        context.properties.SetTextureWithId(global, 77, kTexDim2D);
        holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
        const int found = context.properties.Find(kShaderPropTexture, global);
        // The entry itself stays in the sheet, with texture ID 0.
        ASSERT_GE(found, 0);
        EXPECT_EQ(0u, context.properties.GetTexture(found).textureId);
        EXPECT_EQ(std::vector<std::string>{}, log.Messages());
    }
}

// An event list holds references to the buffers added to it, while copying a list copies the
// buffers themselves. The counts follow from that: adding raises the caller's buffer by one per
// entry, and copying the list leaves it alone.
TEST(RenderingCommandBufferTest, EventCopiesHoldIndependentBuffers)
{
    RenderingEvents events(kMemRenderer, kRenderingEventsCamera);
    BufferHolder holder("copied");
    holder->SetViewport(RectInt(0, 0, 1, 1));
    EXPECT_TRUE(events.AddCommandBuffer(3, holder.buffer, 6));
    // The constant that the list was built with is refused as an event index, and so is a null
    // buffer; neither attempt may take a reference.
    EXPECT_FALSE(events.AddCommandBuffer(kRenderingEventsCamera, holder.buffer));
    EXPECT_FALSE(events.AddCommandBuffer(0, nullptr));
    // One for the holder and one for the accepted entry.
    EXPECT_EQ(2, holder->GetRefCount());

    RenderingEvents copy(events);
    ASSERT_EQ(1u, copy.GetCommandBuffers(3).size());
    RenderingCommandBuffer* copied = copy.GetCommandBuffers(3)[0];
    EXPECT_NE(holder.buffer, copied);
    // The mask 6 travels with the copied entry.
    EXPECT_EQ(6u, copy.GetMasks(3)[0]);
    copied->ClearCommands();
    // Clearing the copy must leave the original's stream filled, which it would not if the two
    // shared a buffer.
    EXPECT_NE(0u, holder->GetStreamSize());

    // The same buffer may be entered twice for one event. The count becomes 3: the holder and two
    // entries.
    events.AddCommandBuffer(3, holder.buffer);
    EXPECT_EQ(3, holder->GetRefCount());
    // Removal drops both entries at once, taking the count from 3 straight to 1.
    events.RemoveCommandBuffer(3, holder.buffer);
    EXPECT_EQ(1, holder->GetRefCount());
    EXPECT_EQ(0, events.GetTotalCommandBufferCount());
    EXPECT_EQ(1, copy.GetTotalCommandBufferCount());
}

// Tells buffers apart by clear colour: a is red, b green and c blue, and the colour appears in the
// device's recorded call. Execution has to follow the events as they are fired and, within one
// event, the order of adding.
TEST_F(CommandBufferFixture, CameraEventsRunTheirBuffersInOrderAndReleaseThemWhenTheCameraGoes)
{
    ScopedRecordingGfxDevice device;
    Camera& camera = *Make("Buffers", "Camera").QueryComponent<Camera>();
    BufferHolder a("a"), b("b"), c("c");
    a->ClearRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    b->ClearRenderTarget(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    c->ClearRenderTarget(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // b goes in before a, so sorting by name or by creation would give a different order from the
    // one expected.
    camera.AddCommandBuffer(kCameraEventAfterForwardOpaque, b.buffer);
    camera.AddCommandBuffer(kCameraEventAfterForwardOpaque, a.buffer);
    camera.AddCommandBuffer(kCameraEventBeforeForwardOpaque, c.buffer);
    // A buffer can sit on several events. a is now held by two entries, and the camera counts
    // entries, so the total is 4 for three buffers.
    camera.AddCommandBuffer(kCameraEventAfterEverything, a.buffer);
    EXPECT_EQ(4, camera.GetCommandBufferCount());
    EXPECT_FALSE(camera.HasResolveSensitiveCommandBuffer());
    // The flag is set after the buffer was added and is still noticed, so the camera asks its
    // buffers at query time and keeps no answer from the moment of adding.
    c->SetFlagWord(1);
    EXPECT_TRUE(camera.HasResolveSensitiveCommandBuffer());

    ShaderPassContext context;
    // Nothing is attached to the skybox event; firing it must add no clear.
    for (int event : {kCameraEventBeforeForwardOpaque, kCameraEventAfterForwardOpaque, kCameraEventBeforeSkybox,
             kCameraEventAfterEverything})
        camera.FireRenderEvent(event, context);
    // The arguments are the clear flags, then red, green, blue and alpha, then depth and stencil.
    // In order: blue, green, red, and red again from the last event.
    EXPECT_EQ((std::vector<std::string>{"Clear(1,0,0,1,1,1,0)", "Clear(1,0,1,0,1,1,0)", "Clear(1,1,0,0,1,1,0)",
                  "Clear(1,1,0,0,1,1,0)"}),
        CallsStartingWith(device.Device(), "Clear("));

    // Removes a from this event alone. Its entry under the last event stays, so the count is 2:
    // that entry and the holder.
    camera.RemoveCommandBuffer(kCameraEventAfterForwardOpaque, a.buffer);
    EXPECT_EQ(3, camera.GetCommandBufferCount());
    EXPECT_EQ(2, a->GetRefCount());
    // Destroyed here and not in TearDown, because the counts have to be read while the holders
    // still exist. The camera reference must not be used after this.
    DestroyObjectHighLevel(&camera.GetGameObject());
    // The camera's object is gone already, so TearDown must not find it in the list.
    m_Made.clear();
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(1, b->GetRefCount());
    EXPECT_EQ(1, c->GetRefCount());
}

// A light's buffer runs when its mask shares at least one bit with the mask of the pass. The
// middle part checks the reference counts while the light's shared record is copied, the last part
// the masks themselves.
TEST_F(CommandBufferFixture, LightBuffersRunWhenTheirMaskMeetsThePassAndSurviveCopyOnWrite)
{
    ScopedRecordingGfxDevice device;
    Light& light = *Make("Light", "Light").QueryComponent<Light>();
    BufferHolder cascades("cascades"), face("face"), never("never");
    cascades->ClearRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    face->ClearRenderTarget(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    never->ClearRenderTarget(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // 960 is 64 + 128 + 256 + 512, so bits 6 to 9.
    EXPECT_TRUE(light.AddCommandBuffer(kLightEventBeforeShadowMapPass, cascades.buffer, 960));
    EXPECT_TRUE(light.AddCommandBuffer(kLightEventBeforeShadowMapPass, face.buffer, 1u << 2));
    // A mask of 0 shares no bit even with ~0u, so this buffer is stored and counted but does not
    // run.
    EXPECT_TRUE(light.AddCommandBuffer(kLightEventBeforeShadowMapPass, never.buffer, 0));
    EXPECT_FALSE(light.AddCommandBuffer(6, face.buffer));

    // A render job holding the record makes the next change copy it; the copy runs the same buffers.
    SharedLightData* held = light.GetSharedData();
    held->AddRef();
    // No buffer was added for this event. The call matters because it is a change to the record
    // while a second reference is held.
    light.RemoveCommandBuffers(kLightEventAfterShadowMap);
    EXPECT_NE(held, light.GetSharedData());
    ASSERT_EQ(3u, light.GetCommandBuffers(kLightEventBeforeShadowMapPass).size());
    EXPECT_EQ(cascades.buffer, light.GetCommandBuffers(kLightEventBeforeShadowMapPass)[0]);
    // The holder, the old record and the new record each have one reference.
    EXPECT_EQ(3, cascades->GetRefCount());
    // This was the last reference to the old record, which lets go of its buffers as it goes; 2
    // remain.
    held->Release();
    EXPECT_EQ(2, cascades->GetRefCount());
    EXPECT_EQ(3, light.GetCommandBufferCount());

    ShaderPassContext context;
    struct
    {
        uint32_t pass;
        std::vector<std::string> clears;
    } cases[] = {
        {64 << 1, {"Clear(1,1,0,0,1,1,0)"}},
        {1u << 2, {"Clear(1,0,1,0,1,1,0)"}},
        {~0u, {"Clear(1,1,0,0,1,1,0)", "Clear(1,0,1,0,1,1,0)"}},
        {1u << 12, {}},
    };
    for (const auto& c : cases)
    {
        // Without this a case would also see the clears of the cases before it.
        device->ClearCalls();
        light.ExecuteCommandBuffers(kLightEventBeforeShadowMapPass, c.pass, context, nullptr);
        EXPECT_EQ(c.clears, CallsStartingWith(device.Device(), "Clear(")) << c.pass;
    }

    // As with the camera, the object goes while the holders are alive, and each buffer must be
    // back to its holder's reference alone.
    DestroyObjectHighLevel(&light.GetGameObject());
    m_Made.clear();
    EXPECT_EQ(1, cascades->GetRefCount());
    EXPECT_EQ(1, face->GetRefCount());
    EXPECT_EQ(1, never->GetRefCount());
}

namespace
{
    // Keeps the draws, the world matrix each was drawn with, and the per-draw sheets handed over.
    class ProceduralDevice : public ShaderTestDevice
    {
    public:
        void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override
        {
            // The world matrix is read at the moment of the draw, since the run puts it back
            // afterwards. The shift is cut to an int, so tests use whole numbers.
            draws.push_back("DrawProcedural(" + std::to_string(topology) + "," + std::to_string(vertexCount) + "," +
                std::to_string(instanceCount) + ") at " + std::to_string(int(GetWorldMatrix().Get(0, 3))));
        }
        void DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t argsOffset) override
        {
            draws.push_back("DrawProceduralIndirect(" + std::to_string(topology) + "," + std::to_string(bufferID) +
                "," + std::to_string(argsOffset) + ")");
        }
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges, int,
            VertexDeclaration*) override
        {
            // Records the first range. Its base vertex and index count are enough to recognise a
            // sub-mesh of the three-part mesh.
            draws.push_back("DrawBuffers(" + std::to_string(ranges[0].baseVertex) + "," +
                std::to_string(ranges[0].indexCount) + ") at " + std::to_string(int(GetWorldMatrix().Get(0, 3))));
        }
        void DrawBuffersIndirect(GfxBuffer*, int topology, GfxBuffer* const*, const uint32_t*, int, GfxBuffer* args,
            uint32_t argsOffset, VertexDeclaration*) override
        {
            // Notes whether an argument buffer came along, not which one.
            draws.push_back("DrawBuffersIndirect(" + std::to_string(topology) + "," + (args ? "args" : "none") + "," +
                std::to_string(argsOffset) + ")");
        }
        void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override
        {
            // Keeps the address and not a copy, so a test can check that the very sheet held by
            // the command buffer arrived. Compare while that buffer still holds its sheets.
            sheets.push_back(&properties);
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            // Built once from the first channels asked for and handed out from then on. That is
            // enough here, because the draw overrides above ignore the declaration.
            if (!m_Declaration)
                m_Declaration = std::make_unique<VertexDeclaration>(channels);
            return m_Declaration.get();
        }
        std::vector<std::string> draws;
        std::vector<const ShaderPropertySheet*> sheets;

    private:
        std::unique_ptr<VertexDeclaration> m_Declaration;
    };

    // A two-pass material on the procedural device, with the capabilities procedural draws need.
    struct MaterialDrawFixture : CommandBufferFixture
    {
        // The object model has to be up before the shader and material are made, and the device is
        // installed before them as well. The capabilities are saved before the first change, so
        // that tests can alter them freely.
        void SetUp() override
        {
            CommandBufferFixture::SetUp();
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            savedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasInstancing = true;
            GetGraphicsCaps().shaderCaps |= 0x40;
            ShaderFixtureWriter writer("Lab/Procedural", 5);
            SerializedSubShader& subShader = writer.SubShader(0, {});
            // Two passes give the pass argument its cases: -1 selects both, 0 and 1 select one,
            // and 2 is the first invalid index.
            writer.Variant(writer.Pass(subShader, "First"), "#version 300 es\nvoid main(){}\n");
            writer.Variant(writer.Pass(subShader, "Second"), "#version 300 es\nvoid main(){}\n");
            shader = writer.CreateShader();
            material = ObjectModelTests::NewTestObject<Material>();
            material->SetShader(shader);
        }
        // Takes things down from user to used: game objects before the meshes they draw, the
        // material before its shader. The devices are reset last, while the member they point to
        // still exists; otherwise the globals would outlive the device.
        void TearDown() override
        {
            CommandBufferFixture::TearDown();
            for (Mesh* mesh : meshes)
                Object::DestroyObject(mesh);
            Object::DestroyObject(material);
            Object::DestroyObject(shader);
            GetGraphicsCaps() = savedCaps;
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // The fixture keeps the mesh and destroys it in TearDown, after the game objects that
        // refer to it.
        Mesh* ThreeParts()
        {
            Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
            FillThreePartMesh(*mesh);
            mesh->RecalculateBounds();
            meshes.push_back(mesh);
            return mesh;
        }

        ProceduralDevice device;
        GraphicsCaps savedCaps;
        Shader* shader = nullptr;
        Material* material = nullptr;
        std::vector<Mesh*> meshes;
    };
}

// Recording turns mesh and renderer draws into requests. A run first prepares render nodes from
// these requests, then walks the commands and draws through the nodes. The test follows valid,
// missing and refused requests through both stages.
TEST_F(MaterialDrawFixture, MeshAndRendererDrawsGoThroughTheNodesOfTheirRequests)
{
    Mesh* mesh = ThreeParts();
    GameObject& go = Make("Drawn", "MeshFilter");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_NE(nullptr, AddComponentByName(go, "MeshRenderer"));
    // Renderer draws take their place from the transform, so they show up at 3, while the mesh
    // draws carry their own matrix and show up at 4.
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(3, 0, 0));
    const int32_t renderer = go.QueryComponent<MeshRenderer>()->GetInstanceID();

    ShaderPropertySheet properties(kMemTempAlloc);
    properties.SetFloat(FastPropertyName("_PerDraw").index, 2.0f);
    LogCapture log;
    BufferHolder holder("nodes");
    // Sub-mesh 1 with pass -1 is drawn once per pass, which gives the two "DrawBuffers(4,3) at 4"
    // entries.
    holder->DrawMesh(mesh->GetInstanceID(), Translation(4), material->GetInstanceID(), 1, -1, &properties);
    // A sub-mesh past the renderer's last draws its last.
    holder->DrawRenderer(renderer, material->GetInstanceID(), 5, 0);
    // Pass 2 does not exist, but that is found out when drawing: the request still gets its node,
    // then the walk logs the message.
    holder->DrawMesh(mesh->GetInstanceID(), Translation(4), material->GetInstanceID(), 0, 2, nullptr);
    // Missing objects make no node and draw nothing.
    holder->DrawMesh(0, Translation(4), material->GetInstanceID(), 0, -1, nullptr);
    holder->DrawRenderer(renderer, 0, 0, -1);
    holder->DrawMeshInstanced(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, nullptr, 0, nullptr);

    const dynamic_array<RenderCommandDrawRequest>& requests = holder->GetDrawRequests();
    // Requests are kept for the missing objects too, so the list matches the six draw commands one
    // for one; whether they can be drawn is decided at the run.
    ASSERT_EQ(6u, requests.size());
    EXPECT_EQ(0, requests[0].rendererID);
    EXPECT_EQ(mesh->GetInstanceID(), requests[0].meshID);
    EXPECT_EQ(renderer, requests[1].rendererID);
    EXPECT_EQ(uint8_t(kRenderCommandRequestInstanced), requests[5].flags);
    // DrawMesh with properties and DrawMeshInstanced (always) keep a sheet.
    ASSERT_EQ(2u, holder->GetPropertySheetCount());

    // A shift that none of the draws uses, so the check after the run shows that the world matrix
    // was put back.
    device.SetWorldMatrix(Translation(1));
    ShaderPassContext context;
    RenderNodeQueue queue;
    holder->Execute(context, &queue, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers(4,3) at 4", "DrawBuffers(4,3) at 4", "DrawBuffers(8,6) at 3"}),
        device.draws);
    // The same sheet appears twice because it is handed over for both passes of the first draw.
    // The renderer's draw has no properties and adds none.
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{&holder->GetPropertySheet(0)->sheet,
                  &holder->GetPropertySheet(0)->sheet}),
        device.sheets);
    EXPECT_EQ(1.0f, device.GetWorldMatrix().Get(0, 3));
    // Preparation made nodes for both mesh draws and the renderer and refused the instanced request.
    EXPECT_EQ(3u, queue.size());
    // The instancing message comes first although its command was recorded last, since it does not
    // come from the walk over the commands.
    EXPECT_EQ(
        (std::vector<std::string>{
            "CommandBuffer: material '' cannot be used with DrawMeshInstanced because "
            "it doesn't enable instancing.",
            "RenderingCommandBuffer: invalid pass index 2 in DrawMesh"}),
        log.Messages());

    // Without a caller's queue the run makes its own; copies and clears keep the sheet counts right.
    device.draws.clear();
    // The same three draws must come out when the run has no queue from its caller.
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_EQ(3u, device.draws.size());
    SharedPropertySheet* sheet = holder->GetPropertySheet(0);
    RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(kMemRenderer, *holder.buffer);
    // Copies share property sheets by reference instead of duplicating them, so the count rises to
    // 2 and falls back to 1 once the copy is cleared.
    EXPECT_EQ(2, sheet->GetRefCount());
    EXPECT_EQ(6u, copy->GetDrawRequests().size());
    copy->ClearCommands();
    EXPECT_EQ(1, sheet->GetRefCount());
    EXPECT_TRUE(copy->GetDrawRequests().empty());
    copy->Release();
    // Nodes stay in a caller's queue after the run, as the size of 3 above shows.
    queue.Clear();
}

// The requested sub-mesh counts from the start of the renderer's batch range and is limited to the
// range's last. With first 1 and count 2, request 5 becomes 1 within the range, so sub-mesh 2 is
// drawn; request 0 gives sub-mesh 1.
TEST_F(MaterialDrawFixture, RendererDrawsKeepToTheRenderersSubMeshRange)
{
    Mesh* mesh = ThreeParts();
    GameObject& go = Make("Batched", "MeshFilter");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_NE(nullptr, AddComponentByName(go, "MeshRenderer"));
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    // Sub-mesh draws of the three parts: 0 at vertex 0 (6 indices), 1 at 4 (3), 2 at 8 (6).
    struct
    {
        uint16_t first, count;
        int32_t requested;
        const char* drawn;
    } cases[] = {
        {0, 0, 5, "DrawBuffers(8,6)"},  // no range of its own: the mesh's last
        {0, 2, 5, "DrawBuffers(4,3)"},
        {1, 2, 0, "DrawBuffers(4,3)"},
        {1, 2, 5, "DrawBuffers(8,6)"},
    };
    for (const auto& c : cases)
    {
        renderer.SetStaticBatchInfo(c.first, c.count);
        BufferHolder holder("range");
        // A single pass is chosen so that each case yields exactly one draw.
        holder->DrawRenderer(renderer.GetInstanceID(), material->GetInstanceID(), c.requested, 0);
        device.draws.clear();
        ShaderPassContext context;
        holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
        ASSERT_EQ(1u, device.draws.size()) << c.first << "," << c.count;
        // A prefix match, because the recorded text goes on with the world position, which does
        // not matter here.
        EXPECT_EQ(0u, device.draws[0].rfind(c.drawn, 0)) << device.draws[0] << " for " << c.first << "," << c.count;
    }
    renderer.ClearStaticBatchInfo();
}

// Follows the two kinds of instanced draw. For the direct one the check is on the sheet that
// carries the matrices; the indirect one is checked by its recorded draw.
TEST_F(MaterialDrawFixture, InstancedDrawsSetTheirKeywordAndDrawTheRequestedMesh)
{
    Mesh* mesh = ThreeParts();
    // Without this flag the request would be refused with the message seen in the node test.
    material->m_EnableInstancingVariants = true;
    const Matrix4x4f matrices[2] = {Translation(1), Translation(2)};
    BufferHolder holder("instanced");
    holder->DrawMeshInstanced(mesh->GetInstanceID(), 1, material->GetInstanceID(), 0, matrices, 2, nullptr);
    holder->DrawMeshInstancedIndirect(mesh->GetInstanceID(), 2, material->GetInstanceID(), -1, 77, 8, nullptr);
    // The direct draw needs a sheet for its matrices even though no properties were passed; the
    // indirect one, without properties, keeps none.
    ASSERT_EQ(1u, holder->GetPropertySheetCount());
    SharedPropertySheet* sheet = holder->GetPropertySheet(0);
    const int found = sheet->sheet.Find(kShaderPropMatrix, GetBuiltinInstancedProperties()[14].elementId);
    ASSERT_GE(found, 0);
    // Both matrices sit in one array property, so its element count equals the instance count.
    EXPECT_EQ(2, ShaderPropertySheet::ElementCountOf(sheet->sheet.GetOffsetWord(found)));

    ShaderPassContext context;
    LogCapture log;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    // No buffer has the handle: the indirect draw goes out without arguments, once per pass.
    EXPECT_EQ((std::vector<std::string>{"DrawBuffersIndirect(0,none,8)", "DrawBuffersIndirect(0,none,8)"}),
        device.draws);
    // The instancing keywords hold for their command only.
    EXPECT_TRUE(context.keywords.IsEmpty());
    EXPECT_TRUE(log.Messages().empty());
}

// Procedural draws have no mesh and keep no node request: the command itself sets the matrix,
// picks the passes and calls the device. The different shifts tell in the recorded text which
// command a draw came from.
TEST_F(MaterialDrawFixture, ProceduralDrawsRunEachSelectedPassOfTheMaterial)
{
    LogCapture log;
    BufferHolder holder("procedural");
    ShaderPropertySheet properties(kMemTempAlloc);
    properties.SetFloat(FastPropertyName("_PerDraw").index, 1.0f);
    // Both passes, each with 6 vertices and 2 instances.
    holder->DrawProcedural(Translation(7), material->GetInstanceID(), -1, 0, 6, 2);
    holder->DrawProcedural(Translation(8), material->GetInstanceID(), 1, 3, 4, 1, &properties);
    // Logs the invalid pass and draws nothing; the commands after it still run.
    holder->DrawProcedural(Translation(9), material->GetInstanceID(), 2, 3, 4, 1);
    // A missing material is skipped without a message, so the log below holds just the one about
    // the pass.
    holder->DrawProcedural(Translation(9), 0, -1, 3, 4, 1);
    // Buffer 12 and byte offset 16 are passed through to the device unchanged.
    holder->DrawProceduralIndirect(Translation(5), material->GetInstanceID(), 0, 3, 12, 16);
    // Without an index buffer the indexed form draws its index count as vertices.
    holder->DrawProceduralIndexed(nullptr, Translation(6), material->GetInstanceID(), 0, 0, 9, 1);
    device.SetWorldMatrix(Translation(1));
    ShaderPassContext context;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawProcedural(0,6,2) at 7", "DrawProcedural(0,6,2) at 7",
                  "DrawProcedural(3,4,1) at 8", "DrawProceduralIndirect(3,12,16)", "DrawProcedural(0,9,1) at 6"}),
        device.draws);
    // One of the draws was given properties and it selects a single pass, so one sheet is handed
    // over.
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{&holder->GetPropertySheet(0)->sheet}), device.sheets);
    EXPECT_EQ(1.0f, device.GetWorldMatrix().Get(0, 3));
    EXPECT_EQ((std::vector<std::string>{"RenderingCommandBuffer: invalid pass index 2 in DrawProcedural"}),
        log.Messages());
}

// A blit between two stereo eye arrays draws into every slice of the destination; other arrays keep the
// slice the command names.
TEST_F(MaterialDrawFixture, BlitsBetweenStereoEyeArraysTargetEverySlice)
{
    // Changed after the fixture saved the capabilities, so TearDown undoes it along with the rest.
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().shaderCaps |= 1u << 10;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    auto array = [](int vrUsage) {
        RenderTexture* texture = ObjectModelTests::NewTestObject<RenderTexture>();
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->SetDimension(kTexDim2DArray);
        texture->SetVolumeDepth(2);
        // The usage value is the sole difference between the eye arrays and the plain one: size,
        // dimension and slice count are equal, so nothing else can explain a different slice.
        texture->SetVRUsage(vrUsage);
        return texture;
    };
    RenderTexture* eyes = array(2);
    RenderTexture* otherEyes = array(2);
    RenderTexture* layers = array(0);
    BufferHolder holder("stereo blit");
    auto id = [](RenderTexture* texture) { return RenderTargetIdentifier{0, texture->GetInstanceID(), -1}; };
    // The last argument names destination slice 1 in the three blits. Here both ends are eye
    // arrays, so the slice is replaced by -1, meaning every slice. In the next two just one end is
    // an eye array, and 1 stays.
    holder->Blit(id(eyes), id(otherEyes), material->GetInstanceID(), 0, Vector2f(1, 1), Vector2f(0, 0), 0, 1);
    holder->Blit(id(eyes), id(layers), material->GetInstanceID(), 0, Vector2f(1, 1), Vector2f(0, 0), 0, 1);
    holder->Blit(id(layers), id(otherEyes), material->GetInstanceID(), 0, Vector2f(1, 1), Vector2f(0, 0), 0, 1);
    ShaderPassContext context;
    holder->Execute(context, nullptr, kRenderCommandExecuteNoRestore, nullptr, kRenderCommandQueueGraphics, nullptr);
    std::vector<int32_t> slices;
    // One target setup per blit, in the order recorded.
    for (const GfxRenderTargetSetup& setup : device.TargetSetups())
        slices.push_back(setup.depthSlice);
    EXPECT_EQ((std::vector<int32_t>{-1, 1, 1}), slices);
    for (RenderTexture* texture : {eyes, otherEyes, layers})
        Object::DestroyObject(texture);
}

// A command buffer's material blit does not name the material in its messages.
TEST_F(MaterialDrawFixture, BlitMessagesCallTheMaterialUnknown)
{
    GetGraphicsCaps().maxRenderTextureSize = 64;
    GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    // Given a name on purpose: the message could show it, and the test expects that it does not.
    material->SetName("Tinted");
    BufferHolder holder("blit");
    const RenderTargetIdentifier id{0, target->GetInstanceID(), -1};
    // Pass 7 lies beyond the material's two passes, which brings up the message. Using one texture
    // as both source and destination is enough for that.
    holder->Blit(id, id, material->GetInstanceID(), 7, Vector2f(1, 1), Vector2f(0, 0), 0, 0);
    LogCapture log;
    ShaderPassContext context;
    holder->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    // An assertion, because the next check reads the first message.
    ASSERT_EQ(1u, log.Messages().size());
    // Position 0 means the message starts with this text; what follows "with " is left open.
    EXPECT_EQ(0u,
        log.Messages()[0].find(
            "Invalid pass number (7) for Graphics.Blit (Material \"(Unknown material)\" "
            "with "))
        << log.Messages()[0];
    Object::DestroyObject(target);
}
