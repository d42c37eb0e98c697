// Properties added while rendering: declared ones written in place, others appended once to the
// dynamic list, gamma values linearised in linear colour space.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GI/DynamicPropertySheet.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
    // The offset counts bytes into the sheet's raw value buffer, so the four floats are copied out
    // instead of being read through a cast pointer.
    Vector4f ValueAt(const DynamicPropertySheet& sheet, int32_t offset)
    {
        Vector4f value;
        std::memcpy(value.GetPtr(), sheet.GetValueAtOffset(offset), sizeof(value));
        return value;
    }

    // Sets the active colour space for one scope. The old value is read in the initialiser list,
    // before the body overwrites it, and the destructor puts it back even when an assertion leaves
    // the test early.
    struct ColorSpaceScope
    {
        explicit ColorSpaceScope(ColorSpace space) : saved(GetActiveColorSpace()) { SetActiveColorSpace(space); }
        ~ColorSpaceScope() { SetActiveColorSpace(saved); }
        ColorSpace saved;
    };
}

TEST(DynamicPropertySheet, AddsOnceReusesDeclaredPropertiesAndAppendsWithoutLookup)
{
    ColorSpaceScope gamma(kColorSpaceGamma);
    DynamicPropertySheet sheet;
    EXPECT_FALSE(sheet.HasDynamicProperties());
    sheet.SetVector(7, Vector4f(1, 2, 3, 4), 0);
    sheet.SetVector(7, Vector4f(5, 6, 7, 8), 0);
    ASSERT_EQ(1u, sheet.GetDynamicProperties().size()) << "the second set reuses the entry";
    EXPECT_TRUE(sheet.HasDynamicProperties());
    const DynamicPropertySheet::DynamicProperty entry = sheet.GetDynamicProperties()[0];
    EXPECT_EQ(int32_t(kShaderPropVector), entry.kind);
    EXPECT_EQ(7, entry.nameId);
    // The packed word keeps the byte offset in the low bits, the array size from bit 20 and the
    // gamma flag in bit 30. Size 1 at offset 0 without gamma is therefore 1 << 20.
    EXPECT_EQ(1u << 20, entry.packed) << "array size 1, offset 0, no gamma";
    EXPECT_EQ(Vector4f(5, 6, 7, 8), ValueAt(sheet, 0));

    // A float of the same id is another property.
    int32_t baseIndex = 5;
    // The vector fills bytes 0 to 15, so the float array starts at 16. An entry is matched by name
    // and kind together, which is why id 7 can be added again as a float. baseIndex goes from 5 to
    // -1 because no declared property was found.
    EXPECT_EQ(16, sheet.GetOrAddProperty(7, kShaderPropFloat, 4, DynamicPropertySheet::kFlagGamma, 3, baseIndex));
    EXPECT_EQ(-1, baseIndex);
    // Gamma flag, array size 3 and offset 16 give 0x40300010.
    EXPECT_EQ(0x40000000u | 3u << 20 | 16u, sheet.GetDynamicProperties()[1].packed);

    // A declared vector is written in place and never enters the list.
    DynamicPropertySheet declared;
    // The cast reaches the base class's SetVector, which declares the property; the three-argument
    // one would add it to the dynamic list.
    static_cast<ShaderPropertySheet&>(declared).SetVector(9, Vector4f(0, 0, 0, 0));
    declared.SetVector(9, Vector4f(1, 1, 2, 3), 0);
    EXPECT_FALSE(declared.HasDynamicProperties());
    EXPECT_EQ(Vector4f(1, 1, 2, 3), declared.GetVectorAt(declared.Find(kShaderPropVector, 9)));
    // A declared hit returns the property's own offset and reports its index through baseIndex,
    // the counterpart of the -1 above.
    EXPECT_EQ(0, declared.GetOrAddProperty(9, kShaderPropVector, 16, 0, 1, baseIndex));
    EXPECT_EQ(declared.Find(kShaderPropVector, 9), baseIndex);

    // Without lookup every call appends, past the declared property too.
    const int32_t first = declared.GetOrAddProperty(9, kShaderPropVector, 16, DynamicPropertySheet::kFlagNoLookup, 1,
        baseIndex);
    const int32_t second = declared.GetOrAddProperty(9, kShaderPropVector, 16, DynamicPropertySheet::kFlagNoLookup, 1,
        baseIndex);
    EXPECT_EQ(16, first);
    EXPECT_EQ(32, second);
    EXPECT_EQ(-1, baseIndex);
    EXPECT_EQ(2u, declared.GetDynamicProperties().size());
    EXPECT_EQ(48u, declared.GetValueBytes());
}

TEST(DynamicPropertySheet, GammaVectorsAreLinearisedInLinearSpaceKeepingW)
{
    const Vector4f colour(0.5f, 0.25f, 1.0f, 0.5f);
    // Only x, y and z are converted, and 1.0 maps to itself; w keeps its 0.5.
    const Vector4f linear(GammaToLinear(0.5f), GammaToLinear(0.25f), 1.0f, 0.5f);
    {
        ColorSpaceScope space(kColorSpaceLinear);
        DynamicPropertySheet sheet;
        sheet.SetVector(1, colour, DynamicPropertySheet::kFlagGamma);
        sheet.SetVector(2, colour, 0);
        EXPECT_EQ(linear, ValueAt(sheet, 0));
        EXPECT_EQ(colour, ValueAt(sheet, 16)) << "no flag: stored as given";

        // A declared gamma colour is converted even without the flag.
        DynamicPropertySheet declared;
        // The flag is stored with the declaration, so the later set with flags 0 still converts.
        static_cast<ShaderPropertySheet&>(declared).SetVector(3, Vector4f(0, 0, 0, 0), kShaderPropFlagGammaColor);
        declared.SetVector(3, colour, 0);
        int32_t baseIndex = -1;
        EXPECT_EQ(linear, ValueAt(declared, declared.GetOrAddProperty(3, kShaderPropVector, 16, 0, 1, baseIndex)));
    }
    // With gamma as the active space the flag changes nothing, and the colour is stored as given.
    ColorSpaceScope space(kColorSpaceGamma);
    DynamicPropertySheet sheet;
    sheet.SetVector(1, colour, DynamicPropertySheet::kFlagGamma);
    EXPECT_EQ(colour, ValueAt(sheet, 0));
}

TEST(DynamicPropertySheet, ContextHoldsTheCurrentDevicesBuiltinsAndAnEmptySheet)
{
    ShaderPropertyContext context;
    // Addresses are compared, so the context has to refer to the device's own objects and not to
    // copies.
    EXPECT_EQ(&GetGfxDevice(), context.device);
    EXPECT_EQ(&GetGfxDevice().GetBuiltinParamValues(), context.builtins);
    EXPECT_EQ(0, context.sheet.GetPropertyCount());
    EXPECT_FALSE(context.sheet.HasDynamicProperties());
}
