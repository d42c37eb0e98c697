/*
 * Checks how per-instance shader values are laid out in memory and where they come from. A
 * property record gives buffer, offset, stride and type, and the value for instance i goes to
 * offset + i * stride. Builtins that lie back to back form groups; the mask from
 * ComputeGroupedBuiltinMask is handed to WriteInstancesFromBlock together with the same property
 * list. Target memory is filled with 0xEE beforehand, so that stray or missing writes show up.
 * Tests that use the builtin table call InitBuiltinInstancedProperties first, which lets each run
 * on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Testing/LogCapture.h"

namespace
{
    enum
    {
        // These numbers index the builtin table and are also bit positions in the grouped mask, so
        // a group led by SHAr shows as 1u << 4.
        kSHAr = 4,
        kSHAg = 5,
        kSHAb = 6,
        kLightmapST = 12,
        kDynamicLightmapST = 13,
    };

    InstancedProperty Float4Builtin(int builtin, uint8_t buffer, uint16_t offset, uint16_t stride)
    {
        // The fields are property id, buffer, builtin number, type, component count, offset and
        // stride. The id stays 0, since the grouping cases differ only in the other fields.
        return InstancedProperty{0, buffer, uint8_t(builtin), uint8_t(kInstancedDataFloat | kInstancedTypeVector), 4,
            offset, stride};
    }

    TEST(InstancingProps, BuiltinsBackToBackInOneBufferAreGrouped)
    {
        InitBuiltinInstancedProperties();
        struct Case
        {
            const char* what;
            std::vector<InstancedProperty> properties;
            uint32_t mask;
        };
        // A group counts only when its members follow in builtin order, in one buffer, 16 bytes
        // apart, with none missing. The bit set is that of the first member; SHAg and SHAb get
        // none.
        const Case cases[] = {
            {"SHAr, SHAg, SHAb back to back",
                {Float4Builtin(kSHAr, 0, 0, 48), Float4Builtin(kSHAg, 0, 16, 48), Float4Builtin(kSHAb, 0, 32, 48)},
                1u << kSHAr},
            {"a gap after SHAr",
                {Float4Builtin(kSHAr, 0, 0, 64), Float4Builtin(kSHAg, 0, 32, 64), Float4Builtin(kSHAb, 0, 48, 64)}, 0},
            {"SHAb in another buffer",
                {Float4Builtin(kSHAr, 0, 0, 48), Float4Builtin(kSHAg, 0, 16, 48), Float4Builtin(kSHAb, 1, 32, 48)}, 0},
            {"another order",
                {Float4Builtin(kSHAg, 0, 0, 48), Float4Builtin(kSHAr, 0, 16, 48), Float4Builtin(kSHAb, 0, 32, 48)}, 0},
            {"a group cut short", {Float4Builtin(kSHAr, 0, 0, 32), Float4Builtin(kSHAg, 0, 16, 32)}, 0},
            {"both lightmap scale-offsets",
                {Float4Builtin(kLightmapST, 0, 0, 32), Float4Builtin(kDynamicLightmapST, 0, 16, 32)},
                1u << kLightmapST},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.mask, ComputeGroupedBuiltinMask(c.properties.data(), c.properties.size())) << c.what;
        // Sizes are for the whole group: three float4 make 12, builtins 7 to 10 make 16, and two
        // matrices from 14 make 32.
        EXPECT_EQ(12, InstancedBuiltinGroupFloats(kSHAr));
        EXPECT_EQ(16, InstancedBuiltinGroupFloats(7));
        EXPECT_EQ(8, InstancedBuiltinGroupFloats(kLightmapST));
        EXPECT_EQ(6, InstancedBuiltinGroupFloats(2));
        EXPECT_EQ(32, InstancedBuiltinGroupFloats(14));
        EXPECT_EQ(2, InstancedBuiltinGroupFloats(1)) << "LOD fade starts no group";
    }

    TEST(InstancingProps, BuiltinValuesFollowTheRendererData)
    {
        float value[2];
        // The second value is the first in coarser steps: 61440 is 65535 rounded down to a
        // multiple of 4096. Passing 3 instead of 0 below turns both signs.
        InstancingLODFadeValue(65535, 0, value);
        EXPECT_FLOAT_EQ(1.0f, value[0]);
        EXPECT_FLOAT_EQ(61440.0f / 65535.0f, value[1]);
        InstancingLODFadeValue(65535, 3, value);
        EXPECT_FLOAT_EQ(-1.0f, value[0]);
        EXPECT_FLOAT_EQ(-61440.0f / 65535.0f, value[1]);
        InstancingSpriteFlipValue(true, false, value);
        EXPECT_EQ(-1.0f, value[0]);
        EXPECT_EQ(1.0f, value[1]);

        Matrix4x4f world;
        world.SetIdentity();
        world(0, 0) = 2.0f;
        world(1, 3) = 5.0f;
        Matrix4x4f inverse;
        InstancingWorldToObjectValue(world, inverse);
        EXPECT_FLOAT_EQ(0.5f, inverse(0, 0));
        EXPECT_FLOAT_EQ(-5.0f, inverse(1, 3));
        // The determinant is now 2e-20, which counts as not invertible. The earlier inverse is
        // still in the output, so the zeros prove that all 16 floats are overwritten.
        world(2, 2) = 1e-20f;
        InstancingWorldToObjectValue(world, inverse);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0.0f, inverse.m_Data[i]) << "a matrix without inverse gives zeros";
    }

    TEST(InstancingProps, ValuesAreConvertedToTheSlotTypeAtEachInstance)
    {
        // An int property: 2.7 becomes 2, -2.7 becomes -2, at offset + i * stride.
        uint8_t buffer[64];
        std::memset(buffer, 0xEE, sizeof(buffer));
        // Offset 4 and stride 12 put the slots at bytes 4 and 16. Bytes 8 to 15 lie between them
        // and must keep their fill, which the check on byte 8 samples.
        const InstancedProperty count{7, 0, kInstancedOrdinaryProperty, kInstancedDataInt, 1, 4, 12};
        const float values[2] = {2.7f, -2.7f};
        WriteInstancedPropertyValues(buffer, count, 1, 2, values, "_Count");
        int32_t written[2];
        std::memcpy(&written[0], buffer + 4, 4);
        std::memcpy(&written[1], buffer + 16, 4);
        EXPECT_EQ(2, written[0]);
        EXPECT_EQ(-2, written[1]);
        EXPECT_EQ(0xEE, buffer[0]) << "bytes outside the slots stay";
        EXPECT_EQ(0xEE, buffer[8]);

        // Two halves fill the 4-byte slot. 1.0 is 0x3C00, and -0.5 is the sign bit 0x8000 plus
        // 0x3800.
        const InstancedProperty tint{8, 0, kInstancedOrdinaryProperty,
            uint8_t(kInstancedDataHalf | kInstancedTypeVector), 2, 0, 4};
        const float halves[2] = {1.0f, -0.5f};
        WriteInstancedPropertyValues(buffer, tint, 2, 1, halves, "_Tint");
        uint16_t packed[2];
        std::memcpy(packed, buffer, 4);
        EXPECT_EQ(0x3C00, packed[0]);
        EXPECT_EQ(0xB800, packed[1]);
        EXPECT_EQ(0x7C00, InstancingFloatToHalf(1e6f)) << "too large for a half: infinity";
        EXPECT_EQ(0x0001, InstancingFloatToHalf(5.96046448e-8f)) << "the smallest subnormal";
        // Halves just above 1 are 1/1024 apart, so 1 + 1/2048 lies midway between 0x3C00 and
        // 0x3C01 and takes the even one; 1 + 3/2048 lies between 0x3C01 and 0x3C02 and goes up.
        EXPECT_EQ(0x3C00, InstancingFloatToHalf(1.0f + 1.0f / 2048.0f)) << "a tie rounds to even: down";
        EXPECT_EQ(0x3C02, InstancingFloatToHalf(1.0f + 3.0f / 2048.0f)) << "a tie rounds to even: up";
    }

    TEST(InstancingProps, PropertiesNoCaseProducesAreReportedAndLeftAlone)
    {
        InitBuiltinInstancedProperties();
        uint8_t buffer[128];
        std::memset(buffer, 0xEE, sizeof(buffer));
        const float values[32] = {};
        struct Case
        {
            InstancedProperty property;
            int components;
            const char* message;
        };
        // The message depends on the kind of property: an ordinary one fails here on its component
        // count, 5 or 6, while a builtin fails when type or size doesn't match, such as builtin 14
        // with 12 floats instead of 16.
        const Case cases[] = {
            {{1, 0, kInstancedOrdinaryProperty, kInstancedDataFloat, 5, 0, 32}, 5,
                "Instancing: Ignore property '_P' because the data type is not supported. Values are undefined."},
            {{1, 0, kInstancedOrdinaryProperty, kInstancedDataInt, 6, 0, 32}, 6,
                "Instancing: Ignore property '_P' because the data type is not supported. Values are undefined."},
            {{1, 0, 1, kInstancedDataInt, 2, 0, 32}, 2, "Instancing: Unhandled property '_P'. Values are undefined."},
            {{1, 0, 14, kInstancedDataFloat | kInstancedTypeMatrix, 12, 0, 64}, 12,
                "Instancing: Unhandled property '_P'. Values are undefined."},
        };
        for (const Case& c : cases)
        {
            // A new capture per row shows that a call logs once, not once for each of the two
            // instances.
            LogCapture log;
            WriteInstancedPropertyValues(buffer, c.property, c.components, 2, values, "_P");
            ASSERT_EQ(1u, log.Messages().size());
            EXPECT_EQ(c.message, log.Messages()[0]);
            for (uint8_t byte : buffer)
                ASSERT_EQ(0xEE, byte);
        }
    }

    float FloatAt(const uint8_t* buffer, size_t offset)
    {
        float value;
        std::memcpy(&value, buffer + offset, sizeof(value));
        return value;
    }

    TEST(InstancingProps, TheBlockWriterTakesEachInstancesElementThenTheDefaults)
    {
        InitBuiltinInstancedProperties();
        const BuiltinInstancedProperty* builtins = GetBuiltinInstancedProperties();
        const int32_t tintId = PropertyIdFromName("InstancingPropsTests_Tint");
        ShaderPropertySheet block(kMemTempAlloc);
        const float tints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        block.SetArray(kShaderPropVector, tintId, tints, 2);
        Matrix4x4f worlds[2];
        worlds[0].SetIdentity();
        // Translation x is float 12 of m_Data, as the storage goes column by column; the checks at
        // 12 * 4 below rely on it.
        worlds[0](0, 3) = 10.0f;
        worlds[1].SetIdentity();
        worlds[1](0, 0) = 4.0f;
        block.SetArray(kShaderPropMatrix, builtins[14].elementId, worlds[0].m_Data, 2);
        ShaderPropertySheet defaults(kMemTempAlloc);
        defaults.SetVector(tintId, Vector4f(9, 9, 9, 9));

        // One buffer: tint (float4) at 0, probe occlusion at 16, object-to-world at 32, world-to-object
        // at 96; stride 160; three instances from instance 0, the list naming elements 1, 0, 5.
        const InstancedProperty properties[] = {
            {tintId, 0, kInstancedOrdinaryProperty, uint8_t(kInstancedDataFloat | kInstancedTypeVector), 4, 0, 160},
            {builtins[11].elementId, 0, 11, uint8_t(kInstancedDataFloat | kInstancedTypeVector), 4, 16, 160},
            {builtins[14].elementId, 0, 14, uint8_t(kInstancedDataFloat | kInstancedTypeMatrix), 16, 32, 160},
            {builtins[15].elementId, 0, 15, uint8_t(kInstancedDataFloat | kInstancedTypeMatrix), 16, 96, 160},
        };
        const uint32_t grouped = ComputeGroupedBuiltinMask(properties, 4);
        // Builtins 14 and 15 sit 64 bytes apart, at 32 and 96, so they form a group under bit 14.
        EXPECT_EQ(1u << 14, grouped);
        std::vector<uint8_t> memory(160 * 3, 0xEE);
        uint8_t* buffers[1] = {memory.data()};
        // The list steers the matrices, while the tint goes by instance number. Instance 0 thus
        // gets tint element 0 but matrix element 1, and index 5 lies beyond the two matrices
        // stored.
        const uint32_t indices[3] = {1, 0, 5};
        InstancedDrawSource source;
        source.block = &block;
        source.indices = indices;
        source.indexCount = 3;
        LogCapture quiet;
        WriteInstancesFromBlock(properties, 4, grouped, buffers, 0, 3, &defaults, source);
        EXPECT_TRUE(quiet.Messages().empty());

        // Tint: elements 0 and 1 of the block's array, then the defaults' value.
        EXPECT_EQ(1.0f, FloatAt(memory.data(), 0));
        EXPECT_EQ(5.0f, FloatAt(memory.data(), 160));
        // Instance 2 asks for tint element 2, past the array of two, so the default 9 is used.
        EXPECT_EQ(9.0f, FloatAt(memory.data(), 320));
        // Probe occlusion with no source anywhere: (1, 1, 1, 1).
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(1.0f, FloatAt(memory.data(), size_t(i) * 160 + 28));
        // Matrices by the index list: instance 0 takes element 1, instance 1 element 0, instance 2 none.
        EXPECT_EQ(4.0f, FloatAt(memory.data(), 32));
        EXPECT_EQ(0.25f, FloatAt(memory.data(), 96)) << "world-to-object is the inverse";
        EXPECT_EQ(10.0f, FloatAt(memory.data(), 160 + 32 + 12 * 4));
        EXPECT_EQ(-10.0f, FloatAt(memory.data(), 160 + 96 + 12 * 4));
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(0.0f, FloatAt(memory.data(), 320 + 32 + size_t(i) * 4)) << "beyond the array: zeros";
    }

    TEST(InstancingProps, CoefficientBlocksAreSharedByEveryInstance)
    {
        InitBuiltinInstancedProperties();
        const BuiltinInstancedProperty* builtins = GetBuiltinInstancedProperties();
        std::vector<InstancedProperty> properties;
        // Seven float4 at 16 bytes each give the stride of 112. Builtins 4 to 6 form one group and
        // 7 to 10 the next, hence bits 4 and 7.
        for (int b = 4; b <= 10; ++b)
            properties.push_back({builtins[b].elementId, 0, uint8_t(b),
                uint8_t(kInstancedDataFloat | kInstancedTypeVector), 4, uint16_t((b - 4) * 16), 112});
        const uint32_t grouped = ComputeGroupedBuiltinMask(properties.data(), properties.size());
        EXPECT_EQ((1u << 4) | (1u << 7), grouped);
        const Vector4f shA[3] = {Vector4f(1, 1, 1, 1), Vector4f(2, 2, 2, 2), Vector4f(3, 3, 3, 3)};
        ShaderPropertySheet block(kMemTempAlloc);
        // No second coefficient block: SHBr..SHC come from the block's arrays, SHC's fourth float from
        // occlusion channel 2 of the block's occlusion array.
        const float shc[8] = {7, 7, 7, 7, 8, 8, 8, 8};
        block.SetArray(kShaderPropVector, builtins[10].elementId, shc, 2);
        const float occlusion[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
        block.SetArray(kShaderPropVector, builtins[11].elementId, occlusion, 2);
        InstancedDrawSource source;
        source.block = &block;
        // These vectors supply the first group for both instances alike, while arrays in the block
        // are read per instance. No index list is set, so instance i takes element i.
        source.coefficientsA = shA;
        source.occlusionChannel = 2;
        std::vector<uint8_t> memory(112 * 2, 0xEE);
        uint8_t* buffers[1] = {memory.data()};
        WriteInstancesFromBlock(properties.data(), properties.size(), grouped, buffers, 0, 2, nullptr, source);
        for (int i = 0; i < 2; ++i)
        {
            const uint8_t* instance = memory.data() + size_t(i) * 112;
            EXPECT_EQ(1.0f, FloatAt(instance, 0));
            EXPECT_EQ(3.0f, FloatAt(instance, 44));
            EXPECT_EQ(0.0f, FloatAt(instance, 48)) << "SHBr: no array, no default";
            EXPECT_EQ(i == 0 ? 7.0f : 8.0f, FloatAt(instance, 96));
            // Byte 108 is SHC's fourth float: channel 2 of the occlusion element, 0.3 or 0.7,
            // replaces the 7 or 8 from the array.
            EXPECT_FLOAT_EQ(i == 0 ? 0.3f : 0.7f, FloatAt(instance, 108));
        }
    }
}
