#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <xxhash.h>
#include <zlib.h>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Testing/LogCapture.h"

namespace
{
    class ScopedColorSpace
    {
    public:
        explicit ScopedColorSpace(ColorSpace space) : m_Saved(GetActiveColorSpace()) { SetActiveColorSpace(space); }
        ~ScopedColorSpace() { SetActiveColorSpace(m_Saved); }

    private:
        ColorSpace m_Saved;
    };

    int32_t SheetTestId(const char* name)
    {
        return PropertyIdFromName(name);
    }
}

TEST(ShaderPropertyNames, NameHashIsTheMaskedCrc32AndFindsTheRegisteredName)
{
    const char* names[] = {"", "_MainTex", "ShaderSheetTests_HashedName"};
    for (const char* name : names)
    {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
        EXPECT_EQ(PropertyNameHash(name), crc & 0x0FFFFFFFu) << name;
    }
    EXPECT_EQ(PropertyNameHash(""), 0u);

    const int32_t id = PropertyIdFromName("ShaderSheetTests_HashedName");
    int32_t found = 0;
    PropertyIdFromNameHash(found, PropertyNameHash("ShaderSheetTests_HashedName"));
    EXPECT_EQ(found, id);
    PropertyIdFromNameHash(found, PropertyNameHash("ShaderSheetTests_NeverRegistered"));
    EXPECT_EQ(found, -1);
}

TEST(ShaderPropertySheet, KindsGroupNamesWhileValuesKeepCreationOrder)
{
    ShaderPropertySheet sheet;
    const int32_t a = SheetTestId("ShaderSheetTests_A");
    const int32_t b = SheetTestId("ShaderSheetTests_B");
    const int32_t c = SheetTestId("ShaderSheetTests_C");
    sheet.SetFloat(a, 1.0f);
    sheet.SetVector(b, Vector4f(1, 2, 3, 4));
    sheet.SetFloat(c, 2.0f);
    sheet.SetInt(a, 7);
    ASSERT_EQ(sheet.GetPropertyCount(), 4);
    EXPECT_EQ(sheet.GetNameCode(0), a);
    EXPECT_EQ(sheet.GetNameCode(1), c);
    EXPECT_EQ(sheet.GetNameCode(2), b);
    EXPECT_EQ(sheet.GetNameCode(3), a);
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropFloat), 2);
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropVector), 3);
    EXPECT_EQ(sheet.GetRangeBegin(kShaderPropInt), 3);
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(0)), 0);
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(2)), 4);
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(1)), 20);
    EXPECT_EQ(sheet.GetIntAt(3), 7);
    EXPECT_EQ(sheet.Find(kShaderPropMatrix, a), -1);
}

TEST(ShaderPropertySheet, GammaColoursAreStoredLinearAndReadBackButAlphaNever)
{
    const int32_t id = SheetTestId("ShaderSheetTests_Gamma");
    const int32_t vectorId = SheetTestId("ShaderSheetTests_GammaVector");
    struct Case
    {
        float gamma;
        float linear;
    };
    const Case cases[] = {
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},
        {0.04045f, 0.04045f / 12.92f},
        {-0.5f, -0.5f / 12.92f},
        {1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f)},
    };
    {
        ScopedColorSpace linear(kColorSpaceLinear);
        for (const Case& c : cases)
        {
            ShaderPropertySheet sheet;
            sheet.SetFloat(id, c.gamma, kShaderPropFlagGammaColor);
            const float stored = *static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0)));
            EXPECT_FLOAT_EQ(stored, c.linear) << c.gamma;
            if (c.gamma >= 0.0f)
            {
                EXPECT_NEAR(sheet.GetFloatAt(0), c.gamma, 1e-5f) << c.gamma;
            }
        }
        ShaderPropertySheet sheet;
        sheet.SetVector(vectorId, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropFlagGammaColor);
        const float* stored = static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0)));
        EXPECT_NEAR(stored[0], 0.214f, 1e-3f);
        EXPECT_NEAR(stored[2], 0.214f, 1e-3f);
        EXPECT_EQ(stored[3], 0.5f);
        EXPECT_EQ(sheet.GetVectorAt(0).w, 0.5f);
        EXPECT_NEAR(sheet.GetVectorAt(0).x, 0.5f, 1e-5f);

        // The flag sticks: a later write without it is still converted.
        sheet.SetFloat(id, 0.5f, kShaderPropFlagGammaColor);
        sheet.SetFloat(id, 0.5f);
        EXPECT_NEAR(*static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0))), 0.214f, 1e-3f);
    }
    ScopedColorSpace gamma(kColorSpaceGamma);
    ShaderPropertySheet sheet;
    sheet.SetFloat(id, 0.5f, kShaderPropFlagGammaColor);
    EXPECT_EQ(*static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0))), 0.5f);
    EXPECT_EQ(sheet.GetFloatAt(0), 0.5f);
}

