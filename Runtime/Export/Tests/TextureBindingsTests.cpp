// Textures as scripts use them: the managed Texture2D over the texture internal calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace BindingsTests;

namespace
{
    // A device that samples the 8-bit and float formats the scripts use.
    class TextureBindingsTest : public BindingsTest
    {
    protected:
        // The capabilities are global, so the copy has to be taken before the first edit. The
        // sizes and formats set here are the limits that the tests work against.
        void SetUp() override
        {
            BindingsTest::SetUp();
            m_SavedCaps = GetGraphicsCaps();
            // One less than the 16385 with which a test provokes the refusal of an oversized
            // texture.
            GetGraphicsCaps().maxTextureSize = 16384;
            GetGraphicsCaps().maxTextureArraySlices = 256;
            GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
            GetGraphicsCaps().has3DTextures = true;
            // Two formats, each linear and sRGB, give four entries the sample usage. The bit is
            // only added, and other formats keep what they had: the tests for RGB565, RGFloat and
            // DXT5 count on those not being supported.
            for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGBAFloat})
                for (bool sRGB : {false, true})
                    GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(format, sRGB)] |= 1u << kUsageSample;
        }
        // Restoring the whole struct also undoes what single tests add, such as the read-pixels
        // usage and the default format.
        void TearDown() override
        {
            GetGraphicsCaps() = m_SavedCaps;
            BindingsTest::TearDown();
        }
        GraphicsCaps m_SavedCaps;
    };

    // Counts the recorded calls that begin with the upload's name; rfind with position 0 is a
    // prefix test. The calls are held in one local vector, so both iterators belong to the same
    // container.
    size_t UploadCount(const RecordingGfxDevice& device)
    {
        const std::vector<std::string> calls = device.Calls();
        return size_t(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("UploadTexture2D(", 0) == 0;
        }));
    }

    // Gives null when the constructor was refused and left the wrapper without a native object.
    // The downcast is unchecked, so the wrapper must really be a Texture2D. Tests use the result
    // to destroy the texture themselves, as this fixture keeps no list.
    Texture2D* NativeOf(LudexEngine::Texture2D* texture)
    {
        return static_cast<Texture2D*>(static_cast<Object*>(texture->m_CachedPtr.value));
    }
}

