/*
 * Checks what an upload does when the device can't sample the compressed format it is given. The
 * tests clear sample bits in the shared graphics caps to force that state, and a console hook
 * collects the messages the uploads print. Depending on what is left, the upload falls back to a
 * compatible format with a warning, or is refused with an error. Caps, console hook and level
 * decoder are global, so each test puts back what it changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::vector<std::string> s_ConsoleFormatsGLES;

    // Keeps the format string itself and ignores the arguments, so the expectations contain a
    // literal %s and %d. The list is shared between tests and has to be cleared before each use.
    int KeepConsoleFormatGLES(int, const char* format, va_list)
    {
        s_ConsoleFormatsGLES.push_back(format);
        return 0;
    }
}

// A compressed format the device does not sample: storage without pixels takes the compatible format,
// and pixels with no decoder to read them are refused with the upload-format text, the record kept.
TEST_F(GfxDeviceGLESTest, UnsampledCompressedFormatsTakeTheCompatibleStorageOrAreRefusedAloud)
{
    const GraphicsFormat compressed = 97;
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t usage = caps.formatUsage[compressed];
    // Clears only the sample bit of this one format, so other formats remain available as a
    // replacement.
    caps.formatUsage[compressed] &= ~(1u << kUsageSample);
    const GraphicsFormat compatible = caps.FindCompatibleFormat(compressed, kUsageSample);
    ASSERT_NE(kGraphicsFormatNone, compatible);
    ASSERT_FALSE(IsCompressedFormat(compatible));
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&KeepConsoleFormatGLES);
    s_ConsoleFormatsGLES.clear();

    const TextureID id = m_Device->CreateTextureID();
    // Null data asks for storage alone. There is nothing to decode, so this succeeds in the
    // uncompressed replacement format with just the warning.
    m_Device->UploadTexture2D(id, 2, nullptr, 0, 8, 4, compressed, 1, 0);
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(compatible, record->format);
    EXPECT_EQ(8, record->width);
    EXPECT_EQ(4, record->height);
    EXPECT_EQ((std::vector<std::string>{"WARNING: %s format is not supported, decompressing texture\n"}),
        s_ConsoleFormatsGLES);

    const CompressedLevelDecoder decoder = GetCompressedLevelDecoder();
    // With no decoder the compressed blocks can't be turned into texels for the replacement
    // format. The previous decoder goes back right after the upload.
    SetCompressedLevelDecoder(nullptr);
    s_ConsoleFormatsGLES.clear();
    const std::vector<uint8_t> blocks(ComputeTextureSize(4, 4, compressed), 0x5A);
    m_Device->UploadTexture2D(id, 2, blocks.data(), blocks.size(), 4, 4, compressed, 1, 0);
    SetCompressedLevelDecoder(decoder);
    // The size is asserted first because the next line reads the second entry.
    ASSERT_EQ(2u, s_ConsoleFormatsGLES.size());
    EXPECT_EQ("No supported upload format found for format %s (%d)\n", s_ConsoleFormatsGLES[1]);
    // The refused upload was 4 wide, so a width of 8 shows that the record from the first upload
    // wasn't overwritten.
    EXPECT_EQ(8, record->width) << "the record keeps its earlier contents";

    SetConsoleHook(previous);
    caps.formatUsage[compressed] = usage;
    m_Device->DeleteTexture(id);
    m_Device->FreeTextureID(id);
}

// A compressed format with no format at all the device samples in its place is refused with the
// upload-format text alone: the decompression warning belongs to uploads that go ahead.
TEST_F(GfxDeviceGLESTest, CompressedFormatsWithNoUploadFormatAreRefusedWithoutTheDecompressionWarning)
{
    const GraphicsFormat compressed = 97;
    GraphicsCaps& caps = GetGraphicsCaps();
    // Every format loses its sample bit below, so the whole table is copied and not just one
    // entry.
    std::vector<uint32_t> usage(std::begin(caps.formatUsage), std::end(caps.formatUsage));
    for (uint32_t& formatUsage : caps.formatUsage)
        formatUsage &= ~(1u << kUsageSample);
    ASSERT_EQ(kGraphicsFormatNone, caps.FindCompatibleFormat(compressed, kUsageSample));
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&KeepConsoleFormatGLES);
    s_ConsoleFormatsGLES.clear();

    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> blocks(ComputeTextureSize(4, 4, compressed), 0x5A);
    m_Device->UploadTexture2D(id, 2, blocks.data(), blocks.size(), 4, 4, compressed, 1, 0);
    // The same format without pixels is refused as well: there is no format left even for empty
    // storage. Together the two uploads account for the two identical messages expected below.
    m_Device->UploadTexture2D(id, 2, nullptr, 0, 4, 4, compressed, 1, 0);
    SetConsoleHook(previous);
    std::copy(usage.begin(), usage.end(), caps.formatUsage);
    EXPECT_EQ((std::vector<std::string>(2, "No supported upload format found for format %s (%d)\n")),
        s_ConsoleFormatsGLES);
    m_Device->DeleteTexture(id);
    m_Device->FreeTextureID(id);
}
