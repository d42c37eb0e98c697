/*
 * Checks the way from a stored subprogram to a usable variant, then two functions that judge a
 * program by its code text. CreateProgramVariant gets the subprogram, a source describing the
 * shader and the device's abilities, and a collection of property ids it adds to; it returns null
 * when the subprogram does not fit. The fixture sets up a Metal device with small limits, and
 * tests change one input at a time from there. Making the device program is a later, separate step
 * except on one renderer, and it can still add to the collected ids.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/StandardVertexProgram.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

namespace
{
    // A device whose behaviour is set by plain flags. With makesPrograms off, program creation
    // goes to the base class and the other two flags have no effect.
    class MetalVariantDevice : public RecordingGfxDevice
    {
    public:
        MetalVariantDevice() { m_RendererType = kGfxRendererMetal; }
        void SetRenderer(GfxDeviceRenderer renderer) { m_RendererType = renderer; }
        // Notes the call and does not pass it on. The data pointer is kept for a null check, not
        // for reading.
        void UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size) override
        {
            declared.push_back({buffer, data, size});
        }
        // Programs of its own, usable or not, when asked to make them.
        GpuProgram* CreateGpuProgram(int32_t type, const dynamic_array<uint8_t>& code,
            GpuProgramCreateRecord& record) override
        {
            if (!makesPrograms)
                return RecordingGfxDevice::CreateGpuProgram(type, code, record);
            ++programsMade;
            if (revisesLayout)
            {
                // Asks the creation record for new parameters, which is how a device replaces a
                // variant's layout. One of the two names is an ordinary property and the other
                // carries the built-in prefix, so a test can tell whether they are treated
                // differently.
                GpuProgramParameters* revised = record.CreateParameters();
                revised->AddValueParam("_FromDevice", 0, 0, 0, 4, -1, -1, nullptr);
                revised->AddValueParam("ludex_LightColor0", 16, 0, 0, 4, -1, -1, nullptr);
            }
            GpuProgram* program = LUDEX_NEW(GpuProgram, kMemShader)();
            // The unusable program is still returned as an object; the caller has to ask it
            // whether it is supported.
            if (!programsUsable)
                program->MarkNotSupported();
            return program;
        }
        bool makesPrograms = false;
        bool revisesLayout = false;
        bool programsUsable = true;
        int programsMade = 0;
        struct Declared
        {
            ConstantBufferHandle buffer;
            const void* data;
            size_t size;
        };
        std::vector<Declared> declared;
    };

    struct VariantBlob
    {
        std::vector<uint8_t> bytes;
        bool present = true;
    };

    // The same blob answers for any index. The pointer and size are filled in even when the blob
    // is absent, so the return value alone says whether they may be used.
    bool GetVariantBlob(void* userData, int32_t, const uint8_t** data, size_t* size)
    {
        const VariantBlob* blob = static_cast<const VariantBlob*>(userData);
        *data = blob->bytes.data();
        *size = blob->bytes.size();
        return blob->present;
    }

    // Appends the lowest byte first, whatever the machine's own order: 23 becomes the bytes 23, 0,
    // 0, 0.
    void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    class CreateProgramVariantTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The capabilities are global, so the copy is taken before the limits below change
            // them, and TearDown writes it back.
            m_SavedCaps = GetGraphicsCaps();
            // The limits are low enough that one parameter too many already exceeds them.
            GetGraphicsCaps().maxTexUnits = 2;
            GetGraphicsCaps().maxRandomWriteTargets = 1;
            m_Space.global = GetGlobalKeywordMap();
            m_Source.shaderName = "VariantShader";
            m_Source.instanceID = 77;
            m_Source.keywordSpace = &m_Space;
            m_Source.deviceTier = 2;
            // Bits 0 and 2 are supported. A subprogram asking for 0x4 fits, and one asking for 0x2
            // does not.
            m_Source.deviceRequirements = 0x5;
            m_Source.getBinaryData = GetVariantBlob;
            // The source points at the fixture's blob and does not copy it, so a test can change
            // m_Blob and the next creation sees it.
            m_Source.userData = &m_Blob;
            // A type the Metal device accepts, so a test that leaves it alone is not turned away
            // for its type.
            m_Program.m_GpuProgramType = 23;
        }
        void TearDown() override
        {
            GetGraphicsCaps() = m_SavedCaps;
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Null stays null; a variant is destroyed.
        bool Creates()
        {
            ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
            LUDEX_DELETE(variant, kMemShader);
            return variant != nullptr;
        }

        MetalVariantDevice m_Device;
        GraphicsCaps m_SavedCaps;
        ShaderKeywordSpace m_Space;
        ProgramVariantSource m_Source;
        VariantBlob m_Blob;
        SerializedSubProgram m_Program;
        // Nothing in the fixture clears this between creations, so ids from one variant are still
        // present when the next is made in the same test.
        GpuProgramUsedNames m_Used;
    };
}

TEST_F(CreateProgramVariantTest, TierRequirementsTypeAndLimitsFilterSubprograms)
{
    struct Case
    {
        int32_t tier;
        uint32_t requirements;
        int32_t type;
        int textures;
        int buffers;
        bool created;
    };
    // Each refused row breaks one rule and keeps to the others, so its refusal has one cause. The
    // 0x2 row asks for a bit missing from 0x5, and the last two rows exceed the limits of 2
    // textures and 1 buffer by one.
    const Case cases[] = {
        {3, 0, 23, 0, 0, true},    // any tier
        {2, 0x4, 23, 2, 1, true},  // the device's tier, supported requirement, at the limits
        {1, 0, 23, 0, 0, false},   // another tier
        {3, 0x2, 23, 0, 0, false},
        {3, 0, 5, 0, 0, false},  // a GL program on Metal
        {3, 0, 23, 3, 0, false},
        {3, 0, 23, 0, 2, false},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        // A fresh subprogram drops the parameters added for the row before; otherwise they would
        // pile up and exceed the limits.
        m_Program = SerializedSubProgram();
        m_Program.m_ShaderHardwareTier = c.tier;
        m_Program.m_ShaderRequirements = c.requirements;
        m_Program.m_GpuProgramType = c.type;
        for (int i = 0; i < c.textures; ++i)
            m_Program.AddTextureParam("_T", i, i, false, 2);
        for (int i = 0; i < c.buffers; ++i)
            m_Program.AddBufferParam("_B", i, 0);
        EXPECT_EQ(Creates(), c.created)
            << c.tier << " " << c.requirements << " " << c.type << " " << c.textures << " " << c.buffers;
    }
    EXPECT_TRUE(log.Contains(
        "Shader 'VariantShader' uses 3 texture parameters, more than the 2 supported by the current graphics device."));
    // Plain buffer parameters count against the random write limit, and the message calls them
    // textures.
    EXPECT_TRUE(log.Contains(
        "Shader 'VariantShader' uses 2 random write textures, more than the 1 supported by the current graphics device."));
}

TEST_F(CreateProgramVariantTest, OldInputBindingsAreRenumberedFromTheLowestTarget)
{
    LogCapture log;
    // The first argument is the channel and the second its old target. The lowest target becomes 0
    // and the others keep their distance from it: 13, 14, 15 and 16 turn into 0, 1, 2 and 3, and a
    // channel without a binding stays at -1.
    m_Program.m_Channels.Bind(0, 13);
    m_Program.m_Channels.Bind(1, 14);
    m_Program.m_Channels.Bind(2, 15);
    m_Program.m_Channels.Bind(13, 16);
    m_Program.m_Channels.Bind(40, 17);  // no such channel: skipped, never written past the map
    ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->inputMap[0], 0);
    EXPECT_EQ(variant->inputMap[2], 2);
    EXPECT_EQ(variant->inputMap[3], -1);
    EXPECT_EQ(variant->inputMap[13], 3);
    EXPECT_TRUE(variant->GetKeywords().IsEmpty());
    // Bits 0, 1, 2 and 13 are the bound channels. Bit 8 agrees with channel 40 taken modulo 32, so
    // the channel the map leaves out still shows in the mask.
    EXPECT_EQ(variant->channelMask, 0x7 | (1 << 13) | (1 << 8));
    // A lowest target of 13 is the normal case for these bindings and brings no warning.
    EXPECT_EQ(log.Count(), 0u);
    LUDEX_DELETE(variant, kMemShader);

    // A binding to target 2 lowers the base from 13 to 2. Channel 3 now maps to 0 and channel 0 to
    // 13 - 2 = 11, with a warning because the base is not the expected one.
    m_Program.m_Channels.Bind(3, 2);
    variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->inputMap[3], 0);
    EXPECT_EQ(variant->inputMap[0], 11);
    EXPECT_TRUE(log.Contains(
        "Encountered vertex attr 2 (expecting minimum to be 13). Assuming old AssetBundle and "
        "renumbering shader input bindings."));
    LUDEX_DELETE(variant, kMemShader);

    // Extreme targets from damaged data neither overflow nor reach the map.
    SerializedSubProgram extreme;
    extreme.m_GpuProgramType = 23;
    extreme.m_Channels.Bind(0, INT32_MIN);
    extreme.m_Channels.Bind(1, INT32_MAX);
    variant = CreateProgramVariant(extreme, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    // INT32_MIN is the lowest target and so becomes 0. The distance from there to INT32_MAX does
    // not fit in 32 bits, so channel 1 is left unmapped.
    EXPECT_EQ(variant->inputMap[0], 0);
    EXPECT_EQ(variant->inputMap[1], -1);
    LUDEX_DELETE(variant, kMemShader);
}

TEST_F(CreateProgramVariantTest, BuffersGetTheirKindsAndOrdinaryParametersAreCollected)
{
    LogCapture log;
    m_Program.AddVectorParam("_VariantLoose", 0, 0, 0, 4);
    // Twelve bytes are rounded up to 16, and a buffer with this name prefix gets kind 1.
    m_Program.AddConstantBuffer("LudexInstancingFoo", 12);
    m_Program.AddMatrixParam("ludex_MatrixV", 0, 0, 0, 4);
    // A stereo buffer of the wrong size is kept as an ordinary one of kind 0, with a warning; the
    // variant is still created.
    m_Program.AddConstantBuffer("LudexStereoGlobals", 64);
    ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    const std::vector<GpuProgramConstantBuffer>& buffers = variant->GetParameters().GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].kind, 1);
    EXPECT_EQ(buffers[0].size, 16);
    EXPECT_EQ(buffers[1].kind, 0);
    EXPECT_TRUE(log.Contains(
        "Expected size of LudexStereoGlobals constant buffer is 1088, but found 64 in shader "
        "'VariantShader'. Stereo rendering may not work."));
    // The loose property is collected under its id, while the built-in matrix is left out although
    // it was added to the subprogram in the same way.
    EXPECT_EQ(m_Used.count(PropertyIdFromName("_VariantLoose")), 1u);
    EXPECT_EQ(m_Used.count(PropertyIdFromName("ludex_MatrixV")), 0u);
    LUDEX_DELETE(variant, kMemShader);
}

// The per-eye stereo buffers are the device's too: filled by it at their expected size.
TEST_F(CreateProgramVariantTest, PerEyeStereoBuffersAreTheDevicesAtTheirExpectedSize)
{
    LogCapture log;
    // Kind 2 needs both a known name and the size that goes with it. LudexEyeIndex_Right has 32
    // bytes where 16 are expected and falls back to kind 0, while 32 is right for
    // LudexStereoEyeIndices_LeftRight.
    const struct
    {
        const char* name;
        int32_t size;
        int kind;
    } cases[] = {
        {"LudexStereoGlobals_LeftRight", 1088, 2},
        {"LudexEyeIndex_Left", 16, 2},
        {"LudexEyeIndex_Right", 32, 0},
        {"LudexStereoEyeIndices_LeftRight", 32, 2},
    };
    for (const auto& c : cases)
        m_Program.AddConstantBuffer(c.name, c.size);
    ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    const std::vector<GpuProgramConstantBuffer>& buffers = variant->GetParameters().GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(buffers[i].kind, cases[i].kind) << cases[i].name;
    // The whole list is compared, so the three buffers of the right size must stay silent. The
    // message says LudexStereoEyeIndex, not the name of the buffer that caused it.
    EXPECT_EQ(
        std::vector<std::string>{
            "Expected size of LudexStereoEyeIndex constant buffer is 16, but found 32 in "
            "shader 'VariantShader'. Stereo rendering may not work."},
        log.Messages());
    LUDEX_DELETE(variant, kMemShader);
}

// A buffer takes the bind index of the binding of its name (-1 without one) and is declared to the
// device, by id and rounded size, without data.
TEST_F(CreateProgramVariantTest, BuffersTakeTheirBindingsIndexAndAreDeclaredToTheDevice)
{
    m_Program.AddConstantBuffer("VariantBound", 20);
    m_Program.AddConstantBuffer("VariantUnbound", 16);
    // This binding comes before the matching one, so pairing buffers and bindings by position
    // would give the first buffer index 1 and not 5.
    m_Program.AddConstantBufferBinding("VariantOther", 1);
    m_Program.AddConstantBufferBinding("VariantBound", 5);
    ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    const std::vector<GpuProgramConstantBuffer>& buffers = variant->GetParameters().GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(5, buffers[0].bindIndex);
    EXPECT_EQ(-1, buffers[1].bindIndex);
    ASSERT_EQ(2u, m_Device.declared.size());
    const uint32_t ids[] = {uint32_t(PropertyIdFromName("VariantBound")),
        uint32_t(PropertyIdFromName("VariantUnbound"))};
    // Sizes are rounded up to a multiple of 16: 20 becomes 32, and 16 stays as it is.
    const uint32_t sizes[] = {32, 16};
    for (size_t i = 0; i < 2; ++i)
    {
        // The handle packs two values into 64 bits, the name's id in the low half and the rounded
        // size in the high half. Two buffers of one name but different sizes therefore get
        // different handles.
        EXPECT_EQ(ConstantBufferHandle(ids[i]) | ConstantBufferHandle(sizes[i]) << 32, m_Device.declared[i].buffer);
        EXPECT_EQ(nullptr, m_Device.declared[i].data);
        EXPECT_EQ(sizes[i], m_Device.declared[i].size);
    }
    LUDEX_DELETE(variant, kMemShader);
}

TEST_F(CreateProgramVariantTest, BinaryDataReplacesTheSubprogramOrIsReportedMissing)
{
    // A record with one keyword and the code "abcd".
    PutWord(m_Blob.bytes, 201806140);
    PutWord(m_Blob.bytes, 23);
    for (int i = 0; i < 4; ++i)
        PutWord(m_Blob.bytes, 0);
    PutWord(m_Blob.bytes, 1);
    // The length counts the seven letters. Eight bytes follow, because the text is padded with a
    // zero to a multiple of four; the explicit 8 in the string constructor keeps that zero.
    PutWord(m_Blob.bytes, 7);
    for (char c : std::string("FOG_EXP\0", 8))
        m_Blob.bytes.push_back(static_cast<uint8_t>(c));
    PutWord(m_Blob.bytes, 0);
    // Four bytes of code already end on a four-byte boundary, so no padding follows them.
    PutWord(m_Blob.bytes, 4);
    for (char c : std::string("abcd"))
        m_Blob.bytes.push_back(static_cast<uint8_t>(c));
    for (int i = 0; i < 5; ++i)
        PutWord(m_Blob.bytes, 0);  // source map, channels, buffers, bindings... and one spare

    // Setting the index makes the creation ask the source's callback for the record. The keyword
    // and the code checked below come from there, as m_Program has neither.
    m_Program.m_BlobIndex = 0;
    ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    EXPECT_TRUE(variant->GetKeywords().IsEnabled(18));
    EXPECT_EQ(variant->GetCode().size(), 4u);
    LUDEX_DELETE(variant, kMemShader);

    LogCapture log;
    // Six words, the keyword count, the length and the padded text take 24 + 4 + 4 + 8 = 40 bytes,
    // so the record now ends right after its keyword.
    m_Blob.bytes.resize(40);
    variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(variant, nullptr);
    // A record that cannot be loaded is dropped whole: the keyword that could still be read is not
    // kept, and the variant is made from the subprogram itself.
    EXPECT_FALSE(variant->GetKeywords().IsEnabled(18));
    EXPECT_TRUE(log.Contains("Failed to load GpuProgram from binary shader data in 'VariantShader'."));
    LUDEX_DELETE(variant, kMemShader);

    // Absent data is reported but does not stop the creation either. A null shader name is
    // replaced in the message.
    m_Blob.present = false;
    m_Source.shaderName = nullptr;
    EXPECT_TRUE(Creates());
    EXPECT_TRUE(log.Contains("Failed to find expected binary shader data in '<unknown shader>'."));
}

// On the console device kind a variant makes its device program when it is created, and one whose
// program reports itself unusable is dropped; elsewhere the program waits for the first use.
TEST_F(CreateProgramVariantTest, TheConsoleDeviceMakesTheProgramAtOnceAndDropsAnUnusableOne)
{
    m_Device.makesPrograms = true;
    m_Program.m_GpuProgramType = 26;
    // The code must not be empty at the start, or the later check that a made program took it away
    // would prove nothing.
    const uint8_t code[4] = {7, 7, 7, 7};
    m_Program.m_Code.assign(code, code + 4);
    // The last row has an unusable program too, but there no program is made during creation, so
    // the defect is not yet known and the variant is kept.
    const struct
    {
        GfxDeviceRenderer renderer;
        bool usable;
        bool created;
        int made;
    } cases[] = {
        {kGfxRendererPS4, true, true, 1},
        {kGfxRendererPS4, false, false, 1},
        {kGfxRendererD3D11, false, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        m_Device.SetRenderer(c.renderer);
        m_Device.programsUsable = c.usable;
        // The counter belongs to the device, which all rows share, so it is reset to count one
        // creation at a time.
        m_Device.programsMade = 0;
        ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
        EXPECT_EQ(c.created, variant != nullptr);
        EXPECT_EQ(c.made, m_Device.programsMade);
        if (variant != nullptr)
        {
            EXPECT_EQ(c.made != 0, variant->GetDeviceProgram() != nullptr);
            // Made programs take the variant's code with them.
            EXPECT_EQ(c.made != 0, variant->GetCode().empty());
        }
        LUDEX_DELETE(variant, kMemShader);
    }
}

// A layout the device revises while making the program tells the pass which ordinary properties
// the program reads.
TEST_F(CreateProgramVariantTest, PropertiesOfALayoutTheDeviceRevisesAreListedForThePass)
{
    // Both flags are needed, since the layout is revised inside the branch that makes programs.
    m_Device.makesPrograms = true;
    m_Device.revisesLayout = true;
    ProgramVariant* variant = CreateProgramVariant(m_Program, &m_Used, m_Source);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(0u, m_Used.count(FastPropertyName("_FromDevice").index));
    // The call takes no argument, yet it adds to m_Used: the variant remembers the collection
    // given at its creation, so that collection has to outlive this step.
    variant->CreateDeviceProgram();
    EXPECT_EQ(1u, m_Used.count(FastPropertyName("_FromDevice").index));
    // The same built-in rule as for stored parameters applies to the revised layout, so the second
    // name is not collected.
    EXPECT_EQ(0u, m_Used.count(FastPropertyName("ludex_LightColor0").index));
    LUDEX_DELETE(variant, kMemShader);
}

// False is the strong answer and needs readable GLSL without the word; types whose code is not
// read get true, even with empty code. The word must stand alone, so "discarded" and "nodiscard_"
// do not count. Comments are not stripped, so a mention in one is enough for true.
TEST(ProgramCodeMayDiscard, OnlyGlslWithoutTheWordDiscardCannotDiscard)
{
    const struct
    {
        int32_t type;
        const char* code;
        bool mayDiscard;
    } cases[] = {
        {5, "void main() { gl_FragColor = vec4(1.0); }", false},
        {5, "void main() { if (c.a < 0.5) discard; }", true},
        {5, "discard", true},
        {5, "x;\ndiscard;", true},
        {5, "// a comment that says discard", true},
        {5, "float discarded = 1.0; float nodiscard_ = 0.0;", false},
        {2, "void main() { discard; }", true},
        {8, "", false},
        {23, "fragment float4 main() { return 1; }", true},  // Metal: not read
        {1, "", true},
    };
    for (const auto& c : cases)
    {
        // The length leaves out the terminating zero, so the function has to stop at the given
        // size and not at a terminator.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.code);
        EXPECT_EQ(c.mayDiscard, ProgramCodeMayDiscard(c.type, bytes, std::strlen(c.code))) << c.type << " " << c.code;
    }
}

// Recognition needs the exact standard vertex text, program type 4, the version line and one plain
// fragment block that ends the program. What the fragment block computes does not matter as long
// as it opens no further blocks, so the rows alter one of these at a time.
TEST(ProgramCodePlacesByTransform, OnlyTheStandardVertexStageWithAPlainFragmentBlockIsRecognised)
{
    using builtin_shaders::Program;
    const char* const kBody = "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;\n";
    const char* const kUniforms = "uniform mediump vec4 _Color;\nuniform mediump sampler2D _MainTex;\n";
    const std::string standard = Program(kStandardTransformedVertex, kBody, kUniforms);
    std::string wobbling = standard;
    const std::string place = "gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));";
    // Stops the test if the standard vertex text no longer holds this statement; inserting at a
    // position that was not found would throw.
    ASSERT_NE(std::string::npos, wobbling.find(place));
    // The extra statement goes directly after the position is set. The standard text is still
    // there in full but is interrupted, so looking for its placing statement alone would wrongly
    // accept this program.
    wobbling.insert(wobbling.find(place) + place.size(), "\n    gl_Position.y += 0.1 * sin(gl_Position.x);");
    const struct
    {
        const char* what;
        int32_t type;
        std::string code;
        bool places;
    } cases[] = {
        {"the sprite shader's program", 4, standard, true},
        {"another fragment body", 4, Program(kStandardTransformedVertex, "    SV_Target0 = vs_COLOR0;\n"), true},
        {"a vertex stage that wobbles", 4, wobbling, false},
        {"a vertex stage scaling the texture coordinate", 4,
            Program(builtin_shaders::kScaledTextureVertex, kBody, kUniforms), false},
        {"the same code as another type", 5, standard, false},
        {"the same code as a Metal program", 23, standard, false},
        // Blocks the fragment body opens are the device's stages too.
        {"a fragment body closing its block to add to the vertex stage", 4,
            Program(kStandardTransformedVertex,
                "}\n#endif\n#ifdef VERTEX\nvoid wobble() {}\n#endif\n#ifdef FRAGMENT\nvoid more() {\n"),
            false},
        {"a geometry block after", 4, standard + "#ifdef GEOMETRY\nvoid main() {}\n#endif\n", false},
        {"code after the fragment block", 4, standard + "void extra() {}\n", false},
        {"no fragment block", 4, std::string(kStandardProgramVersionLine) + kStandardTransformedVertex, false},
        {"no version line", 4, standard.substr(std::strlen(kStandardProgramVersionLine)), false},
        {"nothing", 4, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The code is passed as bytes with an explicit size, which makes the last row an empty
        // range of length 0.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.code.data());
        EXPECT_EQ(c.places, ProgramCodePlacesByTransform(c.type, bytes, c.code.size()));
    }
}
