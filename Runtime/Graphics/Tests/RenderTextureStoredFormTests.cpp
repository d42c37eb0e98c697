// A render texture's stored form: round trips, version upgrades and damaged input.
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"

using namespace RenderTextureTests;
// The values set here differ from those of a new texture, for instance 2 samples against 1 and
// depth format 1 against 2, and the target starts at 1x1, so a field that the read left alone
// would fail its comparison.
TEST_F(RenderTextureTest, SerializedFormRoundTrips)
{
    RTPtr rt = MakeRT(128, 32);
    rt->SetAntiAliasing(2);
    rt->SetMipMap(true);
    rt->SetDimension(kTexDim2DArray);
    rt->SetVolumeDepth(3);
    rt->SetDepthFormat(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*rt, bytes);
    RTPtr read = MakeRT(1, 1);
    ReadObjectFromVector(read.get(), bytes);
    const RenderTextureDesc& a = rt->GetDesc();
    const RenderTextureDesc& b = read->GetDesc();
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.antiAliasing, b.antiAliasing);
    EXPECT_EQ(a.depthFormat, b.depthFormat);
    EXPECT_EQ(a.dimension, b.dimension);
    EXPECT_EQ(a.volumeDepth, b.volumeDepth);
    EXPECT_EQ(a.flags, b.flags);
}

namespace
{
    // Through a serialized file with a type tree, its root stored under classVersion.
    void ReadThroughFile(RenderTexture& source, int16_t classVersion, RenderTexture& target)
    {
        // The object's bytes come from the current writer whatever classVersion says; the number
        // in the tree's root is what selects the reader's conversions, so an old version is
        // imitated without old data. A failing ASSERT returns from this helper, not from the test
        // that called it.
        SerializedFileWriter writer;
        TypeTree tree;
        ASSERT_TRUE(GenerateTypeTree(&source, 0, tree));
        tree.Root().GetNodeMutable().version = classVersion;
        writer.AddType(TypeOf<RenderTexture>()->GetPersistentTypeID(), &tree);
        SerializedFileWriter::ObjectData object;
        // ReadObject below has to ask for this same local ID.
        object.localID = 3;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(source, bytes);
        object.bytes.assign(bytes.begin(), bytes.end());
        writer.objects.push_back(object);
        const std::vector<uint8_t> file = writer.Write();
        SerializedFile* serialized = new SerializedFile();
        ASSERT_EQ(0, serialized->InitializeReadFromMemory("rt.assets", file.data(), file.size(), 0));
        serialized->ReadObject(3, 1, true, nullptr, nullptr, target);
        serialized->Release();
    }
}

