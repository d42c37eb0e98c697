// The instancing batcher's layout (globals, build, compatibility, entry layout) and the node writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/LogCapture.h"

namespace
{
    // Type code handed to the parameter calls. The tests also pass 3, which is stored as half, and
    // 7, which the batcher does not accept.
    const int kShaderTypeFloat = 0;

    // Restores the instancing globals a test changes.
    class InstancingLayoutTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The built-in table has to be filled before a test reads its ids or builds a batcher.
            InitBuiltinInstancedProperties();
            m_Saved = GetInstancingGlobals();
        }
        void TearDown() override { SetInstancingGlobals(m_Saved); }

        // One stage whose instancing buffer holds one struct array with the two object matrices.
        static void AddMatrixArray(GpuProgramParameters& stage, int elements, int stride)
        {
            const int cb = stage.AddConstantBuffer("InstancingMatrices", 2 * stride, 1);
            const int array = stage.AddStructParam(cb, "MatrixArray", 0, stride, elements);
            // The two matrices sit at 0 and 64, so the stride must be at least 128 for
            // neighbouring elements not to overlap.
            stage.AddMatrixParam("ludex_ObjectToWorldArray", 0, 0, kShaderTypeFloat, 4, 4, cb, array, nullptr);
            stage.AddMatrixParam("ludex_WorldToObjectArray", 64, 0, kShaderTypeFloat, 4, 4, cb, array, nullptr);
        }

        InstancingGlobals m_Saved;
    };

    TEST_F(InstancingLayoutTest, GlobalsFollowTheDeviceType)
    {
        struct Case
        {
            bool supported;
            int64_t bufferSize;
            int renderer;
            // Has an effect in the OpenGLES3x row alone, where 128 becomes the default maximum.
            // The other rows that pass 128 still expect 0xFFFFFFFF.
            uint32_t glLimit;
            // Bit 1 is set in every supported row. Bit 2 joins it on Metal, D3D11, OpenGLES3x and
            // OpenGLCore when the buffer size is not zero, bit 4 on the latter two, and bit 8 on
            // Metal alone, hence 11 = 1 + 2 + 8 and 7 = 1 + 2 + 4.
            uint32_t flags;
            // The usable size is capped at 65,536, so 100,000 is cut down while 16,384 stays.
            // Without support it is 0 whatever the device reports.
            uint32_t size;
            uint32_t defaultMax;
        };
        const Case cases[] = {
            {false, 65536, kGfxRendererMetal, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu},
            {true, 65536, kGfxRendererMetal, 128, 11, 65536, 0xFFFFFFFFu},
            {true, 100000, kGfxRendererOpenGLES3x, 128, 7, 65536, 128},
            {true, 16384, kGfxRendererOpenGLCore, 0xFFFFFFFFu, 7, 16384, 0xFFFFFFFFu},
            {true, 65536, kGfxRendererD3D11, 128, 3, 65536, 0xFFFFFFFFu},
            {true, 65536, kGfxRendererNull, 128, 1, 65536, 0xFFFFFFFFu},
            {true, 65536, kGfxRendererOpenGLES20, 128, 1, 65536, 0xFFFFFFFFu},
            {true, 0, kGfxRendererMetal, 128, 1, 0, 0xFFFFFFFFu},
        };
        for (const Case& c : cases)
        {
            const InstancingGlobals g = ComputeInstancingGlobals(c.supported, c.bufferSize, c.renderer, c.glLimit);
            EXPECT_EQ(c.flags, g.flags) << c.renderer << " " << c.bufferSize;
            EXPECT_EQ(c.size, g.maxConstantBufferSize) << c.renderer;
            EXPECT_EQ(c.defaultMax, g.defaultMaxInstances) << c.renderer;
        }
        // The query functions read the installed globals, so a computed set has no effect on them
        // until it is set here.
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 128));
        EXPECT_TRUE(IsInstancingSupported());
        EXPECT_TRUE(IsInstancingArraySizeRounded());
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererMetal, 128));
        EXPECT_FALSE(IsInstancingArraySizeRounded());
    }

    TEST_F(InstancingLayoutTest, BuildSizesTheChunkByTheBufferLimit)
    {
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererMetal, 128));
        GpuProgramParameters vertex;
        AddMatrixArray(vertex, 2, 128);
        // Belongs to no buffer, so it must be reported as shared and stay out of the per-instance
        // properties counted below.
        vertex.AddValueParam("_Tint", 0, 0, kShaderTypeFloat, 4, -1, -1, nullptr);
        const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&vertex, nullptr, nullptr, nullptr,
            nullptr, nullptr};
        InstancingBatcher batcher;
        batcher.Build(stages);
        EXPECT_TRUE(batcher.GetSizeFromBufferLimit());
        // (65,536 - 64) / 128 for the last property, the inverse matrix at 64.
        EXPECT_EQ(511u, batcher.GetMaxInstances());
        ASSERT_EQ(2u, batcher.GetProperties().size());
        EXPECT_EQ(14, batcher.GetProperties()[0].builtinIndex);
        EXPECT_EQ(GetBuiltinInstancedProperties()[14].elementId, batcher.GetProperties()[0].nameId);
        // The type bits combine the shape with the data type, and a float matrix comes to 32.
        EXPECT_EQ(32 | 0, batcher.GetProperties()[0].typeBits);
        EXPECT_EQ(16, batcher.GetProperties()[0].componentCount);
        // Both matrices are in the built-in mask, but only the first is in the grouped mask. The
        // inverse follows directly at 64 with the same stride, so the bit of its predecessor
        // covers it.
        EXPECT_EQ((1u << 14) | (1u << 15), batcher.GetBuiltinMask());
        EXPECT_EQ(1u << 14, batcher.GetGroupedBuiltinMask());
        ASSERT_EQ(1u, batcher.GetLastPropertyOfBuffer().size());
        // Index 1, the inverse matrix, has the highest offset in the buffer. It is the member that
        // would run past the limit first, which is why the chunk size is worked out from it.
        EXPECT_EQ(1u, batcher.GetLastPropertyOfBuffer()[0]);
        EXPECT_EQ(InstancingBatcher::kUsedShared, batcher.FindUsedProperty(PropertyIdFromName("_Tint")));

        // Two arrays in the buffer: the declared element count holds.
        GpuProgramParameters two;
        const int cb = two.AddConstantBuffer("InstancingTwo", 4096, 1);
        // Array A fills bytes 0 to 1,599 with 100 elements of 16, and B starts right behind it
        // with 60 elements of 4. An instance needs an element in both, so the smaller count, 60,
        // is the maximum.
        const int a = two.AddStructParam(cb, "A", 0, 16, 100);
        two.AddValueParam("_Color", 0, 0, kShaderTypeFloat, 4, cb, a, nullptr);
        const int b = two.AddStructParam(cb, "B", 1600, 4, 60);
        two.AddValueParam("_Glow", 0, 0, kShaderTypeFloat, 1, cb, b, nullptr);
        stages[0] = &two;
        // The same batcher is built again without a reset, and the answers below must come from
        // the new stage alone.
        batcher.Build(stages);
        EXPECT_FALSE(batcher.GetSizeFromBufferLimit());
        EXPECT_EQ(60u, batcher.GetMaxInstances());
        // The recorded kind follows the component count, four giving a vector and one a scalar. A
        // renderer's sheet must match this kind to be compatible.
        EXPECT_EQ(InstancingBatcher::kUsedVector, batcher.FindUsedProperty(PropertyIdFromName("_Color")));
        EXPECT_EQ(InstancingBatcher::kUsedScalar, batcher.FindUsedProperty(PropertyIdFromName("_Glow")));
    }

    TEST_F(InstancingLayoutTest, BuildSkipsWhatItCannotLayOut)
    {
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererMetal, 128));
        // Has to exist before Build, which emits the messages checked below.
        LogCapture log;
        GpuProgramParameters stage;
        const int plain = stage.AddConstantBuffer("PlainCB", 64, 1);
        // Array index -1 puts the value straight into the buffer, so there is no element per
        // instance to write to and the buffer is passed over.
        stage.AddValueParam("_Loose", 0, 0, kShaderTypeFloat, 4, plain, -1, nullptr);
        const int cb = stage.AddConstantBuffer("StructCB", 256, 1);
        // An element count of 0 declares a single struct and not an array, so its member cannot
        // vary by instance either.
        const int single = stage.AddStructParam(cb, "Single", 0, 16, 0);
        stage.AddValueParam("_Lonely", 0, 0, kShaderTypeFloat, 4, cb, single, nullptr);
        const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&stage, nullptr, nullptr, nullptr,
            nullptr, nullptr};
        InstancingBatcher batcher;
        batcher.Build(stages);
        EXPECT_TRUE(log.Contains("Instancing: CB 'PlainCB' has non-struct arrays. Ignoring."));
        EXPECT_TRUE(log.Contains("Instancing: Ignore non-array property 'Single' declared in CB 'StructCB'."));
        EXPECT_EQ(0xFFFFFFFFu, batcher.GetMaxInstances()) << "no usable array: not instanced";

        // Two members at one offset: the first stays; an unknown shader type adds nothing.
        batcher.Reset();
        // The last two arguments are stride and offset, so this member sits at byte 16 of a
        // 32-byte struct, and the next call claims the same place.
        batcher.AddProperty(PropertyIdFromName("_First"), 0, kShaderTypeFloat, 1, 4, 32, 16);
        batcher.AddProperty(PropertyIdFromName("_Second"), 0, kShaderTypeFloat, 1, 4, 32, 16);
        batcher.AddProperty(PropertyIdFromName("_Odd"), 0, 7, 1, 4, 32, 0);
        // Added last but placed first, because the list is kept in order of offset. Two half
        // components take 2 * 2 = 4 bytes, which replaces the stride of 0.
        batcher.AddProperty(PropertyIdFromName("_Early"), 0, 3, 1, 2, 0, 0);
        ASSERT_EQ(2u, batcher.GetProperties().size());
        EXPECT_EQ(PropertyIdFromName("_Early"), batcher.GetProperties()[0].nameId);
        EXPECT_EQ(kInstancedDataHalf | kInstancedTypeVector, batcher.GetProperties()[0].typeBits);
        EXPECT_EQ(4, batcher.GetProperties()[0].stride) << "stride 0 becomes the value size";
        EXPECT_EQ(PropertyIdFromName("_First"), batcher.GetProperties()[1].nameId);
    }

    TEST_F(InstancingLayoutTest, CompatibilityAndEntryLayout)
    {
        InstancingBatcher batcher;
        batcher.Reset();
        batcher.AddProperty(PropertyIdFromName("_Color"), 0, kShaderTypeFloat, 1, 4, 16, 0);
        GpuProgramParameters stage;
        stage.AddValueParam("_Shared", 0, 0, kShaderTypeFloat, 4, -1, -1, nullptr);
        const int cb = stage.AddConstantBuffer("Inst", 1024, 1);
        const int array = stage.AddStructParam(cb, "Arr", 0, 16, 64);
        stage.AddValueParam("_Color", 0, 0, kShaderTypeFloat, 4, cb, array, nullptr);
        const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&stage, nullptr, nullptr, nullptr,
            nullptr, nullptr};
        // After this, _Color counts as a per-instance vector and _Shared as a value for the whole
        // draw. The sheets below are judged against these two.
        batcher.Build(stages);

        ShaderPropertySheet empty;
        ShaderPropertySheet textured;
        // A texture cannot vary between the instances of one draw, so it alone rules a sheet out.
        textured.SetTextureWithId(PropertyIdFromName("_MainTex"), 5, 2);
        ShaderPropertySheet unread;
        unread.SetFloat(PropertyIdFromName("_NotRead"), 1.0f);
        ShaderPropertySheet shared;
        // The shader reads one value of this property for all instances, so a renderer with its
        // own value cannot join the batch.
        shared.SetVector(PropertyIdFromName("_Shared"), Vector4f(1, 2, 3, 4));
        ShaderPropertySheet perInstance;
        perInstance.SetVector(PropertyIdFromName("_Color"), Vector4f(1, 2, 3, 4));
        ShaderPropertySheet wrongKind;
        wrongKind.SetFloat(PropertyIdFromName("_Color"), 1.0f);
        ShaderPropertySheet array2;
        // An array under the name of a per-instance property does not give one value for one
        // instance, so the sheet is turned down even though the elements are vectors.
        const float two[8] = {};
        array2.SetArray(kShaderPropVector, PropertyIdFromName("_Color"), two, 2);
        EXPECT_TRUE(batcher.IsCompatible(nullptr));
        EXPECT_TRUE(batcher.IsCompatible(&empty));
        EXPECT_FALSE(batcher.IsCompatible(&textured));
        // A property that the shader does not read cannot change the picture, so it does no harm
        // to batching.
        EXPECT_TRUE(batcher.IsCompatible(&unread));
        EXPECT_FALSE(batcher.IsCompatible(&shared));
        EXPECT_TRUE(batcher.IsCompatible(&perInstance));
        EXPECT_FALSE(batcher.IsCompatible(&wrongKind));
        EXPECT_FALSE(batcher.IsCompatible(&array2));

        // Entry layout: one entry, then 7 SH vectors, occlusion, two lightmap vectors.
        InstanceEntryLayout layout;
        // The argument is a number of entries and the result the number of instances they hold. At
        // one entry each, 10 entries hold 10 instances.
        EXPECT_EQ(10u, batcher.GetInstanceDataLayout(10, &layout));
        EXPECT_EQ(1u, layout.perInstance);
        batcher.Reset();
        // A single SH property is enough to reserve all seven SH vectors.
        batcher.AddProperty(GetBuiltinInstancedProperties()[5].arrayId, 0, kShaderTypeFloat, 1, 4, 64, 0);
        batcher.AddProperty(GetBuiltinInstancedProperties()[13].arrayId, 0, kShaderTypeFloat, 1, 4, 64, 16);
        EXPECT_EQ(3u, batcher.GetInstanceDataLayout(30, &layout));
        // One node entry, seven SH vectors and two lightmap vectors make 10, so 30 entries hold 3
        // instances.
        EXPECT_EQ(10u, layout.perInstance);
        EXPECT_EQ(1u, layout.shSlot);
        // Slot 0 is taken by the node entry, so 0 here means that no occlusion vector is stored.
        // The lightmap vectors then follow the SH vectors directly, at 1 + 7 = 8.
        EXPECT_EQ(0u, layout.occlusionSlot);
        EXPECT_EQ(8u, layout.lightmapSlot);

        ShaderKeywordSet keywords;
        InstancingBatcher::SetInstancingKeywordMode(keywords, 2);
        EXPECT_TRUE(keywords.IsEnabled(26));
        // The modes exclude each other: choosing one also switches off the keyword of the other,
        // and mode 0 clears both.
        InstancingBatcher::SetInstancingKeywordMode(keywords, 1);
        EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordInstancingOn));
        EXPECT_FALSE(keywords.IsEnabled(26));
        InstancingBatcher::SetInstancingKeywordMode(keywords, 0);
        EXPECT_TRUE(keywords.IsEmpty());
    }

    // The node writer over a few nodes: sprites and plain renderers.
    class InstancingNodeWriterTest : public testing::Test
    {
    protected:
        void SetUp() override { InitBuiltinInstancedProperties(); }

        // Describes a built-in member of buffer 0, the only buffer that Write supplies. The shape
        // follows from the component count: 16 is a matrix, 2 to 15 a vector and 1 a scalar.
        static InstancedProperty Builtin(int builtin, uint16_t offset, uint16_t stride, uint8_t count,
            uint8_t dataType = kInstancedDataFloat)
        {
            const uint8_t shape = count == 16 ? kInstancedTypeMatrix : count > 1 ? kInstancedTypeVector : 0;
            return InstancedProperty{GetBuiltinInstancedProperties()[builtin].elementId, 0, uint8_t(builtin),
                uint8_t(dataType | shape), count, offset, stride};
        }

        // Reads the floats of one instance back from the buffer. Call it after Write, and keep
        // offset + instance * stride + 4 * count within the 4,096 bytes, since nothing here checks
        // it.
        std::vector<float> Floats(uint32_t instance, uint16_t offset, uint16_t stride, int count) const
        {
            std::vector<float> out(static_cast<size_t>(count));
            std::memcpy(out.data(), m_Buffer.data() + offset + size_t(instance) * stride,
                sizeof(float) * size_t(count));
            return out;
        }

        void Write(const std::vector<InstancedProperty>& properties, uint32_t grouped,
            const std::vector<InstanceEntry>& entries, const InstanceEntryLayout& layout, uint32_t count,
            const ShaderPropertySheet* defaults = nullptr)
        {
            // The fill byte makes a slot that was never written differ from one that was written
            // with zeros. Each call starts afresh, so nothing remains from an earlier write.
            m_Buffer.assign(4096, 0xCD);
            uint8_t* data[1] = {m_Buffer.data()};
            WriteInstancesFromNodes(properties.data(), properties.size(), grouped, data, 0, count, defaults,
                m_Nodes.data(), entries.data(), layout);
        }

        // Entries refer to these nodes by index, so a test fills this vector before it calls
        // Write.
        std::vector<RenderNode> m_Nodes;
        std::vector<uint8_t> m_Buffer;
    };

    TEST_F(InstancingNodeWriterTest, SpriteBuiltinsComeFromTheSpriteData)
    {
        SpriteRenderNodeData sprites[2] = {};
        sprites[0].color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        sprites[0].flipX = 1;
        sprites[1].color = ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f);
        sprites[1].flipY = 1;
        m_Nodes.resize(2);
        for (int i = 0; i < 2; ++i)
        {
            // The node keeps only a pointer, so the sprite data must outlive the write. Together
            // with the cleanup function below, this is how the tests set up a sprite node.
            m_Nodes[size_t(i)].customData = &sprites[i];
            m_Nodes[size_t(i)].cleanup = &CleanupSpriteRenderNode;
        }
        std::vector<InstanceEntry> entries(2);
        // The entries are crossed on purpose: instance 0 reads node 1 and instance 1 reads node 0,
        // which shows that the output follows the entries and not the nodes.
        entries[0].ids = InstanceEntryIds{1, 0, {0, 0}};
        entries[1].ids = InstanceEntryIds{0, 0, {0, 0}};
        // Flip at 0 and colour at 8 of a 32-byte struct: one group of 6 floats.
        const std::vector<InstancedProperty> properties = {Builtin(2, 0, 32, 2), Builtin(3, 8, 32, 4)};
        const uint32_t grouped = ComputeGroupedBuiltinMask(properties.data(), properties.size());
        // The flip ends at byte 8, where the colour begins, so both are written as one group and
        // only the bit of its first member, built-in 2, is set.
        EXPECT_EQ(1u << 2, grouped);
        Write(properties, grouped, entries, InstanceEntryLayout(), 2);
        // A set flip gives -1 on its axis and an unset one gives 1. Node 1 flips y, hence 1, -1
        // followed by its colour.
        EXPECT_EQ((std::vector<float>{1, -1, 1, 0, 0, 0.5f}), Floats(0, 0, 32, 6));
        EXPECT_EQ((std::vector<float>{-1, 1, 0.25f, 0.5f, 0.75f, 1}), Floats(1, 0, 32, 6));

        // A batch whose first renderer is no sprite: the warning, and the slots stay as they were.
        RenderNode plain;
        plain.instanceID = 77;
        m_Nodes.push_back(plain);
        // Only the first entry now points at the plain node. The second is still a sprite, yet its
        // slot must stay unwritten as well.
        entries[0].ids.nodeIndex = 2;
        LogCapture log;
        Write(properties, grouped, entries, InstanceEntryLayout(), 2);
        // Two instances and two sprite properties are affected, but the warning appears once for
        // the batch.
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are "
                  "undefined.",
            log.Entries()[0].message);
        EXPECT_EQ(77, log.Entries()[0].instanceID);
        EXPECT_EQ(0xCD, m_Buffer[0]);
        // Byte 20 of slot 1 lies in the last colour component, since the colour starts at 8 and
        // its fourth float at 8 + 12.
        EXPECT_EQ(0xCD, m_Buffer[32 + 20]);
    }

    TEST_F(InstancingNodeWriterTest, NodeBuiltinsAndEntryVectors)
    {
        m_Nodes.resize(2);
        m_Nodes[0].renderingLayerMask = 0x80000001u;
        m_Nodes[0].lodFade = 65535;
        m_Nodes[0].lodFadeMode = 3;
        m_Nodes[0].worldMatrix.SetIdentity();
        m_Nodes[0].worldMatrix.m_Data[12] = 5.0f;
        m_Nodes[1].worldMatrix.SetIdentity();
        m_Nodes[1].worldMatrix.m_Data[0] = 0.0f;  // singular: its inverse is zeros
        // Per instance: node entry, 7 SH vectors, the occlusion vector.
        InstanceEntryLayout layout;
        // Entries come in blocks of nine, so instance 1 starts at entry 9: its SH vectors are
        // entries 10 to 16 and its occlusion is entry 17.
        layout.perInstance = 9;
        layout.shSlot = 1;
        layout.occlusionSlot = 8;
        std::vector<InstanceEntry> entries(18);
        // Every component encodes its origin as entry * 10 + component, so a 103 in the output can
        // only be entry 10, component 3.
        for (size_t e = 0; e < entries.size(); ++e)
            for (int c = 0; c < 4; ++c)
                entries[e].value[c] = float(e * 10 + size_t(c));
        // Entries 0 and 9 lead their blocks and carry node ids in place of a vector.
        entries[0].ids = InstanceEntryIds{0, 0, {0, 0}};
        entries[9].ids = InstanceEntryIds{1, 0, {0, 0}};

        const uint16_t stride = 256;
        std::vector<InstancedProperty> properties = {Builtin(0, 0, stride, 1), Builtin(1, 4, stride, 2),
            Builtin(4, 16, stride, 4), Builtin(5, 32, stride, 4), Builtin(6, 48, stride, 4), Builtin(10, 64, stride, 4),
            Builtin(11, 80, stride, 4), Builtin(14, 96, stride, 16), Builtin(15, 160, stride, 16)};
        const uint32_t grouped = ComputeGroupedBuiltinMask(properties.data(), properties.size());
        // Built-ins 4, 5 and 6 lie back to back from byte 16, and 14 and 15 from byte 96. Each run
        // is marked by its first member only.
        EXPECT_EQ((1u << 4) | (1u << 14), grouped);
        Write(properties, grouped, entries, layout, 2);

        uint32_t layerBits;
        // The mask is compared as raw bits. Had it been converted to a float, the lowest bit of
        // 0x80000001 would be lost, as a float keeps 24 significant bits.
        std::memcpy(&layerBits, m_Buffer.data(), sizeof(layerBits));
        EXPECT_EQ(0x80000001u, layerBits);
        EXPECT_FLOAT_EQ(-1.0f, Floats(0, 4, stride, 2)[0]);
        // With fade mode 3 both values come out negative. 61,440 is 15 * 4,096, which is 65,535
        // with its low twelve bits cleared, so the second value is a coarser step of the same
        // fade, about -0.94.
        EXPECT_FLOAT_EQ(-61440.0f / 65535.0f, Floats(0, 4, stride, 2)[1]);
        EXPECT_EQ((std::vector<float>{100, 101, 102, 103}), Floats(1, 16, stride, 4)) << "SHAr of instance 1";
        // Entry 9 + 1 + 2 = 12, the third SH vector of instance 1.
        EXPECT_EQ((std::vector<float>{120, 121, 122, 123}), Floats(1, 48, stride, 4)) << "SHAb of instance 1";
        // The seventh and last SH vector, entry 1 + 6 = 7.
        EXPECT_EQ((std::vector<float>{70, 71, 72, 73}), Floats(0, 64, stride, 4)) << "SHC of instance 0";
        EXPECT_EQ((std::vector<float>{170, 171, 172, 173}), Floats(1, 80, stride, 4)) << "occlusion of instance 1";
        EXPECT_FLOAT_EQ(5.0f, Floats(0, 96, stride, 16)[12]);
        // The inverse of a move by 5 along x is a move by -5.
        EXPECT_FLOAT_EQ(-5.0f, Floats(0, 160, stride, 16)[12]);
        EXPECT_EQ(std::vector<float>(16, 0.0f), Floats(1, 160, stride, 16));
    }

    TEST_F(InstancingNodeWriterTest, OrdinaryPropertiesTakeTheBlockThenTheDefaults)
    {
        SpriteRenderNodeData sprite = {};
        ShaderPropertySheet block;
        block.SetFloat(PropertyIdFromName("_Level"), 2.7f);
        sprite.properties = &block;
        m_Nodes.resize(2);
        m_Nodes[0].customData = &sprite;
        m_Nodes[0].cleanup = &CleanupSpriteRenderNode;
        std::vector<InstanceEntry> entries(3);
        entries[0].ids = InstanceEntryIds{0, 0, {0, 0}};
        // Two instances share one node, so both must take their level from the same block.
        entries[1].ids = InstanceEntryIds{0, 0, {0, 0}};
        entries[2].ids = InstanceEntryIds{1, 0, {0, 0}};
        ShaderPropertySheet defaults;
        defaults.SetFloat(PropertyIdFromName("_Level"), -2.7f);
        defaults.SetVector(PropertyIdFromName("_Tint"), Vector4f(1, 2, 3, 4));
        // The members fill the 32-byte struct without gaps: an int at 0, three floats at 4 and
        // four floats at 16.
        const std::vector<InstancedProperty> properties = {
            InstancedProperty{PropertyIdFromName("_Level"), 0, kInstancedOrdinaryProperty, kInstancedDataInt, 1, 0, 32},
            InstancedProperty{PropertyIdFromName("_Tint"), 0, kInstancedOrdinaryProperty,
                kInstancedDataFloat | kInstancedTypeVector, 3, 4, 32},
            InstancedProperty{PropertyIdFromName("_Absent"), 0, kInstancedOrdinaryProperty,
                kInstancedDataFloat | kInstancedTypeVector, 4, 16, 32}};
        Write(properties, 0, entries, InstanceEntryLayout(), 3, &defaults);
        // Read as integers because the property is declared with integer data, although the sheets
        // hold floats.
        int32_t levels[3];
        for (uint32_t i = 0; i < 3; ++i)
            std::memcpy(&levels[i], m_Buffer.data() + size_t(i) * 32, sizeof(int32_t));
        EXPECT_EQ(2, levels[0]);
        EXPECT_EQ(2, levels[1]);
        EXPECT_EQ(-2, levels[2]) << "no block: the defaults' value, truncated toward zero";
        // The default has four components but the property only three. A fourth would land on byte
        // 16, where _Absent begins.
        EXPECT_EQ((std::vector<float>{1, 2, 3}), Floats(2, 4, 32, 3));
        // Neither the block nor the defaults know this property, so zeros are written. The slot
        // does not keep its fill bytes.
        EXPECT_EQ(std::vector<float>(4, 0.0f), Floats(1, 16, 32, 4));
    }
    // A renderer's own sheets (one per material slot here) give its instances their values.
    TEST_F(InstancingNodeWriterTest, OrdinaryPropertiesTakeTheRenderersSheetOfTheSubMesh)
    {
        SharedPropertySheet* slotOne = SharedPropertySheet::Create();
        slotOne->sheet.SetFloat(PropertyIdFromName("_Level"), 5.0f);
        // Indexed by the second id of an entry. Slot 0 has no sheet, so a lookup there has to fall
        // through to the next source.
        SharedPropertySheet* sheets[2] = {nullptr, slotOne};
        SpriteRenderNodeData sprite = {};
        ShaderPropertySheet spriteSheet;
        spriteSheet.SetFloat(PropertyIdFromName("_Level"), 7.0f);
        sprite.properties = &spriteSheet;
        m_Nodes.resize(2);
        m_Nodes[0].propertySheets = sheets;
        m_Nodes[0].propertySheetCount = 2;
        // Copied before the sprite data is attached, so both nodes share the sheets but only node
        // 1 has a sprite sheet to fall back on.
        m_Nodes[1] = m_Nodes[0];
        m_Nodes[1].customData = &sprite;
        m_Nodes[1].cleanup = &CleanupSpriteRenderNode;
        std::vector<InstanceEntry> entries(4);
        // The four entries pair each node with slot 1 and then slot 0, which covers the whole
        // order of lookup: the sheet of the slot, then the sprite's sheet, then the defaults.
        entries[0].ids = InstanceEntryIds{0, 1, {0, 0}};
        entries[1].ids = InstanceEntryIds{0, 0, {0, 0}};
        entries[2].ids = InstanceEntryIds{1, 1, {0, 0}};
        entries[3].ids = InstanceEntryIds{1, 0, {0, 0}};
        ShaderPropertySheet defaults;
        defaults.SetFloat(PropertyIdFromName("_Level"), -1.0f);
        const std::vector<InstancedProperty> properties = {InstancedProperty{PropertyIdFromName("_Level"), 0,
            kInstancedOrdinaryProperty, kInstancedDataFloat, 1, 0, 16}};
        Write(properties, 0, entries, InstanceEntryLayout(), 4, &defaults);
        EXPECT_EQ((std::vector<float>{5}), Floats(0, 0, 16, 1));
        EXPECT_EQ((std::vector<float>{-1}), Floats(1, 0, 16, 1)) << "slot 0 has no sheet: the defaults";
        EXPECT_EQ((std::vector<float>{5}), Floats(2, 0, 16, 1)) << "the renderer's sheet before the sprite's";
        // Slot 0 is empty here too, but this node has a sprite, so 7 from its sheet comes before
        // the default of -1.
        EXPECT_EQ((std::vector<float>{7}), Floats(3, 0, 16, 1));
        // One filled slot is enough for the node to count as having a block, even though slot 0
        // returns null below.
        EXPECT_TRUE(RenderNodeHasPropertyBlock(m_Nodes[0]));
        EXPECT_EQ(&slotOne->sheet, GetRenderNodePropertyBlock(m_Nodes[0], 1));
        EXPECT_EQ(nullptr, GetRenderNodePropertyBlock(m_Nodes[0], 0));
        // The nodes point at the sheet array, so they go before the sheet is released.
        m_Nodes.clear();
        slotOne->Release();
    }
}
