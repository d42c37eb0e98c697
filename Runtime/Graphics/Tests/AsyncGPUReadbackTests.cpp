// Asynchronous GPU readback on the recording device: the refusals and their messages, the request's
// destination, its states, and the script-side manager's frame step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Objects made by Object::Produce are destroyed through Object::DestroyObject, so a plain
    // delete must not be the smart pointer's deleter.
    struct ReadbackObjectDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    template<class T>
    using ReadbackObjectPtr = std::unique_ptr<T, ReadbackObjectDeleter>;

    // The returned pointer owns the object. Locals in a test body are destroyed before TearDown
    // runs and before the fixture's device goes away.
    template<class T>
    ReadbackObjectPtr<T> ProduceReadbackObject()
    {
        return ReadbackObjectPtr<T>(
            static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    GraphicsFormat ReadbackFormatOf(TextureFormat format)
    {
        return GetTextureGraphicsFormat(format, false);
    }

    // Looks the format up by its property, so the tests don't depend on a particular format
    // number. The search starts at 1 because 0 is the result for no depth format found.
    GraphicsFormat FirstReadbackDepthFormat()
    {
        for (GraphicsFormat f = 1; f < kGraphicsFormatCount; ++f)
        {
            if (IsDepthFormat(f))
                return f;
        }
        return 0;
    }

    // Runs each test on a recording device with fixed capabilities. The device member is
    // constructed before SetUp, so the capabilities are saved with that device already in place,
    // and TearDown puts them back before it is destroyed.
    class AsyncGPUReadbackTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Must come before the assignments below, or TearDown would restore the altered
            // values.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxTextureSize = 16384;
            GetGraphicsCaps().has3DTextures = true;
            GetGraphicsCaps().maxTextureArraySlices = 2048;
            GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
        }
        void TearDown() override { GetGraphicsCaps() = m_SavedCaps; }

        ReadbackObjectPtr<Texture2D> MakeTexture(int width, int height, TextureFormat format)
        {
            ReadbackObjectPtr<Texture2D> t = ProduceReadbackObject<Texture2D>();
            // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a
            // function that returns a value.
            EXPECT_TRUE(t->InitTexture(width, height, format, Texture2D::kMipmapMask));
            return t;
        }

        ScopedRecordingGfxDevice m_Device;
        GraphicsCaps m_SavedCaps;
    };
}