TEST_F(TextureBindingsTest, ScriptCreatesSetsAppliesAndReadsBackPixels)
{
    // Installed before the texture is created and in place until the test ends, so every upload of
    // this texture is recorded.
    ScopedRecordingGfxDevice device;
    using LudexEngine::Color;
    auto* texture = ostrel::New<LudexEngine::Texture2D>(4, 2, LudexEngine::TextureFormat::RGBA32, false);
    ASSERT_NE(nullptr, NativeOf(texture));
    EXPECT_EQ(4, texture->get_width());
    EXPECT_EQ(2, texture->get_height());
    EXPECT_EQ(LudexEngine::TextureFormat::RGBA32, texture->get_format());
    EXPECT_TRUE(texture->get_isReadable());
    // One texel of a 4 wide texture is 1 / 4 of its width.
    EXPECT_FLOAT_EQ(0.25f, texture->get_texelSize().x);
    texture->set_wrapMode(LudexEngine::TextureWrapMode::Clamp);
    EXPECT_EQ(LudexEngine::TextureWrapMode::Clamp, texture->get_wrapMode());

    // A whole-texture write, then one pixel; x 4 clamps to the last column.
    auto* colors = ostrel::Array<Color>::New(8);
    // Red rises by 1/8 per element and the rows follow each other: element y * 4 + x, so row 0
    // holds 0 to 3 and row 1 holds 4 to 7.
    for (int i = 0; i < 8; ++i)
        (*colors)[i] = Color{float(i) / 8.0f, 0.0f, 1.0f, 1.0f};
    texture->SetPixels(colors);
    // Lands on (3, 1), which is element 7, and replaces its blue of 1 with 0. That makes the write
    // distinguishable from the array written before.
    texture->SetPixel(4, 1, Color{1.0f, 1.0f, 0.0f, 1.0f});
    // Taken after creation and both writes, so the difference of one is the upload made by Apply,
    // however many came earlier.
    const size_t uploadsBefore = UploadCount(device.Device());
    texture->Apply();
    EXPECT_EQ(uploadsBefore + 1, UploadCount(device.Device()));

    // u 0.25 times the width of 4 is column 1. Its red, 1/8, would be 31.875 in 8 bits and cannot
    // be stored exactly, hence the tolerance of one 8-bit step.
    const Color read = texture->GetPixelBilinear(0.25f, 0.0f);  // texel (1, 0) exactly
    EXPECT_NEAR(1.0f / 8.0f, read.r, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(1.0f, read.b);
    // Eight texels of 4 bytes make 32. A channel is found at element * 4 + channel, so element 7
    // starts at byte 28.
    ostrel::Array<uint8_t>* raw = texture->GetRawTextureData();
    ASSERT_EQ(32, raw->Length());
    EXPECT_EQ(255, (*raw)[7 * 4 + 0]);  // (3, 1) was set through the clamped x
    EXPECT_EQ(255, (*raw)[7 * 4 + 1]);
    EXPECT_EQ(0, (*raw)[7 * 4 + 2]);
    // Element 6 has red 6/8, and 0.75 * 255 = 191.25 is stored as 191. It also shows that the
    // single-pixel write left its neighbour alone.
    EXPECT_EQ(191, (*raw)[6 * 4 + 0]);  // 0.75

    // Made unreadable by Apply: pixel members raise before reaching the engine, the pixels are gone.
    texture->Apply(false, true);
    EXPECT_EQ(nullptr, NativeOf(texture)->GetSharedTextureData());
    // The quotes in the message are empty because the texture was given no name.
    const std::string refused = Describe(Raised([&] { texture->SetPixel(0, 0, Color{}); }));
    EXPECT_NE(std::string::npos, refused.find("LudexException: Texture '' is not readable")) << refused;
    Object::DestroyObject(NativeOf(texture));
}

TEST_F(TextureBindingsTest, RawTextureDataWithoutPixels)
{
    const std::string unreadable = "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player";
    // The cases separate two questions: whether a CPU copy exists decides the length, and whether
    // the texture is readable decides the message.
    struct Case
    {
        const char* name;
        bool cpuCopy;  // a CPU copy whose pixel bytes were never allocated
        bool readable;
        // 64 is one 4x4 image of 4 bytes per texel.
        int length;
        bool logs;
    } cases[] = {
        {"unreadable copy without bytes", true, false, 64, true},
        {"unreadable without copy", false, false, 0, true},
        {"readable without copy", false, true, 0, false},
    };
    for (const Case& c : cases)
    {
        // The checks below run once per case; the trace puts the case name into any failure.
        SCOPED_TRACE(c.name);
        auto* texture = ostrel::New<LudexEngine::Texture2D>(4, 4, LudexEngine::TextureFormat::RGBA32, false);
        Texture2D* native = NativeOf(texture);
        ASSERT_NE(nullptr, native);
        SharedTextureData* empty = nullptr;
        if (c.cpuCopy)
            empty = new SharedTextureData(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 1, 0);
        // Replaces the pixels that the constructor made, with null in the cases without a copy.
        ASSERT_TRUE(native->SetSharedTextureData(empty));
        // Drops the reference this test got from new. The texture keeps its own, through which the
        // copy is still read below.
        if (empty != nullptr)
            empty->Release();
        native->SetIsReadable(c.readable);
        // Created only now, so that messages from building the texture are not mistaken for those
        // of GetRawTextureData.
        LogCapture log;
        ostrel::Array<uint8_t>* raw = texture->GetRawTextureData();
        ASSERT_EQ(c.length, raw->Length());
        // A copy without bytes still gives an array of full length, filled with zeros.
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ(0, (*raw)[i]) << i;
        // The two cases without a CPU copy both return an empty array, but only the unreadable one
        // logs.
        EXPECT_EQ(c.logs, log.Contains(unreadable));
        Object::DestroyObject(native);
    }
}

// The raw data is one image with its mips, also when the CPU copy holds more images.
TEST_F(TextureBindingsTest, RawTextureDataIsTheFirstImage)
{
    auto* texture = ostrel::New<LudexEngine::Texture2D>(4, 4, LudexEngine::TextureFormat::RGBA32, false);
    Texture2D* native = NativeOf(texture);
    ASSERT_NE(nullptr, native);
    // Takes away the pixels from construction before the two-image copy is put in.
    ASSERT_TRUE(native->SetSharedTextureData(nullptr));
    // Two images of 64 bytes each. The size check that follows guards the fills, which write up to
    // byte 128.
    SharedTextureData* images = new SharedTextureData(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 2, 1, 0x100);
    ASSERT_LE(128u, images->m_Data.size());
    // Each image gets its own value, so a single byte taken from the second one would show up as a
    // 2.
    std::fill(images->m_Data.begin(), images->m_Data.begin() + 64, uint8_t(1));
    std::fill(images->m_Data.begin() + 64, images->m_Data.begin() + 128, uint8_t(2));
    ASSERT_TRUE(native->SetSharedTextureData(images));
    images->Release();
    ostrel::Array<uint8_t>* raw = texture->GetRawTextureData();
    // 64 and not 128: the second image is left out of the length as well as of the content.
    ASSERT_EQ(64, raw->Length());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(1, (*raw)[i]) << i;
    Object::DestroyObject(native);
}

TEST_F(TextureBindingsTest, CreationChecksAndFormats)
{
    // One capture spans the whole test and its messages add up, so each check asks for a text that
    // only its own step should produce.
    LogCapture log;
    // Too large: the engine refuses and the constructor raises.
    const std::string raised = Describe(Raised([] { ostrel::New<LudexEngine::Texture2D>(16385, 1); }));
    EXPECT_EQ("LudexException: Failed to create texture because of invalid parameters.", raised);
    EXPECT_TRUE(log.Contains("Texture has out of range width / height"));

    // The two-argument form has a full mip chain; mip chain false has one mip.
    auto* mipped = ostrel::New<LudexEngine::Texture2D>(16, 8);
    ASSERT_NE(nullptr, NativeOf(mipped));
    // 16x8 halves to 8x4, 4x2, 2x1 and 1x1, which makes 5 levels.
    EXPECT_EQ(5, NativeOf(mipped)->GetMipmapCount());
    auto* single = ostrel::New<LudexEngine::Texture2D>(16, 8, LudexEngine::TextureFormat::RGBA32, false);
    ASSERT_NE(nullptr, NativeOf(single));
    EXPECT_EQ(1, NativeOf(single)->GetMipmapCount());

    // Resizing keeps the format unless asked; a compressed target is refused.
    EXPECT_TRUE(single->Resize(3, 5));
    EXPECT_EQ(3, single->get_width());
    // A refused resize returns false and logs, but does not raise. The same size with an
    // uncompressed format succeeds right after it.
    EXPECT_FALSE(single->Resize(8, 8, LudexEngine::TextureFormat::DXT5, false));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
    EXPECT_TRUE(single->Resize(8, 8, LudexEngine::TextureFormat::RGBAFloat, false));
    EXPECT_EQ(LudexEngine::TextureFormat::RGBAFloat, single->get_format());
    // The two-argument form keeps the mip-chain creation flag, not a mip count the texture has otherwise.
    EXPECT_TRUE(mipped->Resize(8, 8));
    // A full chain for the new 8x8 size: 8, 4, 2 and 1.
    EXPECT_EQ(4, NativeOf(mipped)->GetMipmapCount());
    // Goes past the script to give the native texture three mips, 4, 2 and 1, although the wrapper
    // was created without a chain. If Resize went by the current count, the 8x8 result would have
    // a chain; it has one mip, as the creation flag says.
    ASSERT_TRUE(NativeOf(single)->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 3));
    ASSERT_EQ(3, NativeOf(single)->GetMipmapCount());
    EXPECT_TRUE(single->Resize(8, 8));
    EXPECT_EQ(1, NativeOf(single)->GetMipmapCount());
    Object::DestroyObject(NativeOf(mipped));
    Object::DestroyObject(NativeOf(single));
}

