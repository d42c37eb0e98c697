// The script side of asynchronous GPU readback: completion delegates called through "Invoke" with
// the request value, once, in the frame the request finished; the value names the request until
// the next frame; exceptions are logged.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace ReadbackScripts
{
    // The request value as scripts see it.
    struct RequestValue
    {
        // The native record's address travels as an integer, and Receiver turns it back into a
        // pointer to resolve the request.
        int64_t record;
        int32_t version;
        // Rounds the value up to 16 bytes explicitly: 8 for the record, 4 for the version, 4 here.
        int32_t padding;
    };
    struct Seen
    {
        const void* record;
        uint32_t version;
        uint8_t firstByte;  // of the request's data, read inside the call
    };
    // Receivers are created by class and hold no link to the fixture, so they report into this
    // shared list. SetUp empties it, or calls from an earlier test would be counted.
    std::vector<Seen>& SeenCalls()
    {
        static std::vector<Seen> seen;
        return seen;
    }
    struct Receiver : System::Object
    {
        void Invoke(RequestValue value)
        {
            // Rebuilds the native handle from the script-side value, which shows that the value
            // alone is enough to reach the data during the call.
            const AsyncGPUReadbackRequest request = {reinterpret_cast<AsyncGPUReadbackRecord*>(value.record),
                uint32_t(value.version)};
            const AsyncReadbackRequest* native = request.Get();
            // A request that does not resolve, or has no data, is recorded with first byte 0.
            // Tests that check the byte therefore complete with a nonzero fill such as 0x5A.
            SeenCalls().push_back({request.record, request.version,
                native != nullptr && native->GetData() != nullptr ? native->GetData()[0] : uint8_t(0)});
        }
    };
    struct Thrower : System::Object
    {
        // Records nothing in SeenCalls, so only the Receiver's calls are counted there.
        void Invoke(RequestValue) { ostrel::ThrowNew("System", "InvalidOperationException", "readback boom"); }
    };
}

OSTREL_NAMESPACE(ReadbackScripts, "ReadbackCompletionTests.dll")

// clang-format off
OSTREL_STRUCT(ReadbackScripts::RequestValue)
{
    OSTREL_FIELDS(record, version, padding)
}
OSTREL_CLASS(ReadbackScripts::Receiver, System::Object)
{
    // The delegate is called by the name "Invoke", so the method must be declared here under that
    // name.
    OSTREL_METHODS(Invoke)
}
OSTREL_CLASS(ReadbackScripts::Thrower, System::Object)
{
    OSTREL_METHODS(Invoke)
}
// clang-format on

namespace
{
    template<class T>
    ScriptingObjectPtr NewReadbackScript()
    {
        return reinterpret_cast<ScriptingObjectPtr>(ostrel::NewObject(ostrel::DeclaredClassOf<T>()));
    }

    class AsyncGPUReadbackCompletionTest : public BridgeTests::ScriptingBridgeTest
    {
    protected:
        void SetUp() override
        {
            ScriptingBridgeTest::SetUp();
            ReadbackScripts::SeenCalls().clear();
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_TRUE(m_Texture->InitTexture(8, 8, kTexFormatRGBA32, 0));
        }
        void TearDown() override
        {
            // Requests are released while the texture they were made from and the scripting
            // fixture still exist.
            m_Manager.ReleaseAll();
            Object::DestroyObject(m_Texture);
            ScriptingBridgeTest::TearDown();
        }
        // A small valid request on mip 0, the common starting point of the tests that use the
        // fixture's own manager.
        AsyncGPUReadbackRequest Request()
        {
            return m_Manager.RequestTexture(m_Texture, 0, 0, 2, 0, 2, 0, 1,
                GetTextureGraphicsFormat(kTexFormatRGBA32, false));
        }

        // Members are destroyed in reverse order, so the manager goes before the recording device
        // it was used with.
        ScopedRecordingGfxDevice m_Device;
        AsyncGPUReadbackManaged m_Manager;
        Texture2D* m_Texture = nullptr;
    };
}

