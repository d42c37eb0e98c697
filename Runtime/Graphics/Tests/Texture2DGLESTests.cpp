#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    std::vector<uint8_t> ReadLevel(ApiGLES& api, TextureID id, int level, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xCD);
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        if (record == nullptr)
            return pixels;
        const FramebufferNameGLES previous = api.GetFramebufferBinding(1);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->texture, level);
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, previous.name == kInvalidNameGLES ? 0 : previous.name);
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
}

// Written by the project's writer, read from the serialized file, uploaded to the OpenGL ES device:
// every mip reads back as written.
TEST_F(GfxDeviceGLESTest, Texture2DFromASerializedFileReadsBackItsTexels)
{
    ObjectModelTests::EnsureObjectModelStarted();
    auto produce = [] {
        return static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    };
    Texture2D* source = produce();
    ASSERT_TRUE(source->InitTexture(16, 8, kTexFormatRGBA32, Texture2D::kMipmapMask));
    SharedTextureData* data = source->AcquireSharedTextureData();
    for (uint64_t i = 0; i < data->m_ImageSize; ++i)
        data->m_Data[i] = uint8_t(i * 13 + 1);
    SerializedFileWriter writer;
    writer.AddObject(*source, 3);
    const std::vector<uint8_t> file = writer.Write();

    SerializedFile* serialized = new SerializedFile();
    ASSERT_EQ(0, serialized->InitializeReadFromMemory("texture.assets", file.data(), file.size(), 0));
    Texture2D* loaded = produce();
    serialized->ReadObject(3, 1, true, nullptr, nullptr, *loaded);
    serialized->Release();
    loaded->AwakeFromLoad(0);

    ASSERT_EQ(5, loaded->GetMipmapCount());
    for (int level = 0; level < 5; ++level)
    {
        const int w = std::max(16 >> level, 1), h = std::max(8 >> level, 1);
        const std::vector<uint8_t> read = ReadLevel(m_Device->GetApi(), loaded->GetTextureID(), level, w, h);
        EXPECT_EQ(0, std::memcmp(read.data(), data->m_Data.data() + data->GetMipOffset(level), read.size()))
            << "level " << level;
    }
    data->Release();
    Object::DestroyObject(loaded);
    Object::DestroyObject(source);
}