TEST_F(TextureBindingsTest, CubeVolumeAndArrayTexturesFromScripts)
{
    // Returns the common base, because the four wrappers below stand for four different native
    // classes.
    auto native = [](LudexEngine::Texture* texture) {
        return static_cast<Texture*>(static_cast<Object*>(texture->m_CachedPtr.value));
    };
    auto* cube = ostrel::New<LudexEngine::Cubemap>(8, LudexEngine::TextureFormat::RGBA32, true);
    ASSERT_NE(nullptr, native(cube));
    EXPECT_EQ(kTexDimCUBE, native(cube)->GetDimension());
    // A full chain for faces of 8: 8, 4, 2 and 1.
    EXPECT_EQ(4, native(cube)->GetMipmapCount());
    EXPECT_EQ(8, cube->get_width());
    EXPECT_TRUE(cube->get_isReadable());

    auto* volume = ostrel::New<LudexEngine::Texture3D>(4, 4, 2, LudexEngine::TextureFormat::RGBA32, false);
    ASSERT_NE(nullptr, native(volume));
    // The layers of a volume are its depth slices, so the third constructor argument comes back
    // here.
    EXPECT_EQ(2, native(volume)->GetLayerCount());
    auto* array = ostrel::New<LudexEngine::Texture2DArray>(4, 2, 3, LudexEngine::TextureFormat::RGBA32, false);
    ASSERT_NE(nullptr, native(array));
    EXPECT_EQ(3, native(array)->GetLayerCount());
    auto* cubes = ostrel::New<LudexEngine::CubemapArray>(4, 2, LudexEngine::TextureFormat::RGBA32, false);
    ASSERT_NE(nullptr, native(cubes));
    // Each cube counts with its six faces: 2 * 6 = 12.
    EXPECT_EQ(12, native(cubes)->GetLayerCount());
    EXPECT_TRUE(cubes->get_isReadable());

    // A compressed volume passes the script's format check (decompressed on devices without it) but the
    // engine refuses it.
    LogCapture log;
    // The refusal reaches the script as an exception with a general text. The actual reason is
    // only in the log, which is why both are checked.
    const std::string raised = Describe(
        Raised([] { ostrel::New<LudexEngine::Texture3D>(4, 4, 4, LudexEngine::TextureFormat::ETC2_RGB, false); }));
    EXPECT_EQ("LudexException: Failed to create texture because of invalid parameters.", raised);
    bool refused = false;
    for (const std::string& message : log.Messages())
        refused = refused || message.find("Texture3D does not support compressed formats") != std::string::npos;
    EXPECT_TRUE(refused);
    // The casts give the list one element type; a braced list of four different pointer types
    // could not be deduced.
    for (LudexEngine::Texture* texture :
        {static_cast<LudexEngine::Texture*>(cube), static_cast<LudexEngine::Texture*>(volume),
            static_cast<LudexEngine::Texture*>(array), static_cast<LudexEngine::Texture*>(cubes)})
        Object::DestroyObject(native(texture));
}