TEST(ShaderPropertySheet, VectorComponentsConvertLikeTheirVectorAndTexturesCanBeCleared)
{
    ScopedColorSpace linear(kColorSpaceLinear);
    const int32_t id = SheetTestId("ShaderSheetTests_Component");
    ShaderPropertySheet sheet;
    sheet.SetVectorComponent(id, 3, Vector4f(0.5f, 1.0f, 0.0f, 0.5f), kShaderPropFlagGammaColor, 0.25f);
    const float* stored = static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0)));
    // Setting alpha leaves the default's colour unconverted; alpha itself is stored as given.
    EXPECT_EQ(stored[0], 0.5f);
    EXPECT_EQ(stored[3], 0.25f);
    sheet.SetVectorComponent(id, 0, Vector4f(), 0, 0.5f);
    EXPECT_NEAR(stored[0], 0.214f, 1e-3f);
    EXPECT_EQ(stored[1], 1.0f);

    const int32_t texA = SheetTestId("ShaderSheetTests_TexA");
    const int32_t texB = SheetTestId("ShaderSheetTests_TexB");
    sheet.SetTextureWithId(texA, 5, 2);
    sheet.SetTextureWithId(texB, 6, 4);
    sheet.ClearTextureReferences(5);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, texA)).texture, 0u);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, texA)).dimension, 2);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, texB)).texture, 6u);
}

TEST(ShaderPropertySheet, HashesAreTheLibrarysXxh32ChainOverNamesDescriptorsAndValues)
{
    ShaderPropertySheet sheet;
    sheet.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), 0u);
    EXPECT_EQ(sheet.GetLayoutHash(), 0u);

    const int32_t a = SheetTestId("ShaderSheetTests_HashA");
    const int32_t b = SheetTestId("ShaderSheetTests_HashB");
    sheet.SetVector(b, Vector4f(1, 2, 3, 4));
    sheet.SetFloat(a, 0.25f);
    sheet.ComputeHash();

    // Built by hand from the documented layout, hashed by the library directly.
    const int32_t names[2] = {a, b};
    const int32_t descriptors[2] = {16 | (1 << 20), 0 | (1 << 20)};
    const float values[5] = {1, 2, 3, 4, 0.25f};
    const uint32_t h = XXH32(names, sizeof(names), 0x8F37154Bu);
    const uint32_t layout = XXH32(descriptors, sizeof(descriptors), h);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_EQ(sheet.GetHash(), XXH32(values, sizeof(values), layout));

    const uint32_t before = sheet.GetHash();
    sheet.SetFloat(a, 0.5f);
    sheet.ComputeHash();
    EXPECT_NE(sheet.GetHash(), before);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
}

