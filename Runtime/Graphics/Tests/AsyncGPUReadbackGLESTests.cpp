// Asynchronous GPU readback on the OpenGL ES device (Mesa): the bytes of a render and of uploaded
// texels arrive after a poll, converted into the requested format, and a texture that is gone
// fails cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Testing/LogCapture.h"

namespace
{
    template<class T>
    T* ProduceReadbackTexture()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Polls as the frame step does, a bounded number of times.
    int32_t PollReadbackUntilDone(AsyncReadbackRequest& request)
    {
        int32_t status = request.Update(false);
        for (int i = 0; i < 1000 && status == kAsyncReadbackPending; ++i)
            status = request.Update(false);
        return status == kAsyncReadbackPending ? request.Update(true) : status;
    }
}

TEST_F(GfxDeviceGLESTest, ReadbackOfARenderTextureGivesTheRenderedBytes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    RenderTexture* rt = ProduceReadbackTexture<RenderTexture>();
    rt->AwakeFromLoad(4);
    rt->SetWidth(16);
    rt->SetHeight(8);
    rt->SetDepthFormat(0);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    ValuesBlockGLES tint;
    UseProgram(m_ColorProgram, tint.Vector(0, 1, 1, 1, 1).Finish());
    // Red over the left half.
    DrawColoredTriangles({-1, -1, 1, 0, 0, 1, 0, -1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, -1, -1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1,
        -1, 1, 1, 0, 0, 1});
    const std::vector<uint8_t> expected = ReadPixels(16, 8);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));

    AsyncReadbackRequest whole;
    whole.Init(16 * 8 * 4, true);
    // OpenGL ES 3 reads into a pack buffer behind a fence: pending until a poll sees the fence pass.
    EXPECT_EQ(kAsyncReadbackPending, whole.RequestTextureMip(rt, 0));
    ASSERT_EQ(kAsyncReadbackDone, PollReadbackUntilDone(whole));
    EXPECT_EQ(0, std::memcmp(expected.data(), whole.GetData(), expected.size()));
    EXPECT_EQ(255, whole.GetData()[(3 * 16 + 2) * 4 + 0]);
    EXPECT_EQ(255, whole.GetData()[(3 * 16 + 12) * 4 + 2]);

    // A region converted into one red byte a pixel: the two halves either side of x = 8.
    AsyncReadbackRequest region;
    region.Init(4 * 2, true);
    region.RequestTexture(rt, 0, 6, 4, 2, 2, 0, 1, GetTextureGraphicsFormat(kTexFormatR8, false));
    ASSERT_EQ(kAsyncReadbackDone, PollReadbackUntilDone(region));
    const uint8_t reds[8] = {255, 255, 0, 0, 255, 255, 0, 0};
    EXPECT_EQ(0, std::memcmp(reds, region.GetData(), 8));
    whole.Reset();
    region.Reset();
    Object::DestroyObject(rt);
}

TEST_F(GfxDeviceGLESTest, ReadbackOfTexelsSurvivesTheTextureAndFailsWithoutIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Texture2DArray* array = ProduceReadbackTexture<Texture2DArray>();
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    ASSERT_TRUE(array->InitTexture(8, 8, 3, rgba, 0, 1));
    for (int slice = 0; slice < 3; ++slice)
    {
        uint8_t* pixels = array->GetSlice(slice);
        for (int i = 0; i < 8 * 8 * 4; ++i)
            pixels[i] = uint8_t(slice * 70 + i * 7);
    }
    array->Apply(false);

    // Slices 1 and 2, requested and then the texture destroyed before the poll.
    AsyncReadbackRequest request;
    request.Init(2 * 8 * 8 * 4, true);
    request.RequestTexture(array, 0, 0, 8, 0, 8, 1, 2, rgba);
    std::vector<uint8_t> expected(array->GetSlice(1), array->GetSlice(1) + 2 * 8 * 8 * 4);
    Object::DestroyObject(array);
    ASSERT_EQ(kAsyncReadbackDone, PollReadbackUntilDone(request));
    EXPECT_EQ(0, std::memcmp(expected.data(), request.GetData(), expected.size()));

    // A texture whose device texture is gone: refused by the device, never pending.
    Texture2D* texture = ProduceReadbackTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(kAsyncReadbackInvalid, request.RequestTextureMip(texture, 0));
    EXPECT_EQ(kAsyncReadbackInvalid, request.Update(true));
    request.Reset();
    Object::DestroyObject(texture);
}
