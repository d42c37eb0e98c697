/*
 * Checks how shader property names turn into integer ids. Built-in names resolve to ids whose top
 * two bits give the kind and whose low bits give a slot, while other names take the next number
 * from a registry shared by the whole process. Because that registry keeps its contents between
 * tests, ordinary ids are compared relative to one another and not with fixed numbers. The later
 * tests follow built-in ids into the parameter block that a recording device fills, check the
 * instanced property table against name lookups, and race several threads on one new name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Registered before start-up: queued, then given its id when the registry starts.
    FastPropertyName s_StaticProperty("FastPropertyNameTests_StaticName");
}

TEST(FastPropertyName, BuiltinNamesGetTaggedIdsWithoutUsingOrdinaryIds)
{
    // Takes an ordinary id just before the built-in lookups. The test ends by asking for before +
    // 1, which fails if a built-in name used up an ordinary id in between. Both marker names must
    // be new to the registry, since a known name would return its old id.
    const int32_t before = PropertyIdFromName("FastPropertyNameTests_Before");
    struct Case
    {
        const char* name;
        uint32_t id;
        ShaderPropertyKind kind;
    };
    // The top bits select the kind: 0xC0000000 texture, 0x80000000 matrix, 0x40000000 vector. The
    // rest is the index within that kind, so 0x40000078 is vector 120 and 0xC0000019 is texture
    // 25. Two names may share an id, as the two light colour names do with vector 0.
    const Case cases[] = {
        {"white", 0xC0000000u, kShaderPropertyBuiltinTexture},
        {"ludex_ProbeVolumeSH", 0xC0000019u, kShaderPropertyBuiltinTexture},
        {"ludex_MatrixV", 0x80000001u, kShaderPropertyBuiltinMatrix},
        {"_World2Shadow2", 0x80000008u, kShaderPropertyBuiltinMatrix},
        {"ludex_LightColor0", 0x40000000u, kShaderPropertyBuiltinVector},
        {"ludex_LightColor", 0x40000000u, kShaderPropertyBuiltinVector},
        {"ludex_HalfStereoSeparation", 0x40000078u, kShaderPropertyBuiltinVector},
    };
    for (const Case& c : cases)
    {
        FastPropertyName property;
        property.Init(c.name);
        EXPECT_EQ(static_cast<uint32_t>(property.index), c.id) << c.name;
        EXPECT_TRUE(property.IsBuiltin()) << c.name;
        EXPECT_EQ(property.GetKind(), c.kind) << c.name;
    }
    // GetName gives the table's name, also for an alias.
    EXPECT_STREQ(FastPropertyName("white").GetName(), "white");
    EXPECT_STREQ(FastPropertyName("ludex_MatrixV").GetName(), "ludex_MatrixV");
    EXPECT_STREQ(FastPropertyName("_World2Shadow2").GetName(), "ludex_WorldToShadow2");

    EXPECT_EQ(PropertyIdFromName("FastPropertyNameTests_After"), before + 1);
}

TEST(FastPropertyName, OrdinaryNamesAndUnsetIds)
{
    // The empty name owns id 0, which is distinct from the unset id. The placeholder text maps to
    // the unset id and a default-constructed property prints that same text, so the two directions
    // agree.
    EXPECT_EQ(PropertyIdFromName(""), 0);
    EXPECT_EQ(PropertyIdFromName("<noninit>"), kShaderPropertyIdUnset);
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");

    const int32_t a = PropertyIdFromName("FastPropertyNameTests_A");
    const int32_t b = PropertyIdFromName("FastPropertyNameTests_B");
    // New names get consecutive ids, and asking again for a known name returns the first id
    // without using another.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(PropertyIdFromName("FastPropertyNameTests_A"), a);
    EXPECT_FALSE(FastPropertyName::IsBuiltinId(a));
    FastPropertyName byId;
    byId.index = b;
    EXPECT_STREQ(byId.GetName(), "FastPropertyNameTests_B");

    // Names compare exactly.
    EXPECT_NE(PropertyIdFromName("fastPropertyNameTests_A"), a);
    // Only the capital L differs from a built-in name, which is enough to make this an ordinary
    // name.
    EXPECT_FALSE(FastPropertyName::IsBuiltinId(PropertyIdFromName("Ludex_MatrixV")));

    // Ids that belong to no name: one far beyond the registered names, and one just past the end
    // of each built-in range, such as texture 26 after 25 and vector 121 after 120. GetName has to
    // check the index against the range of its kind and fall back to the placeholder.
    const int32_t unused[] = {b + 1000000, static_cast<int32_t>(0xC0000000u + 26),
        static_cast<int32_t>(0x80000000u + 21), static_cast<int32_t>(0x40000000u + 121)};
    for (int32_t id : unused)
    {
        FastPropertyName property;
        property.index = id;
        EXPECT_STREQ(property.GetName(), "<noninit>") << std::hex << id;
    }

    EXPECT_TRUE(s_StaticProperty.IsValid());
    EXPECT_STREQ(s_StaticProperty.GetName(), "FastPropertyNameTests_StaticName");
}

TEST(FastPropertyName, BuiltinIdsAddressTheDeviceSlotsTheDeviceWrites)
{
    // A shader parameter resolved by name reads the slot of the device's built-in block that the
    // transform operations fill.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // The capabilities are global, so the test starts from default ones to be independent of
    // earlier tests and puts the saved copy back at the end.
    GetGraphicsCaps() = GraphicsCaps();
    RecordingGfxDevice device;
    Matrix4x4f projection, view;
    projection.SetPerspective(50.0f, 1.25f, 0.5f, 80.0f);
    view.SetTranslate(Vector3f(2, -1, -6));
    device.SetInvertProjectionMatrix(true);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetStereoEyeIndex(1);

    Matrix4x4f inverseView, viewProjection;
    InvertMatrix3x4(view, inverseView);
    // The expected product uses the device's own projection and not the matrix passed in, because
    // the device may convert it, here with inversion switched on. The elements are later compared
    // exactly, without a tolerance.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), view, viewProjection);
    struct MatrixCase
    {
        const char* name;
        const Matrix4x4f* expected;
    };
    const MatrixCase matrices[] = {{"glstate_matrix_projection", &device.GetDeviceProjectionMatrix()},
        {"ludex_MatrixV", &view}, {"ludex_MatrixInvV", &inverseView}, {"ludex_MatrixVP", &viewProjection}};
    for (const MatrixCase& c : matrices)
    {
        const FastPropertyName property(c.name);
        // This has to stop the test on a wrong kind: the index is only meaningful within its own
        // kind, and below it is used to address the matrix slots.
        ASSERT_EQ(property.GetKind(), kShaderPropertyBuiltinMatrix) << c.name;
        const Matrix4x4f& slot = device.GetBuiltinParamValues().GetMatrixParam(property.GetBuiltinIndex());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(slot[i], (*c.expected)[i]) << c.name << " element " << i;
    }

    struct VectorCase
    {
        const char* name;
        Vector4f expected;
    };
    // The x of _ProjectionParams is -1 while the projection is inverted, and eye index 1 lands in
    // x. Light 3 is not set in this test, so its slots show the defaults: position (0, 0, 0, 1)
    // and colour zero. The two position names must read the same value.
    const VectorCase vectors[] = {{"_ProjectionParams", Vector4f(-1, 0, 0, 0)},
        {"ludex_StereoEyeIndex", Vector4f(1, 0, 0, 0)}, {"ludex_LightPosition3", Vector4f(0, 0, 0, 1)},
        {"glstate_light3_position", Vector4f(0, 0, 0, 1)}, {"ludex_LightColor3", Vector4f(0, 0, 0, 0)}};
    for (const VectorCase& c : vectors)
    {
        const FastPropertyName property(c.name);
        ASSERT_EQ(property.GetKind(), kShaderPropertyBuiltinVector) << c.name;
        const Vector4f& slot = device.GetBuiltinParamValues().GetVectorParam(property.GetBuiltinIndex());
        EXPECT_EQ(slot.x, c.expected.x) << c.name;
        EXPECT_EQ(slot.y, c.expected.y) << c.name;
        EXPECT_EQ(slot.z, c.expected.z) << c.name;
        EXPECT_EQ(slot.w, c.expected.w) << c.name;
    }
    GetGraphicsCaps() = savedCaps;
}

TEST(FastPropertyName, InstancedBuiltinTableResolvesItsNames)
{
    const BuiltinInstancedProperty* table = GetBuiltinInstancedProperties();
    int groupedRecords = 0;
    // Index one past the end of the latest group. A non-zero size may stand only on a group's
    // first record: a size of 3 at i = 2 would set this to 5, so another non-zero size at 3 or 4
    // would fail the check.
    int groupEnd = 0;
    for (int i = 0; i < kBuiltinInstancedPropertyCount; ++i)
    {
        EXPECT_EQ(table[i].elementId, PropertyIdFromName(GetBuiltinInstancedPropertyElementName(i))) << i;
        EXPECT_EQ(table[i].arrayId, PropertyIdFromName(GetBuiltinInstancedPropertyArrayName(i))) << i;
        EXPECT_FALSE(FastPropertyName::IsBuiltinId(table[i].arrayId)) << i;
        if (table[i].groupSize == 0)
            continue;
        // Groups follow one another without overlapping.
        EXPECT_GE(i, groupEnd) << i;
        groupEnd = i + table[i].groupSize;
        EXPECT_LE(groupEnd, kBuiltinInstancedPropertyCount);
        groupedRecords += table[i].groupSize;
    }
    // Built-in elements keep their tagged ids; the groups cover 2 + 3 + 4 + 2 + 2 records.
    EXPECT_EQ(static_cast<uint32_t>(table[0].elementId), 0x40000000u | 65);
    EXPECT_EQ(static_cast<uint32_t>(table[4].elementId), 0x40000000u | 68);
    // Here the element and the array go by one id, and the loop has already shown that array ids
    // are ordinary ones.
    EXPECT_EQ(table[2].elementId, table[2].arrayId);
    EXPECT_EQ(table[14].GetFloatCount(), 16);
    EXPECT_EQ(table[3].GetFlag(), 1);
    EXPECT_STREQ(table[14].typeName, "float4x4");
    EXPECT_EQ(groupedRecords, 13);
}

TEST(FastPropertyNameConcurrent, ThreadsRegisteringOneNewNameShareOneId)
{
    // A name can be new only once, so every round builds its own names to get another chance at
    // the race.
    for (int round = 0; round < 20; ++round)
    {
        const std::string name = "FastPropertyNameConcurrent_" + std::to_string(round);
        // The marker takes the latest id, so the contested name must get marker + 1. The name
        // registered after the join must get marker + 2, which shows that threads losing the race
        // did not use up an id.
        const int32_t marker = PropertyIdFromName(
            ("FastPropertyNameConcurrent_marker_" + std::to_string(round)).c_str());
        constexpr int kThreads = 4;
        // Holds the threads until all of them exist. Without it the first could finish its lookup
        // before the last one started, and nothing would be contested.
        std::atomic<bool> go{false};
        int32_t ids[kThreads];
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                // Each thread writes only its own element, and the elements are read after the
                // joins, so the array needs no lock.
                ids[t] = PropertyIdFromName(name.c_str());
            });
        }
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(ids[t], marker + 1) << round;
        EXPECT_EQ(PropertyIdFromName(("FastPropertyNameConcurrent_next_" + std::to_string(round)).c_str()), marker + 2);
    }
}