TEST_F(AsyncGPUReadbackCompletionTest, DelegateRunsOnceInTheFrameTheRequestFinished)
{
    const AsyncGPUReadbackRequest request = Request();
    ASSERT_TRUE(request.IsValid());
    m_Manager.SetCallback(request.record, NewReadbackScript<ReadbackScripts::Receiver>());
    EXPECT_EQ(1, m_Manager.GetActiveCount());

    // An update before the device has completed anything must leave the delegate uncalled.
    m_Manager.Update();
    EXPECT_TRUE(ReadbackScripts::SeenCalls().empty());
    // The first argument becomes the request's status and the second the byte its data is filled
    // with: 0 reads back as kAsyncReadbackDone, and 0x5A is what the receiver sees.
    m_Device->CompleteAsyncReadbacks(0, 0x5A);
    m_Manager.Update();
    ASSERT_EQ(1u, ReadbackScripts::SeenCalls().size());
    EXPECT_EQ(request.record, ReadbackScripts::SeenCalls()[0].record);
    EXPECT_EQ(request.version, ReadbackScripts::SeenCalls()[0].version);
    EXPECT_EQ(0x5A, ReadbackScripts::SeenCalls()[0].firstByte);
    // Readable until the next frame step, which recycles it.
    ASSERT_NE(nullptr, request.Get());
    EXPECT_EQ(kAsyncReadbackDone, request.Get()->GetStatus());
    // The finished request has moved from the active to the completed count, where it waits to be
    // recycled.
    EXPECT_EQ(1, m_Manager.GetCompletedCount());
    m_Manager.Update();
    EXPECT_FALSE(request.IsValid());
    EXPECT_EQ(0, m_Manager.GetCompletedCount());
    // The second update recycles the record without calling the delegate again.
    EXPECT_EQ(1u, ReadbackScripts::SeenCalls().size());

    // The recycled record serves the next request under a new version.
    const AsyncGPUReadbackRequest again = Request();
    // The address is the same as before, so only the version can tell the old handle from the new
    // one.
    EXPECT_EQ(request.record, again.record);
    EXPECT_EQ(request.version + 1, again.version);
}

TEST_F(AsyncGPUReadbackCompletionTest, LateDelegatesRunAtOnceAndFailuresStillComplete)
{
    // This request gets no delegate until after it has finished, while the other has one from the
    // start.
    const AsyncGPUReadbackRequest done = Request();
    const AsyncGPUReadbackRequest failed = Request();
    m_Manager.SetCallback(failed.record, NewReadbackScript<ReadbackScripts::Receiver>());
    // Status 7 stands for a failure and applies to both pending requests.
    m_Device->CompleteAsyncReadbacks(7);
    m_Manager.Update();
    // Both requests finished but only one had a delegate, hence a single call.
    ASSERT_EQ(1u, ReadbackScripts::SeenCalls().size());
    EXPECT_EQ(failed.record, ReadbackScripts::SeenCalls()[0].record);
    // The delegate gets no separate error path; the status read through the request carries the
    // failure.
    EXPECT_EQ(7, failed.Get()->GetStatus());

    // Set after its request finished: called at once.
    m_Manager.SetCallback(done.record, NewReadbackScript<ReadbackScripts::Receiver>());
    ASSERT_EQ(2u, ReadbackScripts::SeenCalls().size());
    EXPECT_EQ(done.record, ReadbackScripts::SeenCalls()[1].record);

    // A refused request makes no record.
    LogCapture log;
    // An 8 by 8 texture has at most four mips (8, 4, 2, 1), with indices 0 to 3, so index 4 is out
    // of range.
    const AsyncGPUReadbackRequest refused = m_Manager.RequestTexture(m_Texture, 4, 0, 1, 0, 1, 0, 1,
        GetTextureGraphicsFormat(kTexFormatRGBA32, false));
    EXPECT_EQ(nullptr, refused.record);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_TRUE(log.Contains("AsyncGPUReadback - Invalid mipIndex: 4"));
    // The two earlier requests have finished and the refused one was never counted.
    EXPECT_EQ(0, m_Manager.GetActiveCount());
}