// Runs a table of requests through ValidateTextureReadback, which returns the byte size of an
// accepted request and 0 for a refused one.
TEST_F(AsyncGPUReadbackTest, TextureRequestsAreCheckedInOrderWithTheirMessages)
{
    ReadbackObjectPtr<Texture2D> wide = MakeTexture(256, 128, kTexFormatRGBA32);
    ReadbackObjectPtr<Texture2D> compressed = MakeTexture(64, 64, TextureFormat(10));
    ReadbackObjectPtr<Texture3D> volume = ProduceReadbackObject<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(16, 16, 8, ReadbackFormatOf(kTexFormatRGBA32), 1, 4));
    ReadbackObjectPtr<Texture2DArray> array = ProduceReadbackObject<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(16, 16, 8, ReadbackFormatOf(kTexFormatRGBA32), 1, 4));
    const GraphicsFormat rgba = ReadbackFormatOf(kTexFormatRGBA32);
    const GraphicsFormat r8 = ReadbackFormatOf(kTexFormatR8);
    const GraphicsFormat depth = FirstReadbackDepthFormat();
    // Without a depth format, the rows that use it would not test the refusal they name.
    ASSERT_NE(0u, depth);

    // Each offset stands next to its extent, in the order in which ValidateTextureReadback takes
    // them.
    struct Case
    {
        const Texture* texture;
        int mip, x, width, y, height, z, depth;
        GraphicsFormat format;
        uint64_t size;        // 0: refused
        std::string message;  // the refusal's message, after "AsyncGPUReadback - "
    };
    const std::string dxt = std::string(GetFormatString(ReadbackFormatOf(TextureFormat(10))).c_str()) + " (" +
        std::to_string(ReadbackFormatOf(TextureFormat(10))) + ")";
    const std::string depthName = std::string(GetFormatString(depth).c_str()) + " (" + std::to_string(depth) + ")";
    // Mip 2 of the 256x128 texture is 64x32, so a width of 64 passes and 65 fails. Mip 8 is 1x1
    // and the last one, so 9 is invalid. The size follows the destination format: 4x6 pixels as R8
    // need 24 bytes although the source is RGBA32. An x of -1 is printed as unsigned, 4294967295.
    // At mip 1 the volume has 4 slices left, while the array keeps 8, so starting at slice 2 a
    // depth of 6 fits and 7 does not.
    const Case cases[] = {
        {nullptr, 0, 0, 1, 0, 1, 0, 1, rgba, 0, "Texture is NULL"},
        // A compressed source is refused before the destination or the format set is looked at.
        {compressed.get(), 0, 0, 4, 0, 4, 0, 1, depth, 0,
            "The source format " + dxt + " is a compressed format which is not supported by async read back"},
        {wide.get(), 0, 0, 4, 0, 4, 0, 1, ReadbackFormatOf(TextureFormat(10)), 0,
            "The destination format " + dxt + " is a compressed format which is not supported by async read back"},
        {wide.get(), 0, 0, 4, 0, 4, 0, 1, depth, 0,
            depthName + " graphics format is not supported as destination for async read back"},
        {wide.get(), 9, 0, 1, 0, 1, 0, 1, rgba, 0, "Invalid mipIndex: 9"},
        {wide.get(), 0, 0, 0, 0, 1, 0, 1, rgba, 0, "width, height and depth cannot be 0"},
        {wide.get(), 2, 0, 64, 0, 32, 0, 1, rgba, 64 * 32 * 4, ""},
        {wide.get(), 2, 0, 65, 0, 32, 0, 1, rgba, 0,
            "Out of bounds arguments - src offset:(0,0,0) dst dim:(65,32,1) src dim:(64,32,1)"},
        {wide.get(), 8, 0, 1, 0, 1, 0, 1, rgba, 4, ""},
        {wide.get(), 0, 3, 4, 5, 6, 0, 1, r8, 4 * 6, ""},
        {wide.get(), 0, -1, 4, 0, 1, 0, 1, rgba, 0,
            "Out of bounds arguments - src offset:(4294967295,0,0) dst dim:(4,1,1) src dim:(256,128,1)"},
        // The depth range shrinks with the mip for a volume, not for an array.
        {volume.get(), 1, 0, 8, 0, 8, 0, 4, rgba, 8 * 8 * 4 * 4, ""},
        {volume.get(), 1, 0, 8, 0, 8, 0, 5, rgba, 0,
            "Out of bounds arguments - src offset:(0,0,0) dst dim:(8,8,5) src dim:(8,8,4)"},
        {array.get(), 1, 0, 8, 0, 8, 2, 6, rgba, 8 * 8 * 4 * 6, ""},
        {array.get(), 1, 0, 8, 0, 8, 2, 7, rgba, 0,
            "Out of bounds arguments - src offset:(0,0,2) dst dim:(8,8,7) src dim:(8,8,8)"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the message count belongs to that case alone.
        LogCapture log;
        EXPECT_EQ(c.size,
            ValidateTextureReadback(c.texture, c.mip, c.x, c.width, c.y, c.height, c.z, c.depth, c.format))
            << c.message;
        const std::vector<std::string> messages = log.Messages();
        if (c.size == 0)
        {
            // Exactly one message: the first check that fails ends the validation.
            ASSERT_EQ(1u, messages.size()) << c.message;
            EXPECT_EQ("AsyncGPUReadback - " + c.message, messages[0]);
        }
        else
        {
            // The streamed part is evaluated only when the expectation fails, so messages[0] is
            // not touched while the list is empty.
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
    }
}

TEST_F(AsyncGPUReadbackTest, RequestGoesToTheDeviceAndCompletesIntoItsOwnBuffer)
{
    ReadbackObjectPtr<Texture2D> texture = MakeTexture(32, 16, kTexFormatRGBA32);
    AsyncReadbackRequest request;
    // 128 bytes, exactly the 8x4 RGBA32 region requested below.
    request.Init(8 * 4 * 4, true);
    EXPECT_EQ(&request, AsyncReadbackRequest::GetFirst());
    // Mip 1 is 16x8, and the region ends at x = 10 and y = 7, inside it.
    EXPECT_EQ(kAsyncReadbackPending,
        request.RequestTexture(texture.get(), 1, 2, 8, 3, 4, 0, 1, ReadbackFormatOf(kTexFormatRGBA32)));
    // The recorded call lists the offsets 2, 3, 0 first and the extents 8, 4, 1 after them,
    // whereas RequestTexture takes them in pairs.
    const std::string submitted = "SubmitAsyncReadback(" + std::to_string(texture->GetTextureID()) +
        ",1,2,3,0,8,4,1,1," + std::to_string(ReadbackFormatOf(kTexFormatRGBA32)) + ")";
    EXPECT_TRUE(m_Device->Contains(submitted)) << submitted;
    EXPECT_EQ(8u * 4 * 4, request.GetLayerDataSize());

    // Polling without waiting leaves it pending until the device has finished it.
    EXPECT_EQ(kAsyncReadbackPending, request.Update(false));
    // Finishes the pending readback with status 0 and fills its data with 0x3C; the request learns
    // of it only at its next Update.
    m_Device->CompleteAsyncReadbacks(0, 0x3C);
    EXPECT_EQ(kAsyncReadbackDone, request.Update(false));
    EXPECT_EQ(kAsyncReadbackDone, request.GetStatus());
    for (uint64_t i = 0; i < request.GetCapacity(); ++i)
        ASSERT_EQ(0x3C, request.GetData()[i]) << i;

    // A failed device request reports its own status.
    EXPECT_EQ(kAsyncReadbackPending, request.RequestTextureMip(texture.get(), 3));
    m_Device->CompleteAsyncReadbacks(5);
    EXPECT_EQ(5, request.Update(false));

    // Reset takes the request off the global list and leaves it invalid, so even a waiting Update
    // returns at once with that status.
    request.Reset();
    EXPECT_EQ(nullptr, AsyncReadbackRequest::GetFirst());
    EXPECT_EQ(kAsyncReadbackInvalid, request.GetStatus());
    EXPECT_EQ(kAsyncReadbackInvalid, request.Update(true));
}

// Covers both sides of the 64-byte limit for the inline buffer, the refusal of requests that are
// too large or already reset, and the order of the device calls in Reset.
TEST_F(AsyncGPUReadbackTest, DestinationIsInlineUpToSixtyFourBytesAndItsSizeIsChecked)
{
    ReadbackObjectPtr<Texture2D> texture = MakeTexture(32, 32, kTexFormatRGBA32);
    AsyncReadbackRequest small, large;
    small.Init(64, true);
    large.Init(65, false);
    EXPECT_TRUE(small.UsesInlineBuffer());
    EXPECT_FALSE(large.UsesInlineBuffer());
    // Init puts a request at the head of the list, so the one initialised last comes first.
    EXPECT_EQ(&large, AsyncReadbackRequest::GetFirst());
    EXPECT_EQ(&small, large.GetNext());

    // 4x4 RGBA32 is 64 bytes: it fits; 5x4 does not.
    EXPECT_EQ(kAsyncReadbackPending,
        small.RequestTexture(texture.get(), 0, 0, 4, 0, 4, 0, 1, ReadbackFormatOf(kTexFormatRGBA32)));
    LogCapture log;
    // 5 * 4 * 4 = 80 bytes against a capacity of 64; the message gives the needed size first.
    EXPECT_EQ(kAsyncReadbackInvalid,
        small.RequestTexture(texture.get(), 0, 0, 5, 0, 4, 0, 1, ReadbackFormatOf(kTexFormatRGBA32)));
    EXPECT_TRUE(log.Contains("AsyncGPUReadback - Not enough space in the destination buffer: 80/64"));
    // Without a device record (reset), a request is refused as disposed.
    large.Reset();
    // A single pixel needs 4 bytes and is a valid region, so the reset is the only reason for the
    // refusal.
    EXPECT_EQ(kAsyncReadbackInvalid,
        large.RequestTexture(texture.get(), 0, 0, 1, 0, 1, 0, 1, ReadbackFormatOf(kTexFormatRGBA32)));
    EXPECT_TRUE(log.Contains("AsyncGPUReadback - Buffer has been disposed"));

    // Resetting a pending request waits for the device first.
    m_Device->ClearCalls();
    small.Reset();
    const std::vector<std::string> calls = m_Device->Calls();
    ASSERT_EQ(2u, calls.size());
    // The argument 1 asks the device to wait. The wait has to precede the deletion, since the
    // readback may still be writing into the request's buffer.
    EXPECT_EQ("UpdateAsyncReadback(1)", calls[0]);
    EXPECT_EQ("DeleteAsyncReadbackData", calls[1]);
    EXPECT_EQ(0u, m_Device->PendingAsyncReadbackCount());
}
