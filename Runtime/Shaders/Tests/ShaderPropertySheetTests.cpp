/*
 * Exercises the property sheet through its public calls: values go in by property id and come back
 * by index, by raw bytes, by hash or through a serialized blob. A sheet keeps names and offset
 * words grouped by kind, while the value bytes stay in the order the properties were created, and
 * many checks turn on that difference. Colour space and graphics caps are process-wide state, so
 * tests that depend on them set them through scoped helpers that put the old value back. Log
 * output is captured where a refusal or a cap has to be reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <xxhash.h>
#include <zlib.h>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Testing/LogCapture.h"

namespace
{
    // Switches the active colour space for one scope. The old value is read in the member
    // initializer, before the constructor body overwrites it, and the destructor restores it even
    // when a failed ASSERT returns early from the test. Without that, one failure would change the
    // conversions seen by later tests.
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

// The hash must equal zlib's CRC-32 with the top four bits cleared, so the mask leaves 28 bits.
// The second half checks the reverse lookup from hash to id.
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
    // Starts at 0 so that both outcomes are visible as writes: the registered name must replace it
    // with its id, and the unregistered one must then replace that id with -1 rather than leave it
    // standing.
    int32_t found = 0;
    PropertyIdFromNameHash(found, PropertyNameHash("ShaderSheetTests_HashedName"));
    EXPECT_EQ(found, id);
    PropertyIdFromNameHash(found, PropertyNameHash("ShaderSheetTests_NeverRegistered"));
    EXPECT_EQ(found, -1);
}

// The insertion order is float a, vector b, float c, int a. Grouped by kind, the names become a,
// c, b, a, because a later float is inserted ahead of the vector. The same id may exist once per
// kind, so a counts as both a float and an int.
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
    // Offsets follow creation: a takes bytes 0 to 3, b takes 4 to 19, and c starts at 20. Index 1
    // therefore has a higher offset than index 2, so code must not assume that offsets rise with
    // the index.
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(0)), 0);
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(2)), 4);
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(1)), 20);
    EXPECT_EQ(sheet.GetIntAt(3), 7);
    EXPECT_EQ(sheet.Find(kShaderPropMatrix, a), -1);
}

// FindProperty returns a byte offset into the values, unlike Find, which returns an index into the
// grouped names. Both use -1 for a miss. Offset 0 is a valid answer, so callers must compare
// against -1 or test for a negative value.
TEST(ShaderPropertySheet, FindPropertyAnswersValueOffsetsPerKindAndHasPropertyAnyKind)
{
    ShaderPropertySheet sheet;
    const int32_t a = SheetTestId("ShaderSheetTests_FindA");
    const int32_t b = SheetTestId("ShaderSheetTests_FindB");
    EXPECT_EQ(sheet.FindProperty(a, kShaderPropFloat), -1);
    EXPECT_FALSE(sheet.HasProperty(a));
    sheet.SetFloat(a, 1.0f);
    sheet.SetVector(b, Vector4f(1, 2, 3, 4));
    sheet.SetInt(b, 3);
    EXPECT_EQ(sheet.FindProperty(a, kShaderPropFloat), 0);
    EXPECT_EQ(sheet.FindProperty(b, kShaderPropVector), 4);
    // The float takes 4 bytes and the vector 16, so the int under the same id as the vector lands
    // at 4 + 16 = 20.
    EXPECT_EQ(sheet.FindProperty(b, kShaderPropInt), 20);
    EXPECT_EQ(sheet.FindProperty(a, kShaderPropVector), -1);
    EXPECT_TRUE(sheet.HasProperty(a));
    EXPECT_TRUE(sheet.HasProperty(b));
    EXPECT_FALSE(sheet.HasProperty(SheetTestId("ShaderSheetTests_FindNone")));
}

// A reserve above the present capacity yields exactly the requested figure, with no rounding up. A
// smaller request changes nothing: asking for 2 properties and 8 bytes leaves 8 and 64 in place,
// so a reserve never shrinks the sheet here.
TEST(ShaderPropertySheet, ReservesGiveExactlyTheRoomAskedForWhenThereIsLess)
{
    ShaderPropertySheet sheet;
    for (const char* name : {"ShaderSheetTests_R1", "ShaderSheetTests_R2", "ShaderSheetTests_R3"})
        sheet.SetFloat(SheetTestId(name), 1.0f);
    sheet.ReserveProperties(8);
    sheet.ReserveValueBytes(64);
    EXPECT_EQ(sheet.GetPropertyCapacity(), 8u);
    EXPECT_EQ(sheet.GetValueByteCapacity(), 64u);
    sheet.ReserveProperties(2);
    sheet.ReserveValueBytes(8);
    EXPECT_EQ(sheet.GetPropertyCapacity(), 8u);
    EXPECT_EQ(sheet.GetValueByteCapacity(), 64u);
}

// In linear colour space a value flagged as a gamma colour is converted when written and converted
// back by the typed getters. Raw bytes from GetValueData show the stored linear form. The fourth
// vector component is exempt in both directions.
TEST(ShaderPropertySheet, GammaColoursAreStoredLinearAndReadBackButAlphaNever)
{
    const int32_t id = SheetTestId("ShaderSheetTests_Gamma");
    const int32_t vectorId = SheetTestId("ShaderSheetTests_GammaVector");
    struct Case
    {
        float gamma;
        float linear;
    };
    // One case for each branch of the curve. 0.5 takes the sRGB power segment and gives about
    // 0.214; 0.04045 sits on the edge of the linear segment and gives about 0.00313. Negative
    // input stays on the linear segment, so -0.5 gives about -0.0387. Above 1 a plain 2.2 power
    // applies, so 2 gives about 4.59.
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
            // The round trip is checked for non-negative inputs; for the negative case just the
            // stored value is pinned.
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
        // The float was added after the vector but belongs to an earlier kind, so index 0 now
        // refers to the float, whose bytes lie after the vector's 16.
        EXPECT_NEAR(*static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0))), 0.214f, 1e-3f);
    }
    // The inner scope has ended by now, so this helper saves the colour space that was active
    // before the test. In gamma space the flag causes no conversion, and the comparison can be
    // exact.
    ScopedColorSpace gamma(kColorSpaceGamma);
    ShaderPropertySheet sheet;
    sheet.SetFloat(id, 0.5f, kShaderPropFlagGammaColor);
    EXPECT_EQ(*static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(0))), 0.5f);
    EXPECT_EQ(sheet.GetFloatAt(0), 0.5f);
}

// Covers writing one component of a vector, which creates the vector from the supplied default if
// it is absent, and dropping a texture id from the bindings that use it.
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
    // The vector exists now, so the default passed here is ignored: component 1 keeps 1.0 instead
    // of becoming 0. The flags argument is 0, yet 0.5 is stored as about 0.214 because the gamma
    // flag from the first write remains. The write adds no value bytes, and the test goes on
    // reading through the earlier pointer.
    sheet.SetVectorComponent(id, 0, Vector4f(), 0, 0.5f);
    EXPECT_NEAR(stored[0], 0.214f, 1e-3f);
    EXPECT_EQ(stored[1], 1.0f);

    const int32_t texA = SheetTestId("ShaderSheetTests_TexA");
    const int32_t texB = SheetTestId("ShaderSheetTests_TexB");
    sheet.SetTextureWithId(texA, 5, 2);
    sheet.SetTextureWithId(texB, 6, 4);
    // The argument is a texture id, not a property id. A matching binding has its id set to 0 but
    // keeps its dimension, and the property itself stays in the sheet; the binding to texture 6 is
    // untouched.
    sheet.ClearTextureReferences(5);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, texA)).textureId, 0u);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, texA)).textureDimension, 2);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, texB)).textureId, 6u);
}

// The hash is a chain in which each XXH32 result seeds the next: names, then descriptors, then
// value bytes. The layout hash is the result before the values are added. Both are 0 for an empty
// sheet, and ComputeHash has to run again after a write before GetHash is compared.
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
    // A descriptor holds the byte offset in its low bits and the element count from bit 20 up.
    // Names and descriptors are in grouped order, float a first, but b was created first, so a's
    // offset is 16 and b's is 0. The value array below keeps creation order, with the vector ahead
    // of the float.
    const int32_t descriptors[2] = {16 | (1 << 20), 0 | (1 << 20)};
    const float values[5] = {1, 2, 3, 4, 0.25f};
    const uint32_t h = XXH32(names, sizeof(names), 0x8F37154Bu);
    const uint32_t layout = XXH32(descriptors, sizeof(descriptors), h);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_EQ(sheet.GetHash(), XXH32(values, sizeof(values), layout));

    const uint32_t before = sheet.GetHash();
    // Changing a value in place alters neither name nor descriptor, so the full hash must move
    // while the layout hash stays the same.
    sheet.SetFloat(a, 0.5f);
    sheet.ComputeHash();
    EXPECT_NE(sheet.GetHash(), before);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
}

// Two limits apply to arrays: 1023 elements overall, and the size given on the first write, which
// later writes cannot enlarge. Exceeding either one logs a message and writes the part that fits
// instead of failing.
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
    // The slot was created with five elements, so just the first five nines are copied. Growing it
    // in place would run into the bytes of whatever property was stored next.
    sheet.SetArray(kShaderPropFloat, small, ten, 10);
    EXPECT_TRUE(log.Contains(
        "Property (ShaderSheetTests_SmallArray) exceeds previous array size (10 vs 5). Cap to "
        "previous size."));
    const float three[3] = {7, 7, 7};
    // A shorter write replaces the front and leaves the tail alone: the result is 7, 7, 7, 9, 9,
    // and the element count stays at 5. Readers cannot tell from the count how many elements the
    // last write supplied.
    sheet.SetArray(kShaderPropFloat, small, three, 3);
    const float* stored = static_cast<const float*>(sheet.GetValueData(sheet.GetOffsetWord(s)));
    EXPECT_EQ(stored[0], 7.0f);
    EXPECT_EQ(stored[2], 7.0f);
    EXPECT_EQ(stored[3], 9.0f);
    EXPECT_EQ(ShaderPropertySheet::ElementCountOf(sheet.GetOffsetWord(s)), 5);
    // A null source with a non-zero count clears elements to zero, whereas a count of 0 is refused
    // with -1.
    sheet.SetArray(kShaderPropFloat, small, nullptr, 5);
    EXPECT_EQ(stored[4], 0.0f);
    EXPECT_EQ(sheet.SetArray(kShaderPropFloat, small, five, 0), -1);
}

// Reading a blob makes the sheet a view whose values point straight into the caller's buffer, so
// the buffer must outlive the view. The descriptors and counts are checked against the given size,
// and a blob that fails is rejected.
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
    // The byte size is rounded up to whole 32-bit words, and a word vector is used so that the
    // ints and floats read in place are aligned.
    std::vector<uint32_t> storage((sheet.GetSerializedSize() + 3) / 4);
    uint8_t* blob = reinterpret_cast<uint8_t*>(storage.data());
    // The fixed part is 36 bytes, each of the three properties adds a 4-byte name and a 4-byte
    // descriptor, and the values are a float, a vector and a texture record: 36 + 24 + 56 = 116.
    ASSERT_EQ(sheet.GetSerializedSize(), 36u + 8u * 3u + 4u + 16u + 36u);
    sheet.WriteToBuffer(blob);

    ShaderPropertySheet read;
    ASSERT_TRUE(read.ReadFromBuffer(blob, sheet.GetSerializedSize()));
    EXPECT_EQ(read.GetHash(), sheet.GetHash());
    EXPECT_EQ(read.GetLayoutHash(), sheet.GetLayoutHash());
    for (int kind = 0; kind < kShaderPropTypeCount; ++kind)
    {
        for (int32_t id : {a, b})
            EXPECT_EQ(read.Find(ShaderPropertyType(kind), id), sheet.Find(ShaderPropertyType(kind), id));
    }
    EXPECT_NEAR(read.GetFloatAt(read.Find(kShaderPropFloat, a)), 0.5f, 1e-5f);
    EXPECT_EQ(read.GetTexture(read.Find(kShaderPropTexture, a)).textureId, 42u);
    // Pointer equality proves that nothing was copied. The values begin after 28 bytes of header
    // and 8 bytes for each of the three properties, which is 52 bytes into the blob.
    EXPECT_EQ(read.GetValueData(read.GetOffsetWord(0)), blob + 28 + 8 * 3);

    // A descriptor pointing past the values, a count past the blob, and a short blob.
    std::vector<uint32_t> bad(storage);
    // Seven header words and three names come first, so word 11 is the descriptor of the second
    // property. Its offset becomes 65535 while the values take up just 56 bytes.
    reinterpret_cast<int32_t*>(bad.data())[7 + 3 + 1] = 0xFFFF | (1 << 20);
    EXPECT_FALSE(read.ReadFromBuffer(reinterpret_cast<uint8_t*>(bad.data()), sheet.GetSerializedSize()));
    // The sheet held a valid view before this call, so a failed read must leave it empty rather
    // than showing the earlier contents.
    EXPECT_EQ(read.GetPropertyCount(), 0);
    bad = storage;
    reinterpret_cast<int32_t*>(bad.data())[6] = 1000;
    EXPECT_FALSE(read.ReadFromBuffer(reinterpret_cast<uint8_t*>(bad.data()), sheet.GetSerializedSize()));
    // Twenty bytes cannot even hold the 28-byte header, so the size has to be checked before
    // header fields are used.
    EXPECT_FALSE(read.ReadFromBuffer(blob, 20));
}

namespace
{
    // Returns a vector of -9s when the name is absent. No test expects that value, so a missing
    // vector shows up as a failed comparison instead of an out-of-range index.
    Vector4f VectorNamed(const ShaderPropertySheet& sheet, const char* name)
    {
        const int i = sheet.Find(kShaderPropVector, SheetTestId(name));
        return i < 0 ? Vector4f(-9, -9, -9, -9) : sheet.GetVectorAt(i);
    }

    // Compares exactly, with no tolerance; the snapping tests depend on this to tell 1.0000005
    // from 1.
    bool SameVector(const Vector4f& a, const Vector4f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    // Overrides the two constant buffer caps for one scope. The whole caps structure is copied
    // before the body changes it and written back on destruction, so other changes made to the
    // caps inside the scope are undone as well.
    class ScopedConstantBufferCaps
    {
    public:
        ScopedConstantBufferCaps(bool supported, int alignment) : m_Saved(GetGraphicsCaps())
        {
            GetGraphicsCaps().constantBuffersSupported = supported;
            GetGraphicsCaps().minConstantBufferOffsetAlignment = alignment;
        }
        ~ScopedConstantBufferCaps() { GetGraphicsCaps() = m_Saved; }

    private:
        GraphicsCaps m_Saved;
    };
}

// Pins the size of each kind's record and the default texture record word by word. These sizes
// decide value offsets and the blob format, so changing one changes both.
TEST(ShaderPropertySheet, RecordsHaveTheirStoredSizes)
{
    const size_t sizes[kShaderPropTypeCount] = {4, 16, 64, 36, 12, 4};
    for (int kind = 0; kind < kShaderPropTypeCount; ++kind)
        EXPECT_EQ(ShaderPropertySheet::GetElementSize(ShaderPropertyType(kind)), sizes[kind]) << kind;

    const ShaderTextureProperty blank;
    const int32_t expected[9] = {0, 0, 1, 0, 0, -1, -1, -1, -1};
    int32_t words[9];
    std::memcpy(words, &blank, sizeof(words));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(words[i], expected[i]) << i;

    // A float, a texture, then a constant buffer: offsets follow creation, across kinds.
    ScopedConstantBufferCaps caps(true, 0);
    ShaderPropertySheet sheet;
    const int32_t tex = SheetTestId("ShaderSheetTests_RecTex");
    sheet.SetFloat(SheetTestId("ShaderSheetTests_RecFloat"), 1.0f);
    sheet.SetTextureWithId(tex, 3, 2);
    sheet.SetConstantBuffer(SheetTestId("ShaderSheetTests_RecBuffer"), 9, 0, 64);
    // The running total gives the offsets: the float is at 0, the texture at 4 and the buffer at 4
    // + 36 = 40, for 52 bytes in all.
    EXPECT_EQ(sheet.GetValueBytes(), 4u + 36u + 12u);
    const int buffer = sheet.GetRangeBegin(kShaderPropBuffer);
    EXPECT_EQ(ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(buffer)), 40);
    const ShaderPropertyBuffer bound = sheet.GetBuffer(buffer);
    EXPECT_EQ(bound.bufferID, 9u);
    EXPECT_EQ(bound.size, 64);
    // A raw id adds no companions.
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropVector) - sheet.GetRangeBegin(kShaderPropVector), 0);
}

// Adding a texture property through a declaration also creates three vectors named after it, with
// the suffixes _ST, _TexelSize and _HDR. The texture record caches their positions so that later
// updates can reach them without a lookup by name.
TEST(ShaderPropertySheet, TexturePropertiesOwnCompanionsThatSurviveLaterAdditions)
{
    ShaderPropertySheet sheet;
    const int32_t tex = SheetTestId("ShaderSheetTests_Comp");
    const ShaderTextureDeclaration declaration = {SheetTestId("white"), 2};
    ASSERT_GE(sheet.AddNewTextureProperty(tex, &declaration), 0);
    ShaderTextureProperty binding = sheet.GetTexture(sheet.Find(kShaderPropTexture, tex));
    EXPECT_EQ(binding.declaredDimension, 2);
    EXPECT_EQ(binding.defaultTextureName, SheetTestId("white"));
    // The declared dimension is known, but nothing is bound yet, so the bound dimension is still
    // 0.
    EXPECT_EQ(binding.textureDimension, 0);
    const struct
    {
        const char* name;
        int32_t index;
        Vector4f value;
    } companions[] = {
        {"ShaderSheetTests_Comp_ST", binding.scaleOffsetIndex, Vector4f(1, 1, 0, 0)},
        {"ShaderSheetTests_Comp_TexelSize", binding.texelSizeIndex, Vector4f(1, 1, 1, 1)},
        {"ShaderSheetTests_Comp_HDR", binding.decodeIndex, Vector4f(1, 1, 0, 0)},
    };
    for (const auto& c : companions)
    {
        const int i = sheet.Find(kShaderPropVector, SheetTestId(c.name));
        ASSERT_GE(i, 0) << c.name;
        // The cached index counts from the start of the vector range, not from the start of the
        // sheet. An absolute index would go stale as soon as a float was inserted ahead of the
        // vectors.
        EXPECT_EQ(i - sheet.GetVectorsBegin(), c.index) << c.name;
        EXPECT_TRUE(sheet.IsCompanionAt(i)) << c.name;
        EXPECT_TRUE(SameVector(sheet.GetVectorAt(i), c.value)) << c.name;
    }

    // Floats shift every vector, but the cached indices are relative to the vector range.
    sheet.SetFloat(SheetTestId("ShaderSheetTests_CompFloat"), 2.0f);
    // The texel size vector is laid out as 1/width, 1/height, width, height, so a 64 by 32 texture
    // gives (1/64, 1/32, 64, 32).
    sheet.SetTextureWithSize(tex, 7, 64, 32, 1.0f / 64.0f, 1.0f / 32.0f);
    EXPECT_TRUE(SameVector(VectorNamed(sheet, "ShaderSheetTests_Comp_TexelSize"),
        Vector4f(1.0f / 64.0f, 1.0f / 32.0f, 64.0f, 32.0f)));
    binding = sheet.GetTexture(sheet.Find(kShaderPropTexture, tex));
    EXPECT_EQ(binding.textureId, 7u);
    EXPECT_EQ(binding.textureDimension, 2);

    // No description unbinds and restores the size and decode defaults; the scale-offset stays.
    sheet.SetTextureScaleOffset(tex, Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    sheet.SetTextureFromReference(tex, nullptr);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, tex)).textureId, 0u);
    EXPECT_TRUE(SameVector(VectorNamed(sheet, "ShaderSheetTests_Comp_TexelSize"), Vector4f(1, 1, 1, 1)));
    EXPECT_TRUE(SameVector(VectorNamed(sheet, "ShaderSheetTests_Comp_ST"), Vector4f(2, 3, 0.5f, 0.25f)));

    // A binding of the wrong dimension is logged and kept.
    LogCapture log;
    TextureBindingDesc cube;
    cube.textureID = 11;
    cube.dimension = 4;
    sheet.SetTextureFromReference(tex, &cube);
    EXPECT_TRUE(log.Contains(
        "Error assigning CUBE texture to 2D texture property 'ShaderSheetTests_Comp': Dimensions must match"))
        << ::testing::PrintToString(log.Messages());
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, tex)).textureId, 11u);
}

// Scale and offset are judged as separate pairs. A pair snaps to (1, 1) or (0, 0) when both of its
// parts are close to that; if one part is clearly different, the other keeps its exact value.
TEST(ShaderPropertySheet, ScaleOffsetSnapsNearIdentityParts)
{
    const int32_t tex = SheetTestId("ShaderSheetTests_Snap");
    const struct
    {
        Vector2f scale, offset;
        Vector4f stored;
    } cases[] = {
        {Vector2f(1.0000005f, 1.0f), Vector2f(0.0f, 0.0f), Vector4f(1, 1, 0, 0)},
        {Vector2f(1.0000005f, 2.0f), Vector2f(0.0000005f, 0.0f), Vector4f(1.0000005f, 2, 0, 0)},
        {Vector2f(1.0f, 1.0f), Vector2f(0.0000005f, 0.5f), Vector4f(1, 1, 0.0000005f, 0.5f)},
    };
    for (const auto& c : cases)
    {
        ShaderPropertySheet sheet;
        sheet.SetTextureScaleOffset(tex, c.scale, c.offset);
        EXPECT_TRUE(SameVector(VectorNamed(sheet, "ShaderSheetTests_Snap_ST"), c.stored)) << c.scale.x;
    }
    // One component goes through the same snapping.
    ShaderPropertySheet sheet;
    sheet.SetTextureScaleOffset(tex, Vector2f(2, 2), Vector2f(0, 0));
    sheet.SetTextureScaleOffsetComponent(tex, 0, 1.0000005f);
    EXPECT_TRUE(SameVector(VectorNamed(sheet, "ShaderSheetTests_Snap_ST"), Vector4f(1.0000005f, 2, 0, 0)));
    // Changing y to 1 makes the whole scale pair close to identity, so the x left at 1.0000005 by
    // the previous write is snapped too. The pair is judged after the component has been merged
    // in.
    sheet.SetTextureScaleOffsetComponent(tex, 1, 1.0f);
    EXPECT_TRUE(SameVector(VectorNamed(sheet, "ShaderSheetTests_Snap_ST"), Vector4f(1, 1, 0, 0)));

    // A binding copied whole from another sheet may cache indices this sheet cannot follow: they are
    // resolved again, never written through.
    ShaderPropertySheet other;
    ShaderTextureProperty foreign;
    foreign.textureId = 4;
    foreign.textureDimension = 2;
    // This sheet has no vectors at all, so 50 lies outside its range. The write below has to
    // create the vector from the (1, 1, 0, 0) default, set x to 2, and replace the cached index
    // with the right one.
    foreign.scaleOffsetIndex = 50;
    other.SetTextureBinding(tex, foreign);
    other.SetTextureScaleOffsetComponent(tex, 0, 2.0f);
    EXPECT_TRUE(SameVector(VectorNamed(other, "ShaderSheetTests_Snap_ST"), Vector4f(2, 1, 0, 0)));
    const ShaderTextureProperty resolved = other.GetTexture(other.Find(kShaderPropTexture, tex));
    EXPECT_EQ(other.GetVectorsBegin() + resolved.scaleOffsetIndex,
        other.Find(kShaderPropVector, SheetTestId("ShaderSheetTests_Snap_ST")));
}

// Cached companion indices have meaning just within the sheet that made them. A copy therefore
// resets them to -1 and carries the companion vectors across by name.
TEST(ShaderPropertySheet, CopiedTexturePropertiesResolveTheirCompanionsAfresh)
{
    ScopedColorSpace linear(kColorSpaceLinear);
    const int32_t tex = SheetTestId("ShaderSheetTests_Copy");
    ShaderPropertySheet source;
    source.SetTextureWithSize(tex, 5, 16, 8, 0.0625f, 0.125f);
    source.SetTextureScaleOffset(tex, Vector2f(3, 3), Vector2f(0.5f, 0.5f));
    const int st = source.Find(kShaderPropVector, SheetTestId("ShaderSheetTests_Copy_ST"));
    ASSERT_GE(st, 0);

    ShaderPropertySheet target;
    // An unrelated vector is put in first, so vector positions in the target differ from those in
    // the source and an index carried over unchanged could pick the wrong one.
    target.SetVector(SheetTestId("ShaderSheetTests_CopyOther"), Vector4f(0, 0, 0, 0));
    target.CopyTextureProperty(tex, source);
    const ShaderTextureProperty copied = target.GetTexture(target.Find(kShaderPropTexture, tex));
    EXPECT_EQ(copied.textureId, 5u);
    EXPECT_EQ(copied.textureDimension, 2);
    EXPECT_EQ(copied.scaleOffsetIndex, -1);
    EXPECT_EQ(copied.texelSizeIndex, -1);
    EXPECT_EQ(copied.decodeIndex, -1);
    EXPECT_TRUE(SameVector(VectorNamed(target, "ShaderSheetTests_Copy_ST"), Vector4f(3, 3, 0.5f, 0.5f)));
    EXPECT_TRUE(SameVector(VectorNamed(target, "ShaderSheetTests_Copy_TexelSize"), Vector4f(0.0625f, 0.125f, 16, 8)));
    const int copiedST = target.Find(kShaderPropVector, SheetTestId("ShaderSheetTests_Copy_ST"));
    EXPECT_TRUE(target.IsCompanionAt(copiedST));
    EXPECT_FALSE(target.IsCompanionAt(target.Find(kShaderPropVector, SheetTestId("ShaderSheetTests_CopyOther"))));

    // A property the source lacks copies nothing.
    const int before = target.GetPropertyCount();
    target.CopyTextureProperty(SheetTestId("ShaderSheetTests_CopyMissing"), source);
    EXPECT_EQ(target.GetPropertyCount(), before);
}

// A refused call logs its reason and adds no property. Support is tested first, then the offset:
// with an alignment of 0 just offset 0 is accepted, otherwise the offset must be a multiple of the
// alignment, so with 256 an offset of 100 fails and 256 passes.
TEST(ShaderPropertySheet, ConstantBuffersAreRefusedWhereTheDeviceCannotBindThem)
{
    const int32_t id = SheetTestId("ShaderSheetTests_CB");
    const struct
    {
        bool supported;
        int alignment;
        int offset;
        const char* warning;
    } cases[] = {
        {false, 256, 0,
            "SetConstantBuffer: The current renderer does not support constant buffers. This call will have no effect."},
        {true, 0, 16,
            "SetConstantBuffer: The current renderer does not support binding constant buffers with non-zero offset. This call will have no effect."},
        {true, 256, 100,
            "SetConstantBuffer: The offset must be a multiple of SystemInfo.minConstantBufferOffsetAlignment. This call will have no effect."},
        {true, 256, 256, nullptr},
        {true, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        ScopedConstantBufferCaps caps(c.supported, c.alignment);
        LogCapture log;
        ShaderPropertySheet sheet;
        sheet.SetConstantBuffer(id, 4, c.offset, 128);
        const int found = sheet.Find(kShaderPropBuffer, id);
        if (c.warning != nullptr)
        {
            EXPECT_EQ(found, -1) << c.offset;
            EXPECT_TRUE(log.Contains(c.warning)) << ::testing::PrintToString(log.Messages());
            continue;
        }
        ASSERT_GE(found, 0) << c.offset;
        EXPECT_EQ(sheet.GetBuffer(found).offset, c.offset);
        EXPECT_TRUE(log.Messages().empty());
    }
}

// Follows who owns the arrays through reserving, copying, clearing and reading from a blob.
// Clear(true) empties the sheet but keeps its capacity, while Clear(false) gives the storage up.
TEST(ShaderPropertySheet, CopiesClearsAndViewsKeepTheirOwnStorage)
{
    ShaderPropertySheet sheet;
    EXPECT_EQ(sheet.GetOwnerFlag(), 1);
    EXPECT_FALSE(sheet.HasDynamicProperties());
    sheet.ReserveProperties(8);
    sheet.ReserveValueBytes(256);
    EXPECT_GE(sheet.GetPropertyCapacity(), 8u);
    EXPECT_GE(sheet.GetValueByteCapacity(), 256u);
    const size_t valueCapacity = sheet.GetValueByteCapacity();
    sheet.SetFloat(SheetTestId("ShaderSheetTests_Keep"), 1.0f);
    EXPECT_EQ(sheet.GetValueByteCapacity(), valueCapacity);  // no growth within the reserve
    sheet.SetOwnerFlag(0);
    sheet.ComputeHash();

    // The copy carries over the owner flag and the computed hash as well as the properties, so it
    // needs no ComputeHash call of its own. It is also unaffected by the clears of the source
    // below.
    const ShaderPropertySheet copy(kMemTempAlloc, sheet);
    EXPECT_EQ(copy.GetOwnerFlag(), 0);
    EXPECT_EQ(copy.GetHash(), sheet.GetHash());
    EXPECT_EQ(copy.GetPropertyCount(), 1);

    sheet.Clear(true);
    EXPECT_EQ(sheet.GetPropertyCount(), 0);
    EXPECT_EQ(sheet.GetValueByteCapacity(), valueCapacity);
    sheet.SetFloat(SheetTestId("ShaderSheetTests_Keep"), 1.0f);
    sheet.Clear(false);
    EXPECT_EQ(sheet.GetValueByteCapacity(), 0u);
    EXPECT_EQ(sheet.GetPropertyCapacity(), 0u);

    // A sheet read from a blob owns nothing; a copy of it owns its own arrays.
    std::vector<uint32_t> storage((copy.GetSerializedSize() + 3) / 4);
    copy.WriteToBuffer(reinterpret_cast<uint8_t*>(storage.data()));
    ShaderPropertySheet view;
    ASSERT_TRUE(view.ReadFromBuffer(reinterpret_cast<uint8_t*>(storage.data()), copy.GetSerializedSize()));
    EXPECT_FALSE(view.OwnsMemory());
    ShaderPropertySheet owned(view);
    EXPECT_TRUE(owned.OwnsMemory());
    // Emptying or overwriting the view leaves the blob as it was.
    const std::vector<uint32_t> written(storage);
    view.Clear(true);
    view.SetFloat(SheetTestId("ShaderSheetTests_Other"), 5.0f);
    EXPECT_EQ(storage, written);
    ASSERT_TRUE(view.ReadFromBuffer(reinterpret_cast<uint8_t*>(storage.data()), copy.GetSerializedSize()));
    ShaderPropertySheet different;
    different.SetFloat(SheetTestId("ShaderSheetTests_Keep"), 9.0f);
    // The new contents have the same id, kind and size as the view's, so a copy into the existing
    // arrays would fit and would overwrite the blob. Assignment has to give the view its own
    // storage instead.
    view = different;
    EXPECT_EQ(storage, written);
    EXPECT_EQ(view.GetFloatAt(0), 9.0f);
    EXPECT_TRUE(view.OwnsMemory());
    // Wiping the blob shows that the earlier copy does not point into it: the value 1.0 must still
    // be there.
    storage.assign(storage.size(), 0);
    EXPECT_EQ(owned.GetFloatAt(0), 1.0f);
}
