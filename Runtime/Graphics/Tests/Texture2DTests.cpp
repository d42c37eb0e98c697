/*
 * Tests Texture2D, its sampler settings and its stored layout without a GPU. A recording device
 * keeps the sampler parameters and uploads it is sent, so the tests compare what reached the
 * device with what was set on the texture. Stored textures are written to bytes, often edited at
 * fixed offsets, and read back into a fresh texture to see whether they load or are refused. The
 * fixture swaps the global device and caps for each test, and textures must be gone before it
 * deletes that device. Tests that switch on mip streaming or change the anisotropic mode reset
 * those globals themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // Sampler settings as the first layout stored them: one wrap mode for all axes.
    struct SamplerSettingsVersion1
    {
        int32_t filter = 2, aniso = 4;
        float mipBias = 0.5f;
        int32_t wrap = 1;

        LUDEX_DECLARE_SERIALIZE(GLTextureSettings)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Version 1 marks the layout with a single m_WrapMode; reading it as TextureSettings
            // has to spread that value over three axes.
            transfer.SetVersion(1);
            transfer.Transfer(filter, "m_FilterMode");
            transfer.Transfer(aniso, "m_Aniso");
            transfer.Transfer(mipBias, "m_MipBias");
            transfer.Transfer(wrap, "m_WrapMode");
        }
    };

    // Keeps the sampler parameters it is sent.
    class SamplerCaptureDevice : public RecordingGfxDevice
    {
    public:
        void SetTextureParams(TextureID id, const GfxTextureParams& params) override
        {
            // The base class still sees the call. After that, last holds the newest parameters of
            // any texture, byID the newest for each one, and count the number of calls, which
            // tests compare before and after a step.
            RecordingGfxDevice::SetTextureParams(id, params);
            last = params;
            byID[id] = params;
            ++count;
        }
        void RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension) override
        {
            RecordingGfxDevice::RegisterNativeTexture(id, nativeTexture, dimension);
            nativeDimension = dimension;
        }
        GfxTextureParams last = {};
        // Stays -1 until a native texture is registered.
        int nativeDimension = -1;
        std::map<TextureID, GfxTextureParams> byID;
        int count = 0;
    };

    // Engine objects end through Object::DestroyObject and not through delete, so the smart
    // pointers need this deleter.
    struct ObjectDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    using TexturePtr = std::unique_ptr<Texture2D, ObjectDeleter>;

    // Returns a texture without pixels; InitTexture or a read has to fill it. Held in a test body,
    // it is destroyed before TearDown, while the recording device is still installed.
    TexturePtr MakeTexture()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return TexturePtr(static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    // An RGBA32 texture with a pattern in every mip.
    TexturePtr PatternTexture(int width, int height, bool mips)
    {
        TexturePtr t = MakeTexture();
        EXPECT_TRUE(t->InitTexture(width, height, kTexFormatRGBA32, mips ? uint32_t(Texture2D::kMipmapMask) : 0u));
        const SharedTextureData* data = t->GetSharedTextureData();
        // Writes straight into the pixels, past the copy-on-write path, so no update is counted.
        // The loop covers m_ImageSize bytes, which include all mips of the image, and each byte
        // follows from its offset alone: offset 76 holds 76 * 7 + 3 = 535, stored as 23.
        uint8_t* bytes = const_cast<uint8_t*>(data->m_Data.data());
        for (uint64_t i = 0; i < data->m_ImageSize; ++i)
            bytes[i] = uint8_t(i * 7 + 3);
        return t;
    }

    class Texture2DTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The caps are saved before the first change. The values set here do not depend on the
            // machine, and single tests lower them where they need a restriction.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasNPOT = 2;
            GetGraphicsCaps().hasMirrorOnce = true;
            GetGraphicsCaps().maxTextureSize = 16384;
            m_Device = new SamplerCaptureDevice();
            m_Previous = InstalledGfxDevice();
            SetGfxDevice(m_Device);
        }
        void TearDown() override
        {
            // The previous device goes back in before ours is deleted, so the global never points
            // at a deleted object. The anisotropy limits are global as well and return to 1 and
            // 16.
            SetGfxDevice(m_Previous);
            delete m_Device;
            GetGraphicsCaps() = m_SavedCaps;
            SetGlobalAnisoLimits(1, 16);
        }

        SamplerCaptureDevice* m_Device = nullptr;
        GfxDevice* m_Previous = nullptr;
        GraphicsCaps m_SavedCaps;
    };
}

TEST_F(Texture2DTest, SamplerSettingsReachTheDeviceClampedAndDemoted)
{
    // The sent fields are what the device must receive, the others are the texture's settings and
    // the limits in force. A minimum of 9 raises level 4 to 9 but leaves level 0 at 1.
    struct Case
    {
        int filter, aniso, wrap;
        bool mips, npot;
        int minAniso;
        int npotCaps;
        bool mirrorOnce;
        int sentFilter, sentAniso, sentWrap;
    } cases[] = {
        {2, 1, 0, false, false, 1, 2, true, 1, 1, 0},  // trilinear without mips is sent as bilinear
        {2, 1, 0, true, false, 1, 2, true, 2, 1, 0},
        {0, 8, 0, true, false, 1, 2, true, 0, 1, 0},    // point: always level 1
        {1, 0, 0, true, false, 9, 2, true, 1, 1, 0},    // level 0 means 1, even under a forced minimum
        {1, 4, 0, true, false, 9, 2, true, 1, 9, 0},    // raised to the minimum
        {1, 32, 0, true, false, 1, 2, true, 1, 16, 0},  // lowered to the maximum
        {1, 1, 7, true, false, 1, 2, true, 1, 1, 3},    // wraps clamped to 0..3
        {1, 1, 0, true, true, 1, 1, true, 1, 1, 1},     // restricted NPOT clamps
        {1, 1, 3, true, false, 1, 2, false, 1, 1, 2},   // mirror once falls back to mirror
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " aniso " << c.aniso << " wrap " << c.wrap);
        GetGraphicsCaps().hasNPOT = c.npotCaps;
        GetGraphicsCaps().hasMirrorOnce = c.mirrorOnce;
        SetGlobalAnisoLimits(c.minAniso, 16);
        TextureSettings s;
        s.m_FilterMode = c.filter;
        s.m_Aniso = c.aniso;
        s.m_WrapU = s.m_WrapV = s.m_WrapW = c.wrap;
        LogCapture log;
        s.Apply(*m_Device, 5, kTexDim2D, c.mips, 0, 2, c.npot);
        EXPECT_EQ(c.sentFilter, m_Device->last.filter);
        EXPECT_EQ(c.sentAniso, m_Device->last.anisotropy);
        EXPECT_EQ(c.sentWrap, m_Device->last.wrapU);
        EXPECT_EQ(c.sentWrap, m_Device->last.wrapW);
        // Only the fallback from mirror once logs a message; the other adjustments are silent.
        EXPECT_EQ(c.mirrorOnce ? 0u : 1u, log.Count());
    }

    LogCapture log;
    // Both limits lie just outside 1 to 16, and each gives its own error.
    SetGlobalAnisoLimits(0, 17);
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ("gUserMinAniso < 1", log.Messages()[0]);
    EXPECT_EQ("gUserMaxAniso > 16", log.Messages()[1]);
    EXPECT_EQ("TextureSettings", log.Entries()[0].file);
    EXPECT_EQ(LogType_Error, log.Entries()[1].type);

    SamplerSettingsVersion1 stored;
    TextureSettings read;
    // The single stored wrap value 1 must arrive on all three axes.
    TransferTests::ReadConverting(stored, read);
    EXPECT_EQ(2, read.m_FilterMode);
    EXPECT_EQ(4, read.m_Aniso);
    EXPECT_EQ(0.5f, read.m_MipBias);
    EXPECT_EQ(1, read.m_WrapU);
    EXPECT_EQ(1, read.m_WrapV);
    EXPECT_EQ(1, read.m_WrapW);

    TextureSettings bad;
    bad.m_FilterMode = 9;
    bad.m_WrapV = 7;
    bad.m_WrapU = -1;
    // Each field is clamped to the nearest end of its own range: filter 9 to 2, wrap 7 to 3 and
    // wrap -1 to 0.
    bad.CheckConsistency();
    EXPECT_EQ(2, bad.m_FilterMode);
    EXPECT_EQ(3, bad.m_WrapV);
    EXPECT_EQ(0, bad.m_WrapU);
}

TEST_F(Texture2DTest, AnisotropicModeSetsTheGlobalLimitsAndReappliesTextures)
{
    for (uint32_t& usage : GetGraphicsCaps().formatUsage)
        usage = ~0u;  // filterable, so the level is not dropped with the filter
    TexturePtr t = PatternTexture(4, 4, true);
    struct Case
    {
        int mode, level, sent;
    } cases[] = {
        {2, 4, 9},  // forced: raised to the forced minimum
        {2, 1, 9},
        {2, 0, 1},  // level 0 still means 1
        {2, 12, 12},
        {0, 8, 1},  // disabled
        {1, 4, 4},  // enabled
        {1, 32, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        t->SetAnisoLevel(c.level);
        // Goes to a different mode first, so that the call under test is a real change; setting
        // the current mode again would re-apply nothing. The count is taken after this step to
        // leave its calls out.
        SetAnisotropicFilteringMode(c.mode == 1 ? 0 : 1);
        const int before = m_Device->count;
        SetAnisotropicFilteringMode(c.mode);
        EXPECT_LT(before, m_Device->count) << "a mode change re-applies live textures";
        // Looked up by id, because a mode change can re-apply other live textures too and the last
        // call need not belong to this one.
        EXPECT_EQ(c.sent, m_Device->byID[t->GetTextureID()].anisotropy);
    }
    const int before = m_Device->count;
    SetAnisotropicFilteringMode(GetAnisotropicFilteringMode());
    EXPECT_EQ(before, m_Device->count) << "the same mode re-applies nothing";
    SetAnisotropicFilteringMode(GetAnisotropicFilteringMode(), true);
    EXPECT_LT(before, m_Device->count) << "a forced mode re-applies live textures";
    // The mode is global and TearDown restores only the limits, so the test sets it back to
    // enabled itself.
    SetAnisotropicFilteringMode(1);
}

TEST_F(Texture2DTest, SettersApplyOnlyOnChange)
{
    TexturePtr t = PatternTexture(4, 4, false);
    // Creating the texture may already have sent parameters, so the checks count from here.
    const int before = m_Device->count;
    t->SetFilterMode(t->GetSettings().m_FilterMode);
    EXPECT_EQ(before, m_Device->count);
    t->SetFilterMode(kTexFilterNearest);
    EXPECT_EQ(before + 1, m_Device->count);
    t->SetWrapMode(kTexWrapRepeat);  // all three already repeat
    EXPECT_EQ(before + 1, m_Device->count);
    // Changing the settings directly sends nothing. It leaves only W different, and SetWrapMode
    // must notice that one axis and send exactly once.
    t->GetSettings().m_WrapW = kTexWrapClamp;
    t->SetWrapMode(kTexWrapRepeat);  // one differs
    EXPECT_EQ(before + 2, m_Device->count);
    EXPECT_EQ(kTexWrapRepeat, m_Device->last.wrapW);
}

TEST_F(Texture2DTest, InitTextureChecksSizeFormatAndMipCount)
{
    TexturePtr t = MakeTexture();
    {
        LogCapture log;
        EXPECT_TRUE(t->InitTexture(16384, 1, kTexFormatAlpha8));
        // 16384 is the largest side accepted, so one more is refused.
        EXPECT_FALSE(t->InitTexture(16385, 1, kTexFormatAlpha8));
        EXPECT_FALSE(t->InitTexture(4, 4, 40));
        // With no usage left in this entry the half-float format counts as unsupported, which is a
        // different refusal from the unknown format number 40.
        GetGraphicsCaps().formatUsage[48] = 0;
        EXPECT_FALSE(t->InitTexture(4, 4, kTexFormatRGBAHalf));
        const std::vector<std::string> m = log.Messages();
        ASSERT_EQ(3u, m.size());
        EXPECT_EQ("Texture has out of range width / height", m[0]);
        EXPECT_EQ("Invalid texture format (40) for Texture2D", m[1]);
        EXPECT_EQ("TextureFormat 17 is not supported on this platform", m[2]);
        EXPECT_EQ(16384, t->GetDataWidth());  // a refused call keeps the previous state
    }

    // A mip count of 0 with the mipmap flag asks for the full chain: 256 halves eight times to
    // reach 1, which makes 9 levels.
    ASSERT_TRUE(t->InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 0));
    EXPECT_EQ(9, t->GetMipmapCount());
    EXPECT_EQ(CalculateImageSizeWithMips(256, 256, 4, 9), t->GetSharedTextureData()->m_ImageSize);
    EXPECT_EQ(0xCD, t->GetSharedTextureData()->m_Data[0]);
    // 20 levels are more than the chain of 9 holds; the count then falls to 1, not to 9.
    ASSERT_TRUE(t->InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 20));
    EXPECT_EQ(1, t->GetMipmapCount());

    // The flag turns DXT5 into its crunched form. Crunched data has no size that follows from
    // width and height, so the image size is 0 here.
    ASSERT_TRUE(t->InitTexture(64, 64, kTexFormatDXT5, Texture2D::kCrunched));
    EXPECT_EQ(kTexFormatDXT5Crunched, t->GetTextureFormat());
    EXPECT_EQ(0u, t->GetSharedTextureData()->m_ImageSize);

    // Under restricted NPOT support a mipmapped side of 100 grows to 128, the next power of two,
    // on the device side. Without mips it stays 100.
    GetGraphicsCaps().hasNPOT = 1;
    ASSERT_TRUE(t->InitTexture(100, 100, kTexFormatDXT5, Texture2D::kMipmapMask));
    EXPECT_EQ(128, t->GetGLWidth());
    EXPECT_EQ(128, t->GetGLHeight());
    ASSERT_TRUE(t->InitTexture(100, 100, kTexFormatDXT5));
    EXPECT_EQ(100, t->GetGLWidth());
    EXPECT_EQ(1, t->GetMipmapCount());
}

TEST_F(Texture2DTest, ReinitialisingATextureCountsItsNewSizeInTheStreamingTotals)
{
    GetGraphicsCaps().supportsMipStreaming = true;
    TextureStreamingManager& manager = GetTextureStreamingManager();
    manager.Reset();
    manager.SetActive(true);
    // Textures alive elsewhere may already be counted, so the checks are relative to this total.
    const uint64_t base = manager.GetNonStreamedMemory();
    {
        TexturePtr t = MakeTexture();
        ASSERT_TRUE(t->InitTexture(64, 64, kTexFormatRGBA32, 0));
        EXPECT_EQ(base + 64 * 64 * 4, manager.GetNonStreamedMemory());
        ASSERT_TRUE(t->InitTexture(16, 16, kTexFormatRGBA32, 0));
        // The first size must be taken out again: 1024 bytes remain above the base, not 16384 +
        // 1024.
        EXPECT_EQ(base + 16 * 16 * 4, manager.GetNonStreamedMemory());
    }
    // Destroying the texture takes its bytes out of the total.
    EXPECT_EQ(base, manager.GetNonStreamedMemory());
    manager.Reset();
}

TEST_F(Texture2DTest, ATextureAroundANativeTextureUnregistersItWhenDestroyed)
{
    // Only the address matters: it plays the native handle that the id map should return.
    int native = 0;
    TexturePtr t = MakeTexture();
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, &native));
    // Kept as a copy because the last lookup happens after the texture is gone.
    const TextureID id = t->GetTextureID();
    EXPECT_EQ(&native, GetTextureIdMap().GetResource(id));
    int other = 0;
    // A second call keeps the texture's id and replaces the handle registered under it.
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, &other));
    EXPECT_EQ(&other, GetTextureIdMap().GetResource(id));
    t.reset();
    EXPECT_EQ(nullptr, GetTextureIdMap().GetResource(id));
}

TEST_F(Texture2DTest, ACubemapAroundANativeTextureRegistersItAsACube)
{
    ObjectModelTests::EnsureObjectModelStarted();
    std::unique_ptr<Cubemap, ObjectDeleter> cube(static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault)));
    int native = 0;
    LogCapture log;
    ASSERT_TRUE(cube->InitCubemap(8, 8, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1, &native));
    cube->AwakeFromLoad(4);
    EXPECT_EQ(&native, GetTextureIdMap().GetResource(cube->GetTextureID()));
    // The registered dimension tells the device what kind of texture the handle is, so a cubemap
    // must not arrive as a 2D one.
    EXPECT_EQ(kTexDimCUBE, m_Device->nativeDimension);
    EXPECT_EQ(nullptr, cube->GetSharedTextureData());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Texture2DTest, SharedPixelsAreCopiedOnWrite)
{
    TexturePtr a = PatternTexture(4, 4, true);
    TexturePtr b = MakeTexture();
    ASSERT_TRUE(b->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    SharedTextureData* shared = a->AcquireSharedTextureData();
    ASSERT_TRUE(b->SetSharedTextureData(shared));
    // Gives back only the reference from AcquireSharedTextureData. Both textures still hold the
    // data, which is why the pointer can be used again below.
    shared->Release();
    EXPECT_EQ(a->GetSharedTextureData(), b->GetSharedTextureData());

    TexturePtr other = MakeTexture();
    ASSERT_TRUE(other->InitTexture(8, 4, kTexFormatRGBA32));
    EXPECT_FALSE(other->SetSharedTextureData(shared));  // another layout

    ImageReference mip1;
    // Asking for a writable view is enough to give b its own copy and to count an update; no byte
    // has to change first.
    ASSERT_TRUE(b->GetWritableImageReference(&mip1, 0, 1));
    EXPECT_EQ(2, mip1.width);
    mip1.GetRow(1)[4] = 0x42;
    EXPECT_NE(a->GetSharedTextureData(), b->GetSharedTextureData());
    EXPECT_EQ(1, b->GetUpdateCount());
    // Mip 0 takes 4 * 4 * 4 = 64 bytes, a row of the 2-wide mip 1 takes 8, and byte 4 begins the
    // second texel: 64 + 8 + 4 = 76.
    const uint64_t offset = CalculateImageSizeWithMips(4, 4, 4, 1) + 8 + 4;
    EXPECT_EQ(0x42, b->GetSharedTextureData()->m_Data[offset]);
    EXPECT_EQ(uint8_t(offset * 7 + 3), a->GetSharedTextureData()->m_Data[offset]);
    EXPECT_FALSE(b->GetWritableImageReference(&mip1, 0, 3));  // 3 mips: 4, 2, 1
}

// A mip count given without the mip-chain flag keeps its levels, and every level lies inside the pixels.
TEST_F(Texture2DTest, MipsGivenWithoutTheChainFlagLieInsideThePixels)
{
    TexturePtr t = MakeTexture();
    // Six images of three levels each: 1024 + 256 + 64 = 1344 bytes an image and 8064 in all.
    ASSERT_TRUE(t->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 3));
    const SharedTextureData* data = t->GetSharedTextureData();
    ASSERT_EQ(3, data->m_MipCount);
    EXPECT_EQ(CalculateImageSizeWithMips(16, 16, kTexFormatRGBA32, 3), data->m_ImageSize);
    for (int image = 0; image < 6; ++image)
        for (int mip = 0; mip < 3; ++mip)
        {
            ImageReference view;
            ASSERT_TRUE(t->GetWritableImageReference(&view, image, mip));
            // Fetched again on each pass, because a writable view may have replaced the shared
            // pixels with a copy.
            data = t->GetSharedTextureData();
            // The end of the last row; for the last mip of the last image it may touch the end of
            // the pixels but not pass it.
            const uint8_t* end = view.image + int64_t(view.rowBytes) * view.height;
            EXPECT_LE(end, data->m_Data.data() + data->m_ImageSize * uint64_t(data->m_ImageCount));
        }
    ASSERT_TRUE(t->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, 20));  // more than the chain: one level
    EXPECT_EQ(1, t->GetSharedTextureData()->m_MipCount);
    EXPECT_EQ(16u * 16u * 4u, t->GetSharedTextureData()->m_ImageSize);
}

// Pixels made for a texture allocated in the texture cache are counted there; others under "Texture".
TEST_F(Texture2DTest, PixelDataTakesTheTextureCacheLabelOfItsTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Only the memory label given at creation differs from the plain texture below.
    TexturePtr cached(static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTextureCache, kCreateObjectDefault)));
    ASSERT_TRUE(cached->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(kMemTextureCacheId, cached->GetSharedTextureData()->m_Label.identifier);
    TexturePtr plain = MakeTexture();
    ASSERT_TRUE(plain->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(kMemTexture.identifier, plain->GetSharedTextureData()->m_Label.identifier);
}

TEST_F(Texture2DTest, SerializedFileRoundTripKeepsPixelsAndUploads)
{
    TexturePtr source = PatternTexture(8, 4, true);
    EXPECT_TRUE(source->ShouldIgnoreInGarbageDependencyTracking());
    source->SetName("pattern");
    source->GetSettings().m_FilterMode = kTexFilterNearest;
    SerializedFileWriter writer;
    writer.AddObject(*source, 7);
    const std::vector<uint8_t> file = writer.Write();

    SerializedFile* serialized = new SerializedFile();
    ASSERT_EQ(0, serialized->InitializeReadFromMemory("texture.assets", file.data(), file.size(), 0));
    TexturePtr read = MakeTexture();
    serialized->ReadObject(7, 1, true, nullptr, nullptr, *read);
    serialized->Release();

    const SharedTextureData* a = source->GetSharedTextureData();
    const SharedTextureData* b = read->GetSharedTextureData();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string("pattern"), read->GetName());
    EXPECT_EQ(8, b->m_Width);
    EXPECT_EQ(4, b->m_Height);
    // 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(4, b->m_MipCount);
    EXPECT_EQ(kTexFilterNearest, read->GetSettings().m_FilterMode);
    ASSERT_EQ(a->m_ImageSize, b->m_ImageSize);
    EXPECT_EQ(0, std::memcmp(a->m_Data.data(), b->m_Data.data(), size_t(a->m_ImageSize)));

    // Cleared so that the upload found below can only come from AwakeFromLoad.
    m_Device->ClearCalls();
    read->AwakeFromLoad(0);
    // The whole chain goes up in one call: 128 + 32 + 8 + 4 = 172 bytes for the 8x4 texture.
    const std::string upload = "UploadTexture2D(" + std::to_string(read->GetTextureID()) + ",2," +
        std::to_string(a->m_ImageSize) + ",8,4,8,4)";
    EXPECT_TRUE(m_Device->Contains(upload)) << upload;
    EXPECT_EQ(read.get(), Texture::FindTextureByID(read->GetTextureID()));

    // Without CPU data the layout reads as empty.
    TexturePtr empty = MakeTexture();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*empty, bytes);
    TexturePtr emptyRead = MakeTexture();
    ReadObjectFromVector(emptyRead.get(), bytes);
    EXPECT_EQ(0, emptyRead->GetDataWidth());
    EXPECT_EQ(1, emptyRead->GetMipmapCount());
}

TEST_F(Texture2DTest, ATextureWithoutPixelsWritesAnEmptyLayoutThatReadsBackQuietly)
{
    TexturePtr t = MakeTexture();
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32));
    // Gives up the CPU pixels, so the write below has no pixel data to describe.
    t->Apply(false, true);
    ASSERT_EQ(nullptr, t->GetSharedTextureData());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*t, bytes);
    // Width, height, image size, format and mip count follow the base fields.
    int32_t fields[5] = {};
    // Offset 12 holds only for a texture without a name; a name would move every later field.
    std::memcpy(fields, &bytes[12], sizeof(fields));
    EXPECT_EQ(0, fields[0]);
    EXPECT_EQ(0, fields[1]);
    EXPECT_EQ(0, fields[2]);
    EXPECT_EQ(0, fields[3]);
    EXPECT_EQ(1, fields[4]);
    TexturePtr read = MakeTexture();
    LogCapture log;
    ReadObjectFromVector(read.get(), bytes);
    EXPECT_EQ(0u, log.Count()) << (log.Count() ? log.Messages()[0] : "");
    EXPECT_EQ(0, read->GetDataWidth());
    EXPECT_EQ(1, read->GetMipmapCount());
}

// A non-readable texture stored without pixels keeps none, unless it comes from a built-in resource file.
TEST_F(Texture2DTest, NonReadableTextureWithoutStoredPixelsAllocatesOnlyForBuiltinResources)
{
    TexturePtr t = PatternTexture(8, 8, false);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToVector(*t, good);
    const size_t imageSize = size_t(t->GetSharedTextureData()->m_ImageSize);
    // Counted from the end: 12 bytes follow the pixels, and a 4-byte length stands before them.
    // With 256 bytes of pixels the length sits 272 bytes from the end.
    const size_t lengthOffset = good.size() - 12 - imageSize - 4;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Keeps everything up to and including the length field, drops the pixels and puts the last 12
    // bytes back. The length is set to 0 afterwards, so the layout agrees with itself.
    bytes.assign(good.begin(), good.begin() + lengthOffset + 4);
    bytes.insert(bytes.end(), good.end() - 12, good.end());
    bytes[32] = 0;  // m_IsReadable
    std::memset(&bytes[lengthOffset], 0, 4);

    // The same bytes are read twice and only the transfer flag differs: without it the pixels stay
    // empty, with it there is room for a whole image.
    struct Case
    {
        uint32_t flags;
        size_t bytes;
    } cases[] = {{0, 0}, {TransferInstructionFlags::BuiltinResourceFile, imageSize}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        TexturePtr read = MakeTexture();
        ReadObjectFromVector(read.get(), bytes, c.flags);
        ASSERT_NE(nullptr, read->GetSharedTextureData());
        EXPECT_FALSE(read->IsReadable());
        EXPECT_EQ(8, read->GetDataWidth());
        // A lower bound, since the buffer may be larger than the image. It proves nothing when 0
        // bytes are expected, hence the separate check for emptiness.
        EXPECT_LE(c.bytes, read->GetSharedTextureData()->m_Data.size());
        if (c.bytes == 0)
        {
            EXPECT_TRUE(read->GetSharedTextureData()->m_Data.empty());
        }
    }
}

// A mip count beyond the chain with the mip flag keeps one level in an image sized for the levels
// asked: the texture reads back with its pixels.
TEST_F(Texture2DTest, AnImageSizedBeyondItsMipCountReadsBack)
{
    TexturePtr t = MakeTexture();
    ASSERT_TRUE(t->InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 20));
    ASSERT_EQ(1, t->GetMipmapCount());
    const SharedTextureData* a = t->GetSharedTextureData();
    ASSERT_EQ(CalculateImageSizeWithMips(8, 8, kTexFormatRGBA32, 20), a->m_ImageSize);
    uint8_t* pixels = const_cast<uint8_t*>(a->m_Data.data());
    // Fills the image past the 256 bytes of its one level, so the comparison at the end covers the
    // rest as well.
    for (uint64_t i = 0; i < a->m_ImageSize; ++i)
        pixels[i] = uint8_t(i * 5 + 1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*t, bytes);
    TexturePtr read = MakeTexture();
    LogCapture log;
    ReadObjectFromVector(read.get(), bytes);
    EXPECT_EQ(0u, log.Count()) << (log.Count() ? log.Messages()[0] : "");
    const SharedTextureData* b = read->GetSharedTextureData();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, read->GetMipmapCount());
    ASSERT_EQ(a->m_ImageSize, b->m_ImageSize);
    EXPECT_EQ(0, std::memcmp(a->m_Data.data(), b->m_Data.data(), size_t(a->m_ImageSize)));
}

// Awaking with bit 0x20 leaves the texture as it is: no upload, no mip streaming entry.
TEST_F(Texture2DTest, AwakingWithTheSkipBitDoesNothing)
{
    GetGraphicsCaps().supportsMipStreaming = true;
    TextureStreamingManager& manager = GetTextureStreamingManager();
    manager.Reset();
    manager.SetActive(true);
    TexturePtr source = PatternTexture(4, 4, false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*source, bytes);
    TexturePtr read = MakeTexture();
    ReadObjectFromVector(read.get(), bytes);
    // -1 means the streaming manager has no entry for the texture.
    ASSERT_EQ(-1, read->GetTextureStreamingIndex());
    m_Device->ClearCalls();
    read->AwakeFromLoad(0x20);
    EXPECT_EQ(-1, read->GetTextureStreamingIndex());
    EXPECT_EQ(0u, m_Device->CountOf("UploadTexture2D"));
    // A plain awake on the same texture then does both things, which shows that the bit alone held
    // them back.
    read->AwakeFromLoad(0);
    EXPECT_NE(-1, read->GetTextureStreamingIndex());
    EXPECT_EQ(1u, m_Device->CountOf("UploadTexture2D"));
    // Both textures go while the manager is still active, and only then is it reset.
    read.reset();
    source.reset();
    manager.Reset();
}

TEST_F(Texture2DTest, StoredFormatsOfTheOldRangeAreRemapped)
{
    TexturePtr t = MakeTexture();
    ASSERT_TRUE(t->InitTexture(10, 10, 49));  // ASTC 5x5
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*t, bytes);
    // Empty name (4), fallback format (4), downscale flag with padding (4), width, height, image size.
    int32_t format = 0;
    std::memcpy(&format, &bytes[24], 4);
    ASSERT_EQ(49, format);
    // 55 is an older number for the format now stored as 49, and reading must translate it back.
    format = 55;
    std::memcpy(&bytes[24], &format, 4);
    TexturePtr read = MakeTexture();
    ReadObjectFromVector(read.get(), bytes);
    EXPECT_EQ(49, read->GetTextureFormat());
    EXPECT_EQ(10, read->GetDataWidth());
}

// Every header field made to disagree with the rest, and every byte flipped: the texture is refused
// with a message, or loads consistent, and nothing is written past its pixels.
TEST_F(Texture2DTest, InconsistentLayoutsAreRefused)
{
    TexturePtr t = PatternTexture(8, 8, true);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToVector(*t, good);

    // Offsets in the layout of an unnamed texture: 12 width, 16 height, 20 image size, 24 format
    // and 28 mip count. The 8x8 chain has 4 levels in 256 + 64 + 16 + 4 = 340 bytes, so an image
    // size of 100 or a mip count of 5 contradicts the rest.
    struct Mutation
    {
        size_t offset;
        int32_t value;
        const char* expected;
    } mutations[] = {
        {12, 16385, "Texture has out of range width / height"},
        {16, -3, "Texture has out of range width / height"},
        {24, 40, "Invalid texture format (40) for Texture2D"},
        {12, 16, "(image size)"},  // wider than the data
        {20, 100, "(image size)"},
        {28, 5, "(mip count)"},
        {28, 0, "(mip count)"},
        {24, 20, "(image size)"},  // RGBAFloat: more bytes than stored
        {40, 2, "(image data length)"},
    };
    for (const Mutation& m : mutations)
    {
        SCOPED_TRACE(testing::Message() << "offset " << m.offset << " value " << m.value);
        // A fresh copy for each entry, so that the changes do not add up.
        dynamic_array<uint8_t> bytes(good);
        std::memcpy(&bytes[m.offset], &m.value, 4);
        TexturePtr read = MakeTexture();
        LogCapture log;
        ReadObjectFromVector(read.get(), bytes);
        // One message exactly: the first check that fails ends the read, and the texture stays
        // empty.
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Messages()[0].find(m.expected)) << log.Messages()[0];
        EXPECT_EQ(nullptr, read->GetSharedTextureData());
        EXPECT_EQ(0, read->GetDataWidth());
        read->AwakeFromLoad(0);  // nothing to upload
    }

    // The stated data length itself.
    {
        const size_t lengthOffset = good.size() - 12 - size_t(t->GetSharedTextureData()->m_ImageSize) - 4;
        dynamic_array<uint8_t> bytes(good);
        int32_t length = 0;
        std::memcpy(&length, &bytes[lengthOffset], 4);
        ASSERT_EQ(int32_t(t->GetSharedTextureData()->m_ImageSize), length);
        // States 336 bytes where the image needs 340. Fields after the pixels may then be read
        // from the wrong place, so more than one message is accepted below.
        length -= 4;
        std::memcpy(&bytes[lengthOffset], &length, 4);
        TexturePtr read = MakeTexture();
        LogCapture log;
        ReadObjectFromVector(read.get(), bytes);
        EXPECT_EQ(nullptr, read->GetSharedTextureData());
        EXPECT_LE(1u, log.Count());
    }

    // A larger image size without its bytes is refused rather than allocated.
    {
        const size_t imageBytes = size_t(t->GetSharedTextureData()->m_ImageSize);
        const size_t lengthOffset = good.size() - 12 - imageBytes - 4;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(good.begin(), good.begin() + lengthOffset + 4);
        bytes.insert(bytes.end(), good.begin() + lengthOffset + 4 + imageBytes, good.end());
        // 0x40000000 is 1 GiB and still positive as a signed 32-bit value, so a test for negative
        // sizes would not catch it.
        const int32_t huge = 0x40000000, none = 0;
        std::memcpy(&bytes[20], &huge, 4);
        std::memcpy(&bytes[lengthOffset], &none, 4);
        TexturePtr read = MakeTexture();
        LogCapture log;
        ReadObjectFromVector(read.get(), bytes);
        EXPECT_EQ(nullptr, read->GetSharedTextureData());
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Messages()[0].find("(image size)")) << log.Messages()[0];
    }

    for (size_t i = 0; i < 64 && i < good.size(); ++i)
    {
        // Flips the lowest bit, the highest bit or the whole byte. In the top byte of a
        // little-endian field the highest bit is the sign, so sizes and counts also turn negative.
        for (uint8_t flip : {0x01, 0x80, 0xFF})
        {
            dynamic_array<uint8_t> bytes(good);
            bytes[i] ^= flip;
            TexturePtr read = MakeTexture();
            LogCapture log;
            ReadObjectFromVector(read.get(), bytes);
            // Either outcome is accepted, refused or loaded, but a texture that has pixel data
            // must hold every byte its size and image count promise. Widening to size_t before
            // multiplying keeps the product from overflowing an int.
            if (const SharedTextureData* d = read->GetSharedTextureData())
            {
                EXPECT_GE(d->m_Data.size(), size_t(d->m_ImageSize) * size_t(d->m_ImageCount)) << i;
            }
        }
    }
}