TEST_F(RenderTextureTest, StoredFlagsVersionsAndColourSpaceSetTheFormatAndFlagWord)
{
    // The active colour space is process-wide and the loop changes it, so it is put back at the
    // end for later tests.
    const ColorSpace savedSpace = GetActiveColorSpace();
    const int srgbFormat = int(GetSRGBFormat(GraphicsFormat(8)));
    struct Case
    {
        const char* name;
        int16_t version;
        ColorSpace space;
        bool srgb;
        bool compatible;
        int storedFormat;
        int expectFormat;
    };
    // Under version 3, sRGB in linear space ends on the sRGB variant, so 8 becomes srgbFormat.
    // Gamma space or a clear sRGB bit gives the plain format, so srgbFormat becomes 8. Version 2
    // skips both this matching and the legacy conversion, so 0 is read as 0.
    const Case cases[] = {
        {"linear, sRGB", 3, kColorSpaceLinear, true, true, 8, srgbFormat},
        {"gamma, sRGB: the linear variant, the bit kept", 3, kColorSpaceGamma, true, false, srgbFormat, 8},
        {"linear, not sRGB", 3, kColorSpaceLinear, false, false, srgbFormat, 8},
        // Version 1 stores a legacy render-texture format (0: ARGB32), converted in sRGB mode.
        {"version 1, sRGB", 1, kColorSpaceLinear, true, true, 0, int(GetSRGBFormat(GetGraphicsFormat(0, true)))},
        {"version 2: no conversion", 2, kColorSpaceLinear, false, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SetActiveColorSpace(c.space);
        RTPtr rt = MakeRT(64, 16);
        rt->SetDescFlag(kRTFlagSRGB, c.srgb);
        rt->SetDescFlag(kRTFlagExactFormat, !c.compatible);
        rt->SetDescFlag(0x100, true);  // a bit the stored form does not hold
        RenderTextureDesc desc = rt->GetDesc();
        desc.colorFormat = c.storedFormat;
        rt->SetRenderTextureDesc(desc);
        // Set again after the descriptor, so that the written object holds the case's flags
        // whatever the descriptor call made of them.
        rt->SetDescFlag(kRTFlagSRGB, c.srgb);
        rt->SetDescFlag(kRTFlagExactFormat, !c.compatible);
        RTPtr read = MakeRT(1, 1);
        // The stored bytes lack this bit, so it survives the read only if the reader leaves the
        // rest of the target's flag word alone.
        read->SetDescFlag(0x100, true);
        ReadThroughFile(*rt, c.version, *read);
        const RenderTextureDesc& got = read->GetDesc();
        EXPECT_EQ(64, got.width) << c.name;
        EXPECT_EQ(c.expectFormat, got.colorFormat) << c.name;
        EXPECT_EQ(c.srgb, (got.flags & kRTFlagSRGB) != 0) << c.name;
        EXPECT_EQ(!c.compatible, (got.flags & kRTFlagExactFormat) != 0) << c.name;
        EXPECT_NE(0u, got.flags & 0x100) << c.name << ": other bits keep their value";

        // Written back, the compatible-format boolean is the one read.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*read, bytes);
        RTPtr again = MakeRT(1, 1);
        ReadObjectFromVector(again.get(), bytes);
        EXPECT_EQ(got.flags & kRTFlagExactFormat, again->GetDesc().flags & kRTFlagExactFormat) << c.name;
    }
    SetActiveColorSpace(savedSpace);
}

TEST_F(RenderTextureTest, StreamedFlagsArePaddedBeforeTheTextureSettings)
{
    RTPtr rt = MakeRT(128, 32);
    rt->SetMipMap(true);
    rt->SetDimension(kTexDim3D);
    rt->SetVolumeDepth(5);
    rt->SetDescFlag(kRTFlagExactFormat, true);
    rt->SetDescFlag(kRTFlagAutoGenerateMips, false);
    rt->SetDescFlag(kRTFlagSRGB, true);
    rt->SetDescFlag(kRTFlagBindTextureMS, false);
    rt->SetDescFlag(kRTFlagUseDynamicScale, false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*rt, bytes);
    // From the end: volume depth, dimension; before the settings, six flag bytes and two of padding.
    ASSERT_GE(bytes.size(), 8u);
    int32_t tail[2];
    std::memcpy(tail, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(kTexDim3D, tail[0]);
    EXPECT_EQ(5, tail[1]);
    RTPtr plain = MakeRT(1, 1);
    dynamic_array<uint8_t> empty(kMemTempAlloc);
    WriteObjectToVector(*plain, empty);
    // Textures of different size and flags take the same number of bytes, so these settings do not
    // shift the offsets used below.
    ASSERT_EQ(bytes.size(), empty.size());
    // The six flags sit 8 bytes (6 + 2 padding) before the settings, after the six integers.
    size_t flagsAt = 0;
    // Width 128 followed by height 32 marks the six integers. The position need not be aligned,
    // hence the byte steps and memcpy. The flags start 6 * 4 = 24 bytes on, so a match cannot give
    // 0 and 0 can stand for not found.
    for (size_t at = 0; at + 24 <= bytes.size(); ++at)
    {
        int32_t ints[6];
        std::memcpy(ints, bytes.data() + at, 24);
        if (ints[0] == 128 && ints[1] == 32)
        {
            flagsAt = at + 24;
            break;
        }
    }
    ASSERT_NE(0u, flagsAt);
    // kRTFlagExactFormat is set on the texture, yet its byte is 0, because the stored boolean has
    // the opposite sense.
    const uint8_t want[8] = {1, 0, 1, 0, 0, 0, 0, 0};  // mip map, sRGB; compatible format off; padding
    EXPECT_EQ(0, std::memcmp(want, bytes.data() + flagsAt, 8));
}

TEST_F(RenderTextureTest, DamagedStoredFormsReadWithoutHarm)
{
    RTPtr rt = MakeRT(128, 32);
    rt->SetDimension(kTexDim3D);
    rt->SetVolumeDepth(4);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToVector(*rt, good);
    RTPtr read = MakeRT(1, 1);
    RTPtr reread = MakeRT(1, 1);
    LogCapture quiet;
    // The fixed seed makes a failing round come up again on the next run. The low bits of such a
    // generator repeat quickly, so the lowest eight are dropped.
    uint32_t state = 5;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 400; ++round)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(good.begin(), good.end());
        // One to four bytes are overwritten, then about a third of the rounds are cut short,
        // possibly to nothing. The cut comes second because an empty array would make the index
        // modulo divide by zero.
        for (int e = 0, edits = 1 + int(next() % 4); e < edits; ++e)
            bytes[next() % bytes.size()] = uint8_t(next());
        if (next() % 3 == 0)
            bytes.resize_initialized(next() % bytes.size());
        ReadObjectFromVector(read.get(), bytes);
        // Whatever was read writes back and reads again to the same settings.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(*read, again);
        ReadObjectFromVector(reread.get(), again);
        // The damaged values are not predicted. The check is that one read already settles them,
        // so a second round trip changes nothing.
        const RenderTextureDesc& a = read->GetDesc();
        const RenderTextureDesc& b = reread->GetDesc();
        ASSERT_EQ(a.width, b.width) << round;
        ASSERT_EQ(a.colorFormat, b.colorFormat) << round;
        ASSERT_EQ(a.flags, b.flags) << round;
        ASSERT_EQ(a.volumeDepth, b.volumeDepth) << round;
    }
}