TEST(ShaderPropertySheet, ArraysAreCappedAtTheLimitAndAtTheirFirstSize)
{
    const int32_t big = SheetTestId("ShaderSheetTests_BigArray");
    const int32_t small = SheetTestId("ShaderSheetTests_SmallArray");
    ShaderPropertySheet sheet;
    LogCapture log;
    std::vector<float> values(2000 * 4, 1.0f);
    const int index = sheet.SetArray(kShaderPropVector, big, values.data(), 2000);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ShaderPropertySheet::ElementCountOf(sheet.GetOffsetWord(index)), 1023);
    EXPECT_TRUE(
        log.Contains("Property (ShaderSheetTests_BigArray) exceeds maximum allowed array size (2000). Cap to (1023)."));

    const float five[5] = {1, 2, 3, 4, 5};
    const float ten[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const int s = sheet.SetArray(kShaderPropFloat, small, five, 5);
    sheet.SetArray(kShaderPropFloat, small, ten, 10);
    EXPECT_TRUE(log.Contains(
        "Property (ShaderSheetTests_SmallArray) exceeds previous array size (10 vs 5). Cap to "
        "previous size."));
    const float three[3] = {7, 7, 7};
    sheet.SetArray(kShaderPropFloat, small, three, 3);
    const float* stored = static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(s)));
    EXPECT_EQ(stored[0], 7.0f);
    EXPECT_EQ(stored[2], 7.0f);
    EXPECT_EQ(stored[3], 9.0f);
    EXPECT_EQ(ShaderPropertySheet::ElementCountOf(sheet.GetOffsetWord(s)), 5);
    sheet.SetArray(kShaderPropFloat, small, nullptr, 5);
    EXPECT_EQ(stored[4], 0.0f);
    EXPECT_EQ(sheet.SetArray(kShaderPropFloat, small, five, 0), -1);
}

TEST(ShaderPropertySheet, BlobRoundTripsWithoutCopyingAndRefusesInconsistentBlobs)
{
    ScopedColorSpace linear(kColorSpaceLinear);
    ShaderPropertySheet sheet;
    const int32_t a = SheetTestId("ShaderSheetTests_BlobA");
    const int32_t b = SheetTestId("ShaderSheetTests_BlobB");
    sheet.SetFloat(a, 0.5f, kShaderPropFlagGammaColor);
    sheet.SetVector(b, Vector4f(1, 2, 3, 4));
    sheet.SetTextureWithId(a, 42, 2);
    sheet.ComputeHash();
    std::vector<uint32_t> storage((sheet.GetBufferSize() + 3) / 4);
    uint8_t* blob = reinterpret_cast<uint8_t*>(storage.data());
    ASSERT_EQ(sheet.GetBufferSize(), 36u + 8u * 3u + 4u + 16u + 12u);
    sheet.WriteToBuffer(blob);

    ShaderPropertySheet read;
    ASSERT_TRUE(read.ReadFromBuffer(blob, sheet.GetBufferSize()));
    EXPECT_EQ(read.GetHash(), sheet.GetHash());
    EXPECT_EQ(read.GetLayoutHash(), sheet.GetLayoutHash());
    for (int kind = 0; kind < kShaderPropTypeCount; ++kind)
    {
        for (int32_t id : {a, b})
            EXPECT_EQ(read.Find(ShaderPropertyType(kind), id), sheet.Find(ShaderPropertyType(kind), id));
    }
    EXPECT_NEAR(read.GetFloatAt(read.Find(kShaderPropFloat, a)), 0.5f, 1e-5f);
    EXPECT_EQ(read.GetTexture(read.Find(kShaderPropTexture, a)).texture, 42u);
    EXPECT_EQ(read.GetValueData(read.GetOffsetWord(0)), blob + 28 + 8 * 3);

    // A descriptor pointing past the values, a count past the blob, and a short blob.
    std::vector<uint32_t> bad(storage);
    reinterpret_cast<int32_t*>(bad.data())[7 + 3 + 1] = 0xFFFF | (1 << 20);
    EXPECT_FALSE(read.ReadFromBuffer(reinterpret_cast<uint8_t*>(bad.data()), sheet.GetBufferSize()));
    EXPECT_EQ(read.GetPropertyCount(), 0);
    bad = storage;
    reinterpret_cast<int32_t*>(bad.data())[6] = 1000;
    EXPECT_FALSE(read.ReadFromBuffer(reinterpret_cast<uint8_t*>(bad.data()), sheet.GetBufferSize()));
    EXPECT_FALSE(read.ReadFromBuffer(blob, 20));
}
