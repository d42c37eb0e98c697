// Cube textures and compressed formats the device cannot sample, uploaded to the OpenGL ES device
// and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Testing/LogCapture.h"

namespace
{
    // One level of a 2D texture or a cube face (target) read through a framebuffer.
    std::vector<uint8_t> ReadTargetLevelGLES(ApiGLES& api, TextureID id, GLenum target, int level, int width,
        int height)
    {
        // The fill pattern is what a caller gets back when the texture has no record or no GL
        // name, so a missing upload shows up as a mismatch.
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xCD);
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        if (record == nullptr || record->texture == 0)
            return pixels;
        // The framebuffer bound for reading is remembered and bound again at the end, so the
        // device carries on with the binding it had.
        const FramebufferNameGLES previous = api.GetFramebufferBinding(1);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // The target selects the image: GL_TEXTURE_2D or one of the six cube faces.
        api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, record->texture, level);
        // Four bytes per texel make each row a multiple of four, so the default pack alignment
        // adds no padding and the buffer is tight.
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // An invalid name stands for no known binding and becomes 0, the default framebuffer.
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, previous.name == kInvalidNameGLES ? 0 : previous.name);
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    template<class T>
    T* ProduceForGLES()
    {
        // The types must be registered before an object can be produced from one. The caller
        // destroys the object.
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
}

TEST_F(GfxDeviceGLESTest, CubemapFacesUploadAndReadBack)
{
    Cubemap* cube = ProduceForGLES<Cubemap>();
    ASSERT_TRUE(cube->InitCubemap(8, 8, GetTextureGraphicsFormat(kTexFormatRGBA32, false), Texture2D::kMipmapMask));
    for (int face = 0; face < 6; ++face)
    {
        ImageReference level;
        ASSERT_TRUE(cube->GetWritableImageReference(&level, face, 0));
        // The factor 41 gives each face its own start value (0, 41, 82, 123, 164, 205), so swapped
        // faces are noticed.
        for (int i = 0; i < 8 * 8 * 4; ++i)
            level.image[i] = uint8_t(i * 3 + face * 41);
    }
    // Just mip 0 is written by hand. The comparison below reads the CPU copy after this call, so
    // mip 1 is checked against what Apply left there.
    cube->Apply(true, false);
    const SharedTextureData* data = cube->GetSharedTextureData();
    ASSERT_NE(nullptr, data);
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level)
        {
            const int side = 8 >> level;
            // The six face targets are consecutive GL constants in the order of the face index,
            // +X, -X, +Y, -Y, +Z, -Z.
            const std::vector<uint8_t> read = ReadTargetLevelGLES(m_Device->GetApi(), cube->GetTextureID(),
                GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, side, side);
            EXPECT_EQ(0, std::memcmp(read.data(), data->GetImageData(face) + data->GetMipOffset(level), read.size()))
                << "face " << face << " level " << level;
        }
    Object::DestroyObject(cube);
}

// PVRTC is not sampled by this device: the upload says so, decodes every level and the device
// holds the decoded texels.
TEST_F(GfxDeviceGLESTest, UnsupportedCompressedFormatsAreDecodedOnUpload)
{
    // A device that samples the format takes the data as it is, and there would be no decoding to
    // check.
    if (GetGraphicsCaps().IsFormatSupported(GetTextureGraphicsFormat(kTexFormatPVRTC_RGBA4, false), kUsageSample))
        GTEST_SKIP() << "the device samples PVRTC";
    Texture2D* texture = ProduceForGLES<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatPVRTC_RGBA4, Texture2D::kMipmapMask));
    // Takes a reference, released at the end, so the compressed bytes stay available for computing
    // the expected texels after the upload.
    SharedTextureData* data = texture->AcquireSharedTextureData();
    for (uint64_t i = 0; i < data->m_ImageSize; ++i)
        data->m_Data[i] = uint8_t(i * 29 + 7);
    // The capture has to exist before the upload that writes the message.
    LogCapture log;
    texture->UploadTexture();
    EXPECT_NE(std::string::npos, log.ConsoleText().find("format is not supported, decompressing texture"))
        << log.ConsoleText();
    // Sides of 16, 8 and 4 texels.
    for (int level = 0; level < 3; ++level)
    {
        const int side = 16 >> level;
        std::vector<uint8_t> expected(size_t(side) * side * 4);
        // The expected texels come from calling the decoder directly on the same bytes. The test
        // thus shows that every level checked reached the device decoded, not that the decoder
        // itself is right.
        ASSERT_TRUE(DecodeCompressedImage(kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, side, side,
            data->m_Data.data() + data->GetMipOffset(level), side, side, expected.data()));
        const std::vector<uint8_t> read = ReadTargetLevelGLES(m_Device->GetApi(), texture->GetTextureID(),
            GL_TEXTURE_2D, level, side, side);
        EXPECT_EQ(expected, read) << "level " << level;
    }
    data->Release();
    Object::DestroyObject(texture);
}

