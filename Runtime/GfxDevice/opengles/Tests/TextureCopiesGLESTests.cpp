// Texture copies on the device: format groups, missing textures and the depth slices of volumes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Testing/LogCapture.h"

TEST_F(GfxDeviceGLESTest, CopiesCheckTheFormatGroups)
{
    const TextureID source = m_Device->CreateTextureID();
    const TextureID same = m_Device->CreateTextureID();
    const TextureID wide = m_Device->CreateTextureID();
    // 4x4 texels of 4 bytes make 64 bytes, the size later read back from the copy.
    const std::vector<uint8_t> data = PatternBytes(4 * 4 * 4, 11);
    m_Device->UploadTexture2D(source, 2, data.data(), data.size(), 4, 4, 8, 1, 0);
    // A null pointer with size 0 gives the texture storage without pixels, so whatever is read
    // back from it later must have come from the copy.
    m_Device->UploadTexture2D(same, 2, nullptr, 0, 4, 4, 8, 1, 0);
    m_Device->UploadTexture2D(wide, 2, nullptr, 0, 4, 4, 48, 1, 0);  // RGBA16 float: 8-byte blocks

    m_Device->CopyTexture(source, same);
    EXPECT_EQ(ReadTextureLevel(m_Device->GetApi(), same, 0, 4, 4), data);
    m_Device->CopyTextureRegion(source, 0, 0, 0, 0, 2, 2, same, 0, 0, 2, 2);
    const std::vector<uint8_t> region = ReadTextureLevel(m_Device->GetApi(), same, 0, 4, 4);
    // Texel (2,2) of a 4-wide image starts at byte (2 * 4 + 2) * 4 = 40. Only the first row of the
    // region, two texels or 8 bytes, is compared, because its second row starts a full 16-byte
    // image row further on.
    EXPECT_EQ(0, std::memcmp(&region[(2 * 4 + 2) * 4], &data[0], 8));
    {
        LogCapture log;
        m_Device->CopyTexture(source, wide);
        // This has to be an ASSERT: the next check indexes the first message, which must exist.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Messages()[0].find("Graphics.CopyTexture can only copy between same texture format groups"),
            std::string::npos);
        EXPECT_EQ("Runtime/GfxDevice/opengles/GfxDeviceGLES", log.Entries()[0].file);
    }
    {
        LogCapture log;
        // The source ID is fresh and nothing was uploaded to it, so the copy finds no GL texture
        // behind it and logs instead of copying.
        m_Device->CopyTexture(m_Device->CreateTextureID(), same);
        EXPECT_TRUE(log.Contains(
            "Graphics.CopyTexture could not find source GL texture object. Maybe it is a "
            "RenderTexture that is not created yet?"));
    }
    for (TextureID id : {source, same, wide})
    {
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }
}

// A region of a volume is taken from the depth slice its element names.
TEST_F(GfxDeviceGLESTest, RegionCopiesFromAVolumeReadTheElementsDepthSlice)
{
    const TextureID volume = m_Device->CreateTextureID();
    const TextureID flat = m_Device->CreateTextureID();
    const std::vector<uint8_t> data = PatternBytes(4 * 4 * 4 * 3, 5);
    m_Device->UploadTexture3D(volume, data.data(), data.size(), 4, 4, 3, 8, 1, 0);
    m_Device->UploadTexture2D(flat, 2, nullptr, 0, 4, 4, 8, 1, 0);

    // Element 2 selects the last of the three slices, and the 4x4 region covers all of it. A copy
    // that ignored the element would deliver slice 0 and fail the comparison.
    m_Device->CopyTextureRegion(volume, 2, 0, 0, 0, 4, 4, flat, 0, 0, 0, 0);
    // One slice is 4 * 4 * 4 = 64 bytes, so slice 2 begins at byte 128 and runs to the end of the
    // 192 bytes.
    const std::vector<uint8_t> slice(data.begin() + 2 * 64, data.end());
    EXPECT_EQ(ReadTextureLevel(m_Device->GetApi(), flat, 0, 4, 4), slice);
    for (TextureID id : {volume, flat})
    {
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }
}