TEST_F(TextureBindingsTest, ReadPixelsReadsTheClippedRectangleOfTheActiveTarget)
{
    ScopedRecordingGfxDevice device;
    // SetUp grants only sampling, and reading back is a separate usage. TearDown takes it away
    // again with the saved capabilities.
    GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, false)] |= 1u << kUsageReadPixels;
    auto* texture = ostrel::New<LudexEngine::Texture2D>(4, 2, LudexEngine::TextureFormat::RGBA32, false);
    ASSERT_NE(nullptr, NativeOf(texture));
    // Forgets what creating the texture recorded, so the upload count of zero below speaks of
    // ReadPixels alone.
    device.Device().ClearCalls();
    // x -2 shortens the width to 8, which is cut to the 3 columns right of destination x 1.
    LudexEngine::Rect source;
    // Position (-2, 1) and size 10x3. Horizontally, 10 - 2 = 8 is cut to 4 - 1 = 3 columns;
    // vertically, 3 rows are cut to the 2 that the texture has.
    source._ctor(-2.0f, 1.0f, 10.0f, 3.0f);
    texture->ReadPixels(source, 1, 0);
    // The recorded call reads from (0, 1), a size of 3x2, to destination (1, 0). Clipping the
    // negative source x moves the source to 0 but leaves the destination where it was.
    EXPECT_TRUE(device.Device().Contains("ReadbackImage(0,1,3,2,1,0)"));
    EXPECT_EQ(0u, UploadCount(device.Device()));  // nothing is uploaded
    Object::DestroyObject(NativeOf(texture));
}