namespace
{
    // The counterpart of ReadTargetLevelGLES for textures with layers, with the same fill pattern
    // when there is nothing to read.
    std::vector<uint8_t> ReadLayerLevelGLES(ApiGLES& api, TextureID id, int layer, int level, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xCD);
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        if (record == nullptr || record->texture == 0)
            return pixels;
        const FramebufferNameGLES previous = api.GetFramebufferBinding(1);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // The layer is a depth slice for a volume and an array element for a 2D array, so one call
        // serves both.
        api.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record->texture, level, layer);
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, previous.name == kInvalidNameGLES ? 0 : previous.name);
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
}

// Every slice of a volume and of a 2D array reads back as uploaded, mip 0 and mip 1.
TEST_F(GfxDeviceGLESTest, VolumeAndArrayTexturesUploadAndReadBack)
{
    const GraphicsFormat rgba = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    Texture3D* volume = ProduceForGLES<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, rgba, 1, -1));
    // Fills the whole storage, the smaller mips included.
    for (uint64_t i = 0; i < volume->GetData().m_DataSize; ++i)
        volume->GetPixelData()[i] = uint8_t(i * 11 + 3);
    volume->Apply(true);
    for (int level = 0; level < 2; ++level)
    {
        const int side = 4 >> level;
        // Bytes of all mips before this one: 0 for level 0 and 4 * 4 * 4 * 4 = 256 for level 1.
        const uint64_t levelStart = ComputeVolumeMipChainSize(4, 4, 4, rgba, level);
        // The depth of a volume halves with each mip as well: four slices at level 0, two at level
        // 1.
        for (int slice = 0; slice < side; ++slice)
        {
            const std::vector<uint8_t> read = ReadLayerLevelGLES(m_Device->GetApi(), volume->GetTextureID(), slice,
                level, side, side);
            EXPECT_EQ(0,
                std::memcmp(read.data(), volume->GetPixelData() + levelStart + size_t(slice) * read.size(),
                    read.size()))
                << "volume level " << level << " slice " << slice;
        }
    }

    Texture2DArray* array = ProduceForGLES<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 2, 3, rgba, 1, -1));
    // The step of 70 sets the slices apart, with start values 0, 70 and 140.
    for (int slice = 0; slice < 3; ++slice)
        for (uint64_t i = 0; i < array->GetData().m_SliceSize; ++i)
            array->GetSlice(slice)[i] = uint8_t(i * 5 + slice * 70);
    array->Apply(false);
    for (int slice = 0; slice < 3; ++slice)
        for (int level = 0; level < 2; ++level)
        {
            // Level 0 is 4 by 2 and level 1 is 2 by 1. The number of slices stays three at both
            // levels, unlike in the volume.
            const int w = 4 >> level, h = 2 >> level;
            const std::vector<uint8_t> read = ReadLayerLevelGLES(m_Device->GetApi(), array->GetTextureID(), slice,
                level, w, h);
            // Each slice holds its own mip chain, so mip 1 starts 4 * 2 * 4 = 32 bytes into the
            // slice. In the volume, a whole level with all its slices comes before the next.
            const uint64_t offset = level == 0 ? 0 : 4 * 2 * 4;
            EXPECT_EQ(0, std::memcmp(read.data(), array->GetSlice(slice) + offset, read.size()))
                << "array slice " << slice << " level " << level;
        }
    Object::DestroyObject(volume);
    Object::DestroyObject(array);
}