TEST_F(AsyncGPUReadbackCompletionTest, ThrowingDelegateIsLoggedAndOthersStillRun)
{
    const AsyncGPUReadbackRequest first = Request();
    const AsyncGPUReadbackRequest second = Request();
    // The throwing delegate belongs to the earlier request, so the receiver's call shows that the
    // exception did not end the update.
    m_Manager.SetCallback(first.record, NewReadbackScript<ReadbackScripts::Thrower>());
    m_Manager.SetCallback(second.record, NewReadbackScript<ReadbackScripts::Receiver>());
    m_Device->CompleteAsyncReadbacks();
    LogCapture log;
    m_Manager.Update();
    EXPECT_EQ(1u, ReadbackScripts::SeenCalls().size());
    bool logged = false;
    // Looks for the exception's own text inside each message, so the test does not depend on what
    // the log puts around it.
    for (const std::string& message : log.Messages())
        logged = logged || message.find("readback boom") != std::string::npos;
    EXPECT_TRUE(logged);

    // Releasing everything (as before the domain unloads) drops pending delegates uncalled.
    const AsyncGPUReadbackRequest pending = Request();
    m_Manager.SetCallback(pending.record, NewReadbackScript<ReadbackScripts::Receiver>());
    // Still pending here, as the device has not completed it: the release must invalidate the
    // handle and drop the delegate.
    m_Manager.ReleaseAll();
    EXPECT_FALSE(pending.IsValid());
    EXPECT_EQ(0, m_Manager.GetActiveCount());
    m_Manager.Update();
    // The count is still the one from the second request, so the update after the release called
    // nothing.
    EXPECT_EQ(1u, ReadbackScripts::SeenCalls().size());
}

// Command buffers ask the engine's manager for their readbacks when they run; a refused request,
// and every buffer readback (the manager reads back textures only), calls the delegate at once.
TEST_F(AsyncGPUReadbackCompletionTest, CommandBufferReadbacksRunThroughTheManager)
{
    // Command buffers use the engine-wide manager and not the fixture's m_Manager, so this test
    // creates it and destroys it at the end.
    AsyncGPUReadbackManaged::Create();
    const GraphicsFormat format = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("readbacks");
    // Three readbacks are recorded: one valid, one with a mip out of range and one without a
    // buffer. Recording calls no delegate; that starts with Execute.
    buffer->RequestAsyncReadback(m_Texture, 0, 0, 2, 0, 2, 0, 1, int32_t(format),
        NewReadbackScript<ReadbackScripts::Receiver>());
    buffer->RequestAsyncReadback(m_Texture, 4, 0, 1, 0, 1, 0, 1, int32_t(format),
        NewReadbackScript<ReadbackScripts::Receiver>());
    // The cast selects the compute buffer overload, which a bare nullptr could not do
    // unambiguously.
    buffer->RequestAsyncReadback(static_cast<ComputeBuffer*>(nullptr), 16, 0,
        NewReadbackScript<ReadbackScripts::Receiver>());
    // A copy holds the same delegates.
    RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(kMemRenderer, *buffer);
    ASSERT_EQ(3u, copy->GetReadbackCallbackCount());
    EXPECT_EQ(buffer->GetReadbackCallback(0), copy->GetReadbackCallback(0));
    // Released before the original runs, so the calls below also show that the original's
    // delegates do not depend on the copy.
    copy->Release();

    LogCapture log;
    ShaderPassContext context;
    buffer->Execute(context, nullptr, 0, nullptr, kRenderCommandQueueGraphics, nullptr);
    // Only the two refused readbacks have called back, before any device completion, and a null
    // record is how their delegates can tell. The valid one, though recorded first, is still
    // waiting.
    ASSERT_EQ(2u, ReadbackScripts::SeenCalls().size());
    EXPECT_EQ(nullptr, ReadbackScripts::SeenCalls()[0].record);
    EXPECT_EQ(nullptr, ReadbackScripts::SeenCalls()[1].record);
    EXPECT_TRUE(log.Contains("AsyncGPUReadback - Invalid mipIndex: 4"));
    EXPECT_TRUE(log.Contains("AsyncGPUReadback - ComputeBuffer is NULL"));

    m_Device->CompleteAsyncReadbacks(0, 0x33);
    // The valid readback follows the usual path: completed by the device, then delivered by the
    // manager's update as the third call.
    GetAsyncGPUReadbackManaged()->Update();
    ASSERT_EQ(3u, ReadbackScripts::SeenCalls().size());
    EXPECT_NE(nullptr, ReadbackScripts::SeenCalls()[2].record);
    EXPECT_EQ(0x33, ReadbackScripts::SeenCalls()[2].firstByte);
    buffer->Release();
    AsyncGPUReadbackManaged::Destroy();
}