// The constructor forms of the other kinds: defaults filled in (the device's default format, sRGB
// unless linear where the kind takes it, the flags deciding the mip chain of the graphics forms), and
// a graphics format the device cannot sample logged and left without a native texture.
TEST_F(TextureBindingsTest, LayeredAndCubeConstructorFormsFillInTheirDefaults)
{
    using ManagedFormat = LudexEngine::Experimental::Rendering::GraphicsFormat;
    using LudexEngine::TextureFormat;
    using LudexEngine::Experimental::Rendering::DefaultFormat;
    using LudexEngine::Experimental::Rendering::TextureCreationFlags;
    // The managed and native enums are converted by plain casts, so their numeric values have to
    // agree.
    const ManagedFormat linear = ManagedFormat(GetTextureGraphicsFormat(kTexFormatRGBA32, false));
    const ManagedFormat srgb = ManagedFormat(GetTextureGraphicsFormat(kTexFormatRGBA32, true));
    // DefaultFormat::LDR is looked up in this table when a texture is made. The sRGB entry
    // therefore is what the rows with the default format expect.
    GetGraphicsCaps().defaultFormats[0] = ::GraphicsFormat(srgb);  // the LDR default
    const TextureCreationFlags mips = TextureCreationFlags::MipChain, none = TextureCreationFlags::None;
    // Finds the concrete kind by dynamic_cast, since each of the three layered classes has its own
    // GetData. A plain Cubemap matches none and gives null, so it must not be asked for a format.
    auto layered = [](LudexEngine::Texture* texture) -> const LayeredTextureData* {
        auto* native = static_cast<Texture*>(static_cast<Object*>(texture->m_CachedPtr.value));
        if (auto* array = dynamic_cast<Texture2DArray*>(native))
            return &array->GetData();
        if (auto* volume = dynamic_cast<Texture3D*>(native))
            return &volume->GetData();
        if (auto* cubes = dynamic_cast<CubemapArray*>(native))
            return &cubes->GetData();
        return nullptr;
    };
    // The literal types in a row choose the constructor: in the legacy array forms, 2, true means
    // two mips and linear, while true, false means a mip chain and not linear. The legacy volume
    // form has no such flag and ends up linear.
    struct Case
    {
        const char* form;
        // Stored as a function so that each texture is built only when its turn comes and is
        // destroyed before the next one.
        std::function<LudexEngine::Texture*()> make;
        // Full chains are 3 levels for size 4 and 4 levels for size 8. Where a count is given it
        // wins over the flags: the cube made with none and 2 has two mips.
        int mipCount;
        ManagedFormat format;  // None: not a layered kind, the format is not checked
    } cases[] = {
        {"array, default format",
            [&] { return ostrel::New<LudexEngine::Texture2DArray>(4, 4, 2, DefaultFormat::LDR, none); }, 1, srgb},
        {"array, graphics format", [&] { return ostrel::New<LudexEngine::Texture2DArray>(4, 4, 2, linear, mips); }, 3,
            linear},
        {"array, graphics format and mips",
            [&] { return ostrel::New<LudexEngine::Texture2DArray>(4, 4, 2, srgb, mips, 2); }, 2, srgb},
        {"array, legacy linear",
            [&] { return ostrel::New<LudexEngine::Texture2DArray>(4, 4, 2, TextureFormat::RGBA32, 2, true); }, 2,
            linear},
        {"array, legacy mip chain",
            [&] { return ostrel::New<LudexEngine::Texture2DArray>(4, 4, 2, TextureFormat::RGBA32, true, false); }, 3,
            srgb},
        {"volume, graphics format", [&] { return ostrel::New<LudexEngine::Texture3D>(4, 4, 2, srgb, none); }, 1, srgb},
        {"volume, legacy mip count",
            [&] { return ostrel::New<LudexEngine::Texture3D>(4, 4, 2, TextureFormat::RGBA32, 1); }, 1, linear},
        {"cube array, default format",
            [&] { return ostrel::New<LudexEngine::CubemapArray>(4, 2, DefaultFormat::LDR, mips); }, 3, srgb},
        {"cube array, legacy linear",
            [&] { return ostrel::New<LudexEngine::CubemapArray>(4, 2, TextureFormat::RGBA32, 1, true); }, 1, linear},
        {"cube array, legacy",
            [&] { return ostrel::New<LudexEngine::CubemapArray>(4, 2, TextureFormat::RGBA32, false); }, 1, srgb},
        {"cube, graphics format", [&] { return ostrel::New<LudexEngine::Cubemap>(8, linear, mips); }, 4,
            ManagedFormat::None},
        {"cube, graphics format and mips", [&] { return ostrel::New<LudexEngine::Cubemap>(8, srgb, none, 2); }, 2,
            ManagedFormat::None},
        {"cube, legacy mip count", [&] { return ostrel::New<LudexEngine::Cubemap>(8, TextureFormat::RGBA32, 3); }, 3,
            ManagedFormat::None},
    };
    for (const Case& c : cases)
    {
        LudexEngine::Texture* texture = c.make();
        auto* native = static_cast<Texture*>(static_cast<Object*>(texture->m_CachedPtr.value));
        // Stops at the first form that yields no native texture, because the lines below
        // dereference it.
        ASSERT_NE(nullptr, native) << c.form;
        EXPECT_EQ(c.mipCount, native->GetMipmapCount()) << c.form;
        if (c.format != ManagedFormat::None)
        {
            // Guards the dereference in the next line against a row that names a format for a kind
            // without layered data.
            ASSERT_NE(nullptr, layered(texture)) << c.form;
            EXPECT_EQ(::GraphicsFormat(c.format), layered(texture)->m_Format) << c.form;
        }
        Object::DestroyObject(native);
    }

    // A graphics format the device does not sample: one error, no native texture, no exception.
    const ManagedFormat unsampled = ManagedFormat(GetTextureGraphicsFormat(kTexFormatRGB565, false));
    // Precondition of the refusal: if the device could sample RGB565, the constructor would
    // succeed and the checks below would test nothing.
    ASSERT_EQ(0u, GetGraphicsCaps().formatUsage[int(unsampled)] & (1u << kUsageSample));
    LogCapture log;
    auto* refused = ostrel::New<LudexEngine::Texture3D>(4, 4, 2, unsampled, none);
    // Unlike the oversized texture, which raises, this refusal leaves a wrapper without a native
    // object. There is nothing to destroy afterwards.
    EXPECT_EQ(nullptr, refused->m_CachedPtr.value);
    // op_Implicit is the truth test that scripts apply to an object; it gives false for a wrapper
    // without a native texture.
    EXPECT_FALSE(LudexEngine::Object::op_Implicit(refused));
    EXPECT_TRUE(log.Contains("Texture creation failed. Graphics format " + std::to_string(int(unsampled)) +
        " is not supported for usage Sample on this platform."));
}

TEST_F(TextureBindingsTest, LegacyFormatsTheDeviceLacksAreNamedInTheirMessages)
{
    LogCapture log;
    // Uncompressed: refused with an error, no native texture.
    auto* refused = ostrel::New<LudexEngine::Texture2D>(4, 4, LudexEngine::TextureFormat::RGFloat, false);
    // SetUp enables sampling only for RGBA32 and RGBAFloat, so RGFloat is not available here. The
    // message carries the name of the script's format, not a number.
    EXPECT_FALSE(LudexEngine::Object::op_Implicit(refused));
    EXPECT_TRUE(log.Contains("Texture creation failed. 'RGFloat' is not supported on this platform."));
    // Compressed: only a warning, the engine decompresses.
    auto* decompressed = ostrel::New<LudexEngine::Texture2D>(4, 4, LudexEngine::TextureFormat::DXT5, false);
    EXPECT_TRUE(log.Contains(
        "'DXT5' is not supported on this platform. Decompressing texture. Use a texture format "
        "supported by the platform to avoid the cost of decompression."));
    // The test only demands the warning, so it accepts either outcome of the creation and destroys
    // the texture just when there is one.
    if (LudexEngine::Object::op_Implicit(decompressed))
        Object::DestroyObject(NativeOf(decompressed));
}
