/*
 * Drives a whole OpenGL ES device the way an engine would and checks what comes out: pixels read
 * back, GL calls recorded by spies, log messages, and the device's own counters and shadow state.
 * A drawing test usually sets a colour target, makes a program current with a values block, draws,
 * and then reads pixels or counters, in that order, since a draw uses whatever target and program
 * are current. Most tests share a fixture that supplies a device and the colour program, while the
 * start-up test goes through the device factory itself. Graphics caps, boot settings, set-up hooks
 * and the call log are global, so tests that change them put them back or clear them around the
 * part they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/LogCapture.h"

namespace
{
    // Both stages live in one text, split by the VERTEX and FRAGMENT guards. The uniforms are read
    // in the shader bodies because a GLSL linker may drop those that are not. Reading the last
    // element, _Cutoff[2] or column 3 of the world matrix, also matters: a linker may report an
    // array only up to its highest used index, so the reflected size of 3 depends on index 2 being
    // read.
    const char* const kReflectedProgramSource = R"(#version 300 es
#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
uniform highp vec4 hlslcc_mtx4x4ludex_ObjectToWorld[4];
uniform highp mat4 _Extra;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4ludex_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4ludex_ObjectToWorld[1] *
        in_POSITION0.y + hlslcc_mtx4x4ludex_ObjectToWorld[3] + _Extra[0];
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Tint;
uniform mediump float _Cutoff[3];
uniform sampler2D _MainTex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Tint + vec4(_Cutoff[2]);
}
#endif
)";

    // Pixels are tightly packed RGBA8 rows, so the byte index is (y * width + x) * 4 + channel.
    // For width 64, pixel (26, 26), channel 0, that is (1664 + 26) * 4 = 6760. Row 0 is the bottom
    // one when the bytes come from ReadPixels. The caller keeps x, y and channel within the image.
    uint8_t At(const std::vector<uint8_t>& pixels, int width, int x, int y, int channel)
    {
        return pixels[(static_cast<size_t>(y) * width + x) * 4 + channel];
    }

    // The file in the source tree: the build folder sits inside it.
    std::string FindSourceFileForTest(const std::string& relative)
    {
        // readlink adds no terminating zero, so the string is built from the returned length. A
        // failed call returns -1, and the search then starts from the current folder.
        char executable[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
        std::string folder = length > 0 ? std::string(executable, static_cast<size_t>(length)) : std::string(".");
        // The first pass cuts off the executable's own name and each later one goes a folder up:
        // from /src/build/bin/tests it tries /src/build/bin, /src/build and then /src. With no
        // slash left, find_last_of gives npos and substr keeps the folder as it is, so the
        // remaining passes repeat the same candidate and do no harm.
        for (int up = 0; up < 8; ++up)
        {
            folder = folder.substr(0, folder.find_last_of('/'));
            std::string candidate = folder + "/" + relative;
            if (access(candidate.c_str(), R_OK) == 0)
                return candidate;
        }
        // With no readable candidate the relative path goes back unchanged, so the caller's own
        // open fails and its message can name the file.
        return relative;
    }

    // The hook is a plain function without arguments, so the choice reaches it through this
    // variable. It has to be set before InitializeGfxDevice is called.
    int SelectedApiForTest = 3;
    int SelectedApiHook()
    {
        return SelectedApiForTest;
    }
}

// Start-up through the device factory, one renderer choice at a time.
TEST(GfxDeviceGLESCreation, InitializeGfxDeviceReachesTheFactoryByRenderer)
{
    // The last argument 0 keeps a value already in the environment. The variable limits the
    // threads of Mesa's software rasteriser, so it is set before the display is opened and a
    // driver can start.
    setenv("LP_NUM_THREADS", "2", 0);
    core::string reason;
    if (!InitializeDisplayEGL(&reason))
        GTEST_SKIP() << reason.c_str();
    // The caps are one global object that a start-up fills in for its own context. This copy is
    // put back after each case, so the ES 2.0 run does not start from, or leave behind, another
    // context's caps.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // One start-up: the API number the hook answers with, then the renderer, context level and log
    // text that must follow from it. Choice 3 is expected to give level 2 (ES 3.0), and choice 2
    // level 1 (ES 2.0).
    struct Case
    {
        int selectedApi;
        GfxDeviceRenderer renderer;
        int level;
        const char* log;
    };
    const Case cases[] = {
        {3, kGfxRendererOpenGLES3x, 2, "graphics device ; Context level  <OpenGL ES 3.0> ; Context handle"},
        {2, kGfxRendererOpenGLES20, 1, "graphics device ; Context level  <OpenGL ES 2.0> ; Context handle"},
    };
    // The device itself, not the client that stands in front of it in the threaded modes.
    GetBootConfig().InitFromText(nullptr, 0, "force-gfx-direct=1\n");
    for (const Case& c : cases)
    {
        GfxDeviceSetupHooks hooks;
        hooks.getSelectedGraphicsAPI = SelectedApiHook;
        // The hooks go in before the device is made, because the factory asks them which API to
        // use while it runs.
        SetGfxDeviceSetupHooks(hooks);
        SelectedApiForTest = c.selectedApi;
        LogCapture log;
        GfxDevice* device = InitializeGfxDevice();
        ASSERT_NE(device, nullptr) << c.selectedApi;
        EXPECT_EQ(device->GetRenderer(), c.renderer);
        // The cast is valid because the boot option above asks for the direct device; a client
        // object in front of it would not be a GfxDeviceGLES.
        EXPECT_EQ(static_cast<GfxDeviceGLES*>(device)->GetContextLevel(), c.level);
        EXPECT_TRUE(device->QueryGraphicsCapsFlag());
        EXPECT_NE(log.ConsoleText().find(c.log), std::string::npos) << log.ConsoleText();
        EXPECT_EQ(&GetGfxDevice(), device);
        // The device goes first, and the global GLES pointer must be null afterwards. Hooks,
        // program factory and caps are reset next, so the following case starts from the same
        // state as the first.
        DestroyGfxDevice();
        EXPECT_EQ(GetGfxDeviceGLES(), nullptr);
        SetGfxDeviceSetupHooks(GfxDeviceSetupHooks());
        SetGlslGpuProgramCreateFunction(nullptr);
        GetGraphicsCaps() = savedCaps;
    }
    GetBootConfig().Clear();
}

TEST(GfxDeviceGLESCreation, ContextLevelNamesFollowTheClampedArgument)
{
    // The names begin with a space, which is why the start-up log text above has two spaces
    // between "Context level" and the bracket.
    EXPECT_STREQ(GetContextLevelName(0), " <OpenGL>");
    EXPECT_STREQ(GetContextLevelName(4), " <OpenGL ES 3.1 AEP>");
    EXPECT_STREQ(GetContextLevelName(13), " <OpenGL 4.5>");
}

TEST(GlslPatchesGLES, StagesSplitFromTheCombinedSource)
{
    core::string stages[kGlslStageCount];
    // A block of two characters or fewer is no stage.
    GlslGpuProgramGLES::SplitStages(
        "#version 300 es\n#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\n"
        "void main(){}\n#endif\n#ifdef GEOMETRY\n#endif\n",
        stages);
    // A stage is the text before the first guard followed by the body of its own block. The empty
    // line is the line end left after "#ifdef VERTEX", and the line end just before "#endif" is
    // dropped.
    EXPECT_EQ(stages[kGlslVertex], "#version 300 es\n\nvoid main(){}");
    EXPECT_EQ(stages[kGlslFragment], "#version 300 es\n\nvoid main(){}");
    // The GEOMETRY block holds a single line end between its guards, one character, so it counts
    // as absent. HULL has no block at all and ends up just as empty.
    EXPECT_TRUE(stages[kGlslGeometry].empty());
    EXPECT_TRUE(stages[kGlslHull].empty());
}

TEST_F(GfxDeviceGLESTest, DeviceStartsAtTheTopLevelWithItsDefaults)
{
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(m_Device->GetContextLevel(), kGfxLevelES32);
    EXPECT_TRUE(m_Device->QueryGraphicsCapsFlag());
    EXPECT_EQ(GetGfxDeviceGLES(), m_Device);
    EXPECT_EQ(gDeviceStateGLES, &m_Device->GetState());
    EXPECT_EQ(gGL, &m_Device->GetApi());
    EXPECT_EQ(m_Device->GetState().barrierMask, 0x3C2Fu);
    EXPECT_EQ(m_Device->GetState().barrierClock, 1u);
    // Asking for sRGB writes has no effect on this fixture's device: the getter still answers
    // false after the request.
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    EXPECT_TRUE(m_Device->IsDeviceReady());
}

// A GPU fence stands for the frame being recorded: it passes once the GPU has completed that frame.
TEST_F(GfxDeviceGLESTest, FrameFencesPassOnceTheirFrameHasCompleted)
{
    // The fence receives a plain number for the frame in progress. Completion is later asked for
    // by that number, so the fence object itself is not needed again.
    GPUFence fence{};
    m_Device->SetFrameFenceBase(&fence);
    const uint64_t value = fence.frameFence.value.load();
    EXPECT_FALSE(m_Device->HasFrameFenceCompleted(value));
    m_Device->SubmitCommands();
    bool passed = false;
    // The GPU finishes on its own time, so the test runs further frames and asks after each one.
    // The loop is bounded at eight so that a fence that never passes fails the test instead of
    // hanging it.
    for (int frame = 0; frame < 8 && !passed; ++frame)
    {
        m_Device->BeginFrame();
        m_Device->EndFrame();
        m_Device->GetApi().Submit(1);
        passed = m_Device->HasFrameFenceCompleted(value);
    }
    EXPECT_TRUE(passed);
    GPUFence next{};
    m_Device->SetFrameFenceBase(&next);
    // Values grow from frame to frame, which lets a single comparison tell old frames from new
    // ones. The later fence must still be open although the earlier one has passed.
    EXPECT_GT(next.frameFence.value.load(), value);
    EXPECT_FALSE(m_Device->HasFrameFenceCompleted(next.frameFence.value.load()));
}

TEST_F(GfxDeviceGLESTest, VersionLineIsRewrittenForTheContextUnlessItIs100)
{
    // The expected text below keeps the uniform-location define at 1, which holds for a context
    // with explicit uniform locations, so that is made certain first.
    ASSERT_TRUE(GetGraphicsCaps().hasExplicitUniformLocations);
    core::string text = "#version 300 es\n#define LUDEX_SUPPORTS_UNIFORM_LOCATION 1\nvoid main(){}";
    GlslGpuProgramGLES::PatchVertexText(text);
    // The context is ES 3.2, so 300 becomes 320 while the rest of the text stays the same. Version
    // 100 is a different language with attribute and varying, so raising its number would break
    // the source.
    EXPECT_EQ(text, "#version 320 es\n#define LUDEX_SUPPORTS_UNIFORM_LOCATION 1\nvoid main(){}");
    core::string old = "#version 100\nvoid main(){}";
    GlslGpuProgramGLES::PatchFragmentText(old, true);
    EXPECT_EQ(old, "#version 100\nvoid main(){}");
    // The guard is overwritten by a condition that is always true, padded with blanks so that the
    // line keeps its width, and the index define changes one digit. This text has no version line,
    // which shows that these replacements do not depend on one.
    core::string precision = "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define LUDEX_DYNAMIC_INDEX_ES2 0\n";
    GlslGpuProgramGLES::PatchFragmentText(precision, true);
    EXPECT_EQ(precision, "#if 1                            \n#define LUDEX_DYNAMIC_INDEX_ES2 1\n");
}

TEST_F(GfxDeviceGLESTest, ProgramCompilesLinksAndReflectsItsUniforms)
{
    GlslGpuProgramGLES* program = CreateProgram(kReflectedProgramSource);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->IsStagePresent(kGlslVertex));
    EXPECT_TRUE(program->IsStagePresent(kGlslFragment));
    EXPECT_FALSE(program->IsStagePresent(kGlslGeometry));
    // Channels 0 (position) and 4 (first texture coordinate), at locations 0 and 1.
    EXPECT_EQ(program->GetVertexInputChannelMask(), 0x11);

    const GpuProgramParameters& parameters = Parameters(program);
    // The flags start false and are set by name, so the test does not depend on the order of the
    // parameters, and a missing parameter fails just like one of the wrong shape. An arraySize of
    // 0 means a plain value, not an array: _Tint has 0, _Cutoff has 3.
    bool tint = false, cutoff = false, extra = false;
    for (const GpuProgramValueParam& value : parameters.GetGlobalValues())
    {
        if (value.nameID == PropertyIdFromName("_Tint"))
            tint = value.columns == 4 && value.rows == 1 && value.arraySize == 0;
        if (value.nameID == PropertyIdFromName("_Cutoff"))
            cutoff = value.columns == 1 && value.arraySize == 3;
        if (value.nameID == PropertyIdFromName("_Extra"))
            extra = value.rows == 4 && value.columns == 4 && value.isMatrix == kGpuMatrixFlagMatrix;
    }
    EXPECT_TRUE(tint);
    EXPECT_TRUE(cutoff);
    EXPECT_TRUE(extra);
    ASSERT_EQ(parameters.GetTextureParams().size(), 1u);
    EXPECT_EQ(parameters.GetTextureParams()[0].nameID, PropertyIdFromName("_MainTex"));
    EXPECT_EQ(parameters.GetTextureParams()[0].dimension, 2);
    // The world matrix in its vec4-column form is a built-in, not a parameter.
    const UniformIndexListsGLES& lists = program->GetUniformIndexLists();
    // A location of 0 or more means the program has the built-in; a negative one means it does
    // not, as for the view matrix, which this source never declares. The vectorArray flag records
    // that the matrix was declared as four vec4 columns and not as a mat4.
    EXPECT_GE(lists.builtins[kPerDrawObjectToWorld].location, 0);
    EXPECT_EQ(lists.builtins[kPerDrawObjectToWorld].vectorArray, 1);
    EXPECT_LT(lists.builtins[kPerDrawMatrixV].location, 0);
    // The cache runs parallel to the global values, one entry for each. Built-ins such as the
    // world matrix are in neither.
    EXPECT_EQ(program->GetUniformCache().size(), parameters.GetGlobalValues().size());
}

// Atomic counters named "<buffer>_counter" become the counters of their storage blocks (binding and byte offset
// of the counter's buffer); one without its block is a buffer parameter of its own, bound nowhere. Storage blocks
// take one entry per binding point up to the highest in use.
TEST_F(GfxDeviceGLESTest, AtomicCountersJoinTheirStorageBlocks)
{
    // Storage blocks and atomic counters arrived with ES 3.1, together with compute shaders, so
    // the compute capability stands for them here.
    if (!(GetGraphicsCaps().shaderCaps & kShaderCapsCompute))
        GTEST_SKIP() << "no compute shaders on this context";
    const char* const source = R"(#version 310 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = in_POSITION0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(std430, binding = 1) buffer _Items { highp uint items[]; };
layout(binding = 0, offset = 4) uniform atomic_uint _Items_counter;
layout(binding = 2, offset = 8) uniform atomic_uint _Loose_counter;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    highp uint i = atomicCounterIncrement(_Items_counter);
    items[i] = atomicCounterIncrement(_Loose_counter);
    SV_Target0 = vec4(1.0);
}
#endif
)";
    GlslGpuProgramGLES* program = CreateProgram(source);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // What one buffer parameter must hold; -1 stands for bound nowhere or without a counter.
    struct Expected
    {
        const char* name;
        int binding, counterBinding, counterOffset;
    };
    // Binding point 0 has no block: its entry has no name and is bound nowhere.
    const Expected expected[] = {{"", -1, -1, -1}, {"_Items", 1, 0, 4}, {"_Loose", -1, 2, 8}};
    const dynamic_array<GpuProgramBufferParam>& buffers = Parameters(program).GetBufferParams();
    // Binding points 0 and 1 give two entries and the counter without a block adds one, so 2 + 1 =
    // 3. The size is asserted because the loop below indexes the array without a check of its own.
    ASSERT_EQ(3u, buffers.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(PropertyIdFromName(expected[i].name), buffers[i].nameID) << expected[i].name;
        EXPECT_EQ(expected[i].binding, buffers[i].index) << expected[i].name;
        EXPECT_EQ(expected[i].counterBinding, buffers[i].counterBinding) << expected[i].name;
        EXPECT_EQ(expected[i].counterOffset, buffers[i].counterOffset) << expected[i].name;
    }

    // An append buffer in random-write slot 1 takes the counter binding of the block at binding 1 at a draw (the
    // entry of binding point 0 keeps the slots and entries in step): its counter moves into the atomic-counter
    // buffer's slot of the entry's offset.
    if (!(GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite))
        return;
    // A buffer of 64 bytes with a stride of 4 holds 16 uints, the element type of the _Items
    // block. The id is taken before the buffer is made, since the random-write slot below is bound
    // by id and not by pointer.
    GfxBufferDesc desc;
    desc.size = 64;
    desc.stride = 4;
    desc.target = kBufferFlagAppend;
    desc.bufferID = m_Device->CreateBufferID();
    GfxBuffer* append = m_Device->CreateBuffer(desc);
    m_Buffers.push_back(append);
    m_Device->UpdateBuffer(append, nullptr, 0);
    ColorTarget(4, 4);
    UseProgram(program);
    m_Device->SetRandomWriteTargetBuffer(1, desc.bufferID);
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
    m_Device->ClearRandomWriteTargets();
    const ComputeBufferRecordGLES* record = static_cast<BufferGLES*>(append)->GetComputeRecord();
    ASSERT_NE(record, nullptr);
    // The values come from the _Items entry: counter binding 0 and byte offset 4. An atomic
    // counter takes 4 bytes, so offset 4 is slot 4 / 4 = 1.
    EXPECT_EQ(record->counterBinding, 0);
    EXPECT_EQ(record->counterSlot, 1);
}

TEST_F(GfxDeviceGLESTest, MisshapenVectorisedMatricesAreDroppedWithAMessageNamingTheObject)
{
    // Both uniforms carry the name prefix of a matrix stored as vectors, but the first is a lone
    // float and the second claims five by four. The shader is valid GLSL and links, so it is the
    // reflection step that has to turn them away.
    const char* const source = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp float hlslcc_mtx4x4_Scalar;
uniform highp vec4 hlslcc_mtx5x4_Wide[4];
void main()
{
    gl_Position = in_POSITION0 * hlslcc_mtx4x4_Scalar + hlslcc_mtx5x4_Wide[1];
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0);
}
#endif
)";
    GlslGpuProgramGLES* program = CreateProgram(source);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(Parameters(program).GetGlobalValues().empty());
    LogCapture log;
    GpuProgramParameters parameters;
    // The program was already reflected when it was created, before the log capture existed.
    // Filling a fresh parameter object runs the reflection again with the capture active. 77 is an
    // arbitrary object id that the messages must carry.
    GpuProgramParamsGLES::FillFromProgram(program->GetCurrentVariant().program, parameters, nullptr, nullptr, 77);
    const char* const expected[] = {"GLSL: Invalid type in hlslcc vectorized matrix",
        "GLSL: Invalid matrix dimensions in shader!"};
    for (const char* message : expected)
    {
        // Every entry with the message is checked for the object id, not just the first, and the
        // flag separately catches a message that never came.
        bool found = false;
        for (const CapturedLogEntry& entry : log.Entries())
        {
            if (entry.message.find(message) == std::string::npos)
                continue;
            found = true;
            EXPECT_EQ(77, entry.instanceID) << message;
        }
        EXPECT_TRUE(found) << message;
    }
    EXPECT_TRUE(parameters.GetGlobalValues().empty());
}

TEST_F(GfxDeviceGLESTest, FailedProgramsStayUnsupportedWithANote)
{
    struct Case
    {
        const char* source;
        const char* message;
    };
    // The first source fails to compile because it calls an undeclared function; the second has no
    // stages at all. A null message means the log is not looked at for that case. Both still yield
    // a program object, which reports itself unsupported and holds no variant.
    const Case cases[] = {
        {"#version 300 es\n#ifdef VERTEX\nvoid main(){ undefined(); }\n#endif\n#ifdef FRAGMENT\nprecision mediump "
         "float;\nout vec4 c;\nvoid main(){ c = vec4(1); }\n#endif\n",
            "Note: Creation of internal variant of shader '<unknown>' failed."},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        GlslGpuProgramGLES* program = CreateProgram(c.source);
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(program->GetVariantCount(), 0u);
        if (c.message)
        {
            EXPECT_NE(log.ConsoleText().find(c.message), std::string::npos) << log.ConsoleText();
        }
    }
}

// Each refusal of the program's own checks is an error logged under the program's source name.
TEST_F(GfxDeviceGLESTest, ProgramRefusalsAreErrorsUnderTheProgramsSourceName)
{
    // This is a reference into the live caps and the line below takes a copy, so writing through
    // it changes what the next program creation sees.
    GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    const GraphicsCapsGLES saved = gles;
    const char* const fragment =
        "#ifdef FRAGMENT\nprecision mediump float;\nout vec4 c;\nvoid main(){ c = vec4(1); }\n"
        "#endif\n";
    struct Case
    {
        int maxVertexAttribs;
        bool vertexTextures;
        std::string source;
        const char* message;
    };
    // Each case breaks one rule and leaves the other limit alone, so the refusal can be tied to
    // it: two attributes against a maximum of one, then a vertex-stage sampler with vertex
    // textures switched off.
    std::vector<Case> cases = {
        {1, true,
            std::string("#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_NORMAL0;\nvoid main(){ "
                        "gl_Position = in_POSITION0 + in_NORMAL0; }\n#endif\n") +
                fragment,
            "Shader uses too many vertex attributes for this platform (max is 1)"},
        {saved.maxVertexAttribs, false,
            std::string("#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nuniform sampler2D t;\nvoid main(){ "
                        "gl_Position = in_POSITION0 + texture2D(t, vec2(0)); }\n#endif\n") +
                fragment,
            "GLES20: vprog textures are used, but not supported.\n"},
    };
    // Without geometry shaders the adjacency source could fail for another reason, so the case is
    // added only where the context has them.
    if (GetGraphicsCaps().shaderCaps & kShaderCapsGeometry)
        cases.push_back({saved.maxVertexAttribs, true,
            std::string(
                "#version 320 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){ gl_Position = "
                "in_POSITION0; }\n#endif\n#ifdef GEOMETRY\nlayout(triangles_adjacency) in;\n"
                "layout(points, max_vertices = 1) out;\nvoid main(){ gl_Position = gl_in[0].gl_Position; "
                "EmitVertex(); }\n#endif\n") +
                fragment,
            "GLSL shader program has a geometry shader with unsupported primitive input type"});
    for (const Case& c : cases)
    {
        gles.maxVertexAttribs = c.maxVertexAttribs;
        gles.hasVertexTextureUnits = c.vertexTextures;
        LogCapture log;
        GlslGpuProgramGLES* program = CreateProgram(c.source.c_str());
        // The limits are restored straight after creation and before the first assertion, because
        // a failed ASSERT leaves the function and would otherwise carry the lowered limits into
        // later tests.
        gles = saved;
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported());
        bool found = false;
        for (const CapturedLogEntry& entry : log.Entries())
        {
            // The message must begin with the expected text; a find result other than 0 also rules
            // out entries that merely contain it further on.
            if (entry.message.find(c.message) != 0)
                continue;
            found = true;
            EXPECT_EQ("Runtime/GfxDevice/opengles/GlslGpuProgramGLES", entry.file);
            EXPECT_EQ(kLogModeError, entry.mode);
        }
        EXPECT_TRUE(found) << c.message << "\n" << log.ConsoleText();
    }
}

TEST_F(GfxDeviceGLESTest, TriangleDrawnOffscreenReadsBackTheExpectedPixels)
{
    ColorTarget(64, 64);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ValuesBlockGLES values;
    // Vector 0 of the block is the program's _Tint. White leaves the vertex colours as they are,
    // so the probes below can expect exact bytes.
    UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
    // Corners at pixels (16, 16), (48, 16) and (16, 48).
    DrawColoredTriangles({-0.5f, -0.5f, 1, 0, 0, 1, 0.5f, -0.5f, 1, 0, 0, 1, -0.5f, 0.5f, 1, 0, 0, 1});
    const std::vector<uint8_t> pixels = ReadPixels(64, 64);
    struct Probe
    {
        int x, y;
        bool inside;
    };
    // Inside means x and y from 16 up and a pixel centre below the edge x + y = 64. Pixel (44, 17)
    // has its centre at 44.5 + 17.5 = 62 and is covered; (40, 40) sums to 81 and is not.
    const Probe exact[] = {{26, 26, true}, {17, 17, true}, {44, 17, true}, {17, 44, true}, {0, 0, false},
        {63, 0, false}, {0, 63, false}, {63, 63, false}, {40, 40, false}};
    for (const Probe& probe : exact)
    {
        EXPECT_EQ(At(pixels, 64, probe.x, probe.y, 0), probe.inside ? 255 : 0) << probe.x << "," << probe.y;
        EXPECT_EQ(At(pixels, 64, probe.x, probe.y, 1), 0) << probe.x << "," << probe.y;
        EXPECT_EQ(At(pixels, 64, probe.x, probe.y, 3), 255) << probe.x << "," << probe.y;
    }
    // Pixels on the slanted edge are either colour.
    for (int x = 17; x < 47; ++x)
    {
        // These centres lie exactly on the edge: x = 20 gives y = 43 and 20.5 + 43.5 = 64. Which
        // side wins is the rasteriser's choice, so either colour passes, but a blend of the two
        // does not.
        const int y = 64 - x - 1;
        const uint8_t red = At(pixels, 64, x, y, 0);
        EXPECT_TRUE(red == 0 || red == 255) << x;
    }
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, 1u);
    EXPECT_EQ(m_Device->GetFrameStats().primitives, 1u);
}

TEST_F(GfxDeviceGLESTest, BadBufferDrawsAreRefusedWithTheirReason)
{
    ColorTarget(8, 8);
    // Six floats at a stride of 24 bytes make one vertex. The second stream is null on purpose, so
    // a draw that counts two streams has to notice it.
    GfxBuffer* const streams[2] = {VertexBuffer({0, 0, 0, 0, 0, 0}, 24), nullptr};
    VertexChannelsInfo layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 2};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    const DrawBuffersRange range = {kTopologyTriangles, 0, 0, 0, 0, 1, 0, 0};
    LogCapture log;
    m_Device->DrawBuffers(nullptr, streams, nullptr, 2, &range, 1, declaration);
    // The array holds two entries, so a count of 17 has to be refused before the streams are
    // looked at.
    m_Device->DrawBuffers(nullptr, streams, nullptr, 17, &range, 1, declaration);
    m_Device->DrawBuffersIndirect(nullptr, kTopologyTriangles, streams, nullptr, 1, nullptr, 0, declaration);
    EXPECT_EQ(0u, m_Device->GetFrameStats().drawCalls);
    EXPECT_TRUE(log.Contains("DrawBuffers: vertex buffer 1 is missing"));
    EXPECT_TRUE(log.Contains("DrawBuffers: stream count 17 or range count 1 is out of range"));
    EXPECT_EQ(2u, log.Messages().size()) << "an indirect draw without its arguments buffer is skipped silently";
}

TEST_F(GfxDeviceGLESTest, BufferUploadsAreCountedAndUpdatedBuffersLinked)
{
    // Collects the nodes in list order, so the comparisons below check the order as well as the
    // membership.
    auto linked = [&]() {
        std::vector<GfxBufferListNode*> nodes;
        m_Device->ForEachLinkedBuffer([&](GfxBufferListNode* node) { nodes.push_back(node); });
        return nodes;
    };
    m_Device->GetFrameStats().ResetCounters();
    GfxBuffer* vertices = VertexBuffer({1, 2, 3, 4}, 8);
    GfxBufferDesc desc;
    desc.size = 12;
    desc.target = kGfxBufferTargetIndex;
    desc.usage = 2;
    GfxBuffer* indices = m_Device->CreateBuffer(desc);
    const uint16_t data[6] = {0, 1, 2, 2, 1, 3};
    // An update without data is not an upload, so the index counter must still be 0 after it.
    m_Device->UpdateBuffer(indices, nullptr, 0);
    EXPECT_EQ(0u, m_Device->GetFrameStats().indexUploadCount);
    m_Device->UpdateBufferReallocate(indices, data, 0);
    void* write = m_Device->BeginBufferWrite(indices, 0, 4);
    ASSERT_NE(nullptr, write);
    std::memcpy(write, data, 4);
    m_Device->EndBufferWrite(indices, 4);

    const FrameStats& stats = m_Device->GetFrameStats();
    EXPECT_EQ(1u, stats.vertexUploadCount);
    EXPECT_EQ(16u, stats.vertexUploadBytes);
    // The reallocation with data and the mapped write count as one upload each. Their bytes add up
    // to 12 for the six 16-bit indices plus 4 written, which is 16.
    EXPECT_EQ(2u, stats.indexUploadCount);
    EXPECT_EQ(16u, stats.indexUploadBytes);
    // The most recently updated buffer first (the device's own buffers follow); a deleted one leaves the list.
    std::vector<GfxBufferListNode*> nodes = linked();
    ASSERT_GE(nodes.size(), 2u);
    // Nodes are compared by address, as each one sits inside its buffer. The index buffer was
    // written last and therefore leads.
    EXPECT_EQ(&indices->GetListNode(), nodes[0]);
    EXPECT_EQ(&vertices->GetListNode(), nodes[1]);
    m_Device->DeleteBuffer(indices);
    // With its first node removed the remembered list must equal the new one, which shows that
    // deletion unlinks one buffer and leaves the order of the others alone.
    nodes.erase(nodes.begin());
    EXPECT_EQ(nodes, linked());
}

// Reallocation makes the storage even without data, so the buffer has a GL name at once; only data counts.
TEST_F(GfxDeviceGLESTest, ReallocatedBuffersHaveStorageWithoutData)
{
    m_Device->GetFrameStats().ResetCounters();
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 1;
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);
    m_Device->UpdateBufferReallocate(buffer, nullptr, 0);
    // The native pointer is not an address: it carries the GL buffer name, so it is narrowed back
    // to a GLuint.
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(m_Device->GetNativeBufferPointer(buffer)));
    ASSERT_NE(0u, name);
    // GL refuses to map a range beyond a buffer's storage, so a mapping of 64 bytes proves that
    // the storage exists at full size. It is unmapped again before the buffer is deleted.
    EXPECT_NE(nullptr, m_Device->GetApi().MapBufferRange(name, kBufferTargetArray, 0, 64, GL_MAP_READ_BIT));
    m_Device->GetApi().UnmapBuffer(name, kBufferTargetArray);
    EXPECT_EQ(0u, m_Device->GetFrameStats().vertexUploadCount);
    m_Device->DeleteBuffer(buffer);
}

// A program made current unbinds the blocks of the one before: a block of another program at the same
// binding point is not bound over its own.
TEST_F(GfxDeviceGLESTest, AProgramDrawsWithItsOwnBlockAfterAnotherProgramsAtTheSameBinding)
{
    // The vertex stage builds one triangle from the vertex index, with corners (-1, -1), (3, -1)
    // and (-1, 3). That covers the whole target, so no vertex buffer is needed and any pixel shows
    // the block's colour. BLOCK is a placeholder for the block's name.
    const char* const pattern = R"(#version 300 es
#ifdef VERTEX
void main()
{
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
layout(std140) uniform BLOCK { mediump vec4 _Color; };
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color;
}
#endif
)";
    auto programFor = [&](const char* block) {
        std::string source(pattern);
        // The 5 is the length of the placeholder, and find takes its first occurrence, so the word
        // must not appear earlier in the text.
        source.replace(source.find("BLOCK"), 5, block);
        return CreateProgram(source.c_str());
    };
    GlslGpuProgramGLES* first = programFor("FirstBlock");
    GlslGpuProgramGLES* second = programFor("SecondBlock");
    ASSERT_TRUE(first != nullptr && first->IsSupported() && second != nullptr && second->IsSupported());
    ColorTarget(4, 4);
    GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
    noCull.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    auto draw = [&](GlslGpuProgramGLES* program, const char* block, const float* color) {
        UseProgram(program);
        // The key packs the size into the upper 32 bits and the name's id into the lower ones; a
        // single vec4 is 16 bytes. Casting the id to uint32_t keeps a sign bit from spreading into
        // the size.
        m_Device->UpdateConstantBuffer((uint64_t(16) << 32) | uint32_t(PropertyIdFromName(block)), color, 16);
        m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
        const std::vector<uint8_t> pixels = ReadPixels(4, 4);
        return std::vector<int>{At(pixels, 4, 2, 2, 0), At(pixels, 4, 2, 2, 1)};
    };
    EXPECT_EQ(draw(first, "FirstBlock", red), (std::vector<int>{255, 0}));
    EXPECT_EQ(draw(second, "SecondBlock", green), (std::vector<int>{0, 255}));
    // Going back to the first program is the real test: the second block was bound at the same
    // point in between, and a binding left over from it would show green.
    EXPECT_EQ(draw(first, "FirstBlock", red), (std::vector<int>{255, 0}));
}

TEST_F(GfxDeviceGLESTest, AnEmptyPropertySheetAppliesNothing)
{
    UseProgram(m_ColorProgram);
    // The counter is read after the program is made current, so that whatever binding it adds is
    // not mistaken for the effect of a sheet. The empty sheet must leave it alone and one with a
    // value must raise it by exactly 1.
    const uint32_t applied = m_Device->GetProgramApplyCounter();
    ShaderPropertySheet empty;
    m_Device->SetShaderPropertiesCopied(empty);
    EXPECT_EQ(m_Device->GetProgramApplyCounter(), applied);
    ShaderPropertySheet tint;
    tint.SetVector(PropertyIdFromName("_Tint"), Vector4f(1, 1, 1, 1));
    m_Device->SetShaderPropertiesCopied(tint);
    EXPECT_EQ(m_Device->GetProgramApplyCounter(), applied + 1);
}

TEST_F(GfxDeviceGLESTest, UniformCacheSendsOnlyChangedValues)
{
    ColorTarget(8, 8);
    // The spy goes in first and the log is cleared afterwards, so the counts below start from 0.
    // It matches by function name, and _Tint is the vector that this program takes.
    GLES_SPY(m_Device->GetApi(), glUniform4fv);
    GLCallLog::Get().Clear();
    // The corners (-1, -1), (3, -1) and (-1, 3) cover the whole target, and white vertices make
    // each pixel equal to the tint.
    const std::vector<float> triangle = {-1, -1, 1, 1, 1, 1, 3, -1, 1, 1, 1, 1, -1, 3, 1, 1, 1, 1};
    ValuesBlockGLES first;
    UseProgram(m_ColorProgram, first.Vector(0, 0.5f, 0.5f, 0.5f, 1).Finish());
    DrawColoredTriangles(triangle);
    EXPECT_EQ(GLCallLog::Get().Count("glUniform4fv"), 1u);
    // The same value again is not sent; a new one is.
    ValuesBlockGLES same;
    UseProgram(m_ColorProgram, same.Vector(0, 0.5f, 0.5f, 0.5f, 1).Finish());
    DrawColoredTriangles(triangle);
    EXPECT_EQ(GLCallLog::Get().Count("glUniform4fv"), 1u);
    ValuesBlockGLES changed;
    UseProgram(m_ColorProgram, changed.Vector(0, 0, 1, 0, 1).Finish());
    DrawColoredTriangles(triangle);
    EXPECT_EQ(GLCallLog::Get().Count("glUniform4fv"), 2u);
    // White times the tint (0, 1, 0, 1) is pure green. Reading it back shows that the second call
    // really reached GL and was not merely recorded.
    const std::vector<uint8_t> pixels = ReadPixels(8, 8);
    EXPECT_EQ(At(pixels, 8, 4, 4, 0), 0);
    EXPECT_EQ(At(pixels, 8, 4, 4, 1), 255);
}

TEST_F(GfxDeviceGLESTest, GoldenImageMatchesWithinTolerance)
{
    const int size = 32;
    ColorTarget(size, size);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 1.0f, 0);
    ValuesBlockGLES values;
    UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
    DrawColoredTriangles({-0.8f, -0.8f, 1, 0, 0, 1, 0.8f, -0.6f, 0, 1, 0, 1, 0.0f, 0.8f, 0, 0, 1, 1});
    std::vector<uint8_t> pixels = ReadPixels(size, size);
    // Read-back rows come bottom first; files keep the top row first.
    std::vector<uint8_t> topFirst(pixels.size());
    // Row 0 of the file is taken from row 31 of the read-back, which starts at byte 31 * 32 * 4 =
    // 3968.
    for (int y = 0; y < size; ++y)
        std::memcpy(&topFirst[static_cast<size_t>(y) * size * 4], &pixels[static_cast<size_t>(size - 1 - y) * size * 4],
            static_cast<size_t>(size) * 4);
    // The frame is written and then read back through the same PNG code as the golden image, so
    // both sides have passed through it. The file in the temporary folder also lets a failed frame
    // be looked at.
    const std::string written = testing::TempDir() + "gles_triangle_frame.png";
    ASSERT_TRUE(WritePngRGBA(written, size, size, topFirst));

    int width = 0, height = 0;
    std::vector<uint8_t> frame, golden;
    ASSERT_TRUE(ReadPngRGBA(written, width, height, frame));
    const std::string goldenPath = FindSourceFileForTest("Runtime/GfxDevice/opengles/Tests/Golden/triangle.png");
    int goldenWidth = 0, goldenHeight = 0;
    ASSERT_TRUE(ReadPngRGBA(goldenPath, goldenWidth, goldenHeight, golden)) << goldenPath;
    // Equal sizes are asserted first because the loop below uses the frame's byte count to index
    // the golden image too.
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);
    // The largest difference of any single byte decides, so one badly wrong pixel cannot hide in
    // an average. Up to 3 steps of 255 are allowed, as drivers may round interpolated colours
    // differently.
    int worst = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(frame[i]) - static_cast<int>(golden[i])));
    EXPECT_LE(worst, 3);
}

TEST_F(GfxDeviceGLESTest, TextureUploadedWithMipsReadsBackTheSameBytes)
{
    const TextureID id = m_Device->CreateTextureID();
    // 8x4, 4x2, 2x1, 1x1.
    const size_t levelBytes[4] = {8 * 4 * 4, 4 * 2 * 4, 2 * 1 * 4, 1 * 1 * 4};
    const std::vector<uint8_t> data = PatternBytes(levelBytes[0] + levelBytes[1] + levelBytes[2] + levelBytes[3], 3);
    // The levels lie one after another in one block of 128 + 32 + 8 + 4 = 172 bytes. After the
    // byte count come width 8, height 4, format 8 and 4 levels; the two eights are unrelated.
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 8, 4, 8, 4, 0);
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mipCount, 4);
    EXPECT_EQ(record->width, 8);
    size_t offset = 0;
    for (int level = 0; level < 4; ++level)
    {
        // A side halves per level but never falls below 1: at level 3 the height would be 4 >> 3 =
        // 0.
        const int w = std::max(1, 8 >> level), h = std::max(1, 4 >> level);
        const std::vector<uint8_t> read = ReadTextureLevel(m_Device->GetApi(), id, level, w, h);
        EXPECT_EQ(0, std::memcmp(read.data(), data.data() + offset, levelBytes[level])) << "level " << level;
        offset += levelBytes[level];
    }
    // A sub-rectangle lands where it is put.
    const uint8_t patch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->UploadTextureSubData2D(id, patch, sizeof(patch), 0, 3, 2, 2, 1, 8, 0);
    const std::vector<uint8_t> read = ReadTextureLevel(m_Device->GetApi(), id, 0, 8, 4);
    // The patch is two pixels wide at column 3 of row 2, so it starts at byte (2 * 8 + 3) * 4 = 76
    // of the level.
    EXPECT_EQ(0, std::memcmp(&read[(2 * 8 + 3) * 4], patch, sizeof(patch)));
    // Deleting the texture removes its record but does not give up the id, which is freed by its
    // own call afterwards.
    m_Device->DeleteTexture(id);
    EXPECT_EQ(TextureIdMapGLES::FindRecord(id), nullptr);
    m_Device->FreeTextureID(id);
}

// A format the device does not sample is stored in the compatible one it takes, converted on the
// CPU, for whole textures and for sub-rectangles.
TEST_F(GfxDeviceGLESTest, UnsupportedFormatsAreConvertedOnUpload)
{
    struct Case
    {
        GraphicsFormat format;  // taken away from sampling
        GraphicsFormat stored;
        std::vector<uint8_t> pixels;    // two pixels
        std::vector<uint8_t> patch;     // one pixel
        std::vector<uint8_t> expected;  // the three as RGBA
    };
    // The expected bytes follow from swapping the first and third channel: 10, 20, 30 becomes 30,
    // 20, 10. The three-channel format has no alpha and reads back as 255, while the four-channel
    // one keeps its own 40, 80 and 4.
    const Case cases[] = {
        {58, 7, {10, 20, 30, 40, 50, 60}, {1, 2, 3}, {30, 20, 10, 255, 60, 50, 40, 255, 3, 2, 1, 255}},         // BGR8
        {59, 8, {10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, 4}, {30, 20, 10, 40, 70, 60, 50, 80, 3, 2, 1, 4}},  // BGRA8
    };
    for (const Case& c : cases)
    {
        // Only the sampling bit of this one format is cleared, which forces the conversion even on
        // a context that could sample it directly. The assertion below confirms the replacement
        // format before anything is uploaded.
        GetGraphicsCaps().formatUsage[c.format] &= ~(1u << kUsageSample);
        ASSERT_EQ(c.stored, GetGraphicsCaps().FindCompatibleFormat(c.format, kUsageSample));
        const TextureID id = m_Device->CreateTextureID();
        // 2x2: the second row repeats the first.
        std::vector<uint8_t> image = c.pixels;
        // Rows follow each other without padding, so a row of two BGR8 pixels is 6 bytes, which is
        // not a multiple of 4. A second row is what shows whether the row length is handled
        // correctly.
        image.insert(image.end(), c.pixels.begin(), c.pixels.end());
        m_Device->UploadTexture2D(id, 2, image.data(), image.size(), 2, 2, c.format, 1, 0);
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(c.stored, record->format);
        m_Device->UploadTextureSubData2D(id, c.patch.data(), c.patch.size(), 0, 1, 1, 1, 1, c.format, 0);
        const std::vector<uint8_t> read = ReadTextureLevel(m_Device->GetApi(), id, 0, 2, 2);
        // The read-back is 16 bytes: 0 to 7 are the untouched first row, 8 to 11 the left pixel of
        // the second row, and 12 to 15 the pixel at (1, 1), which the patch replaced.
        EXPECT_EQ(0, std::memcmp(read.data(), c.expected.data(), 8)) << "format " << c.format;
        EXPECT_EQ(0, std::memcmp(read.data() + 8, c.expected.data(), 4)) << "format " << c.format;
        EXPECT_EQ(0, std::memcmp(read.data() + 12, c.expected.data() + 8, 4)) << "format " << c.format;
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }
}

// An id past the map stores nothing: the operations that would make its record report the lookup and the
// store, the others the lookup alone.
TEST_F(GfxDeviceGLESTest, TextureIdsPastTheMapAreReportedByWhatTheOperationTries)
{
    // The map ends at 1048575, so this id is the first one past it.
    const TextureID id = 1048576;
    const std::string lookup = "Resource ID out of range in GetResource: 1048576 (max is 1048575)";
    const std::string store = "Resource ID out of range in SetResource: 1048576 (max is 1048575)";
    const uint8_t pixels[4] = {1, 2, 3, 4};
    // One operation on the bad id with the exact messages it must log, in order.
    const struct
    {
        const char* operation;
        std::function<void()> run;
        std::vector<std::string> expected;
    } cases[] = {
        {"UploadTexture2D", [&] { m_Device->UploadTexture2D(id, 2, pixels, 4, 1, 1, 8, 1, 0); }, {lookup, store}},
        {"UploadTextureSubData2D", [&] { m_Device->UploadTextureSubData2D(id, pixels, 4, 0, 0, 0, 1, 1, 8, 0); },
            {lookup, store}},
        {"RegisterNativeTexture",
            [&] { m_Device->RegisterNativeTexture(id, reinterpret_cast<void*>(uintptr_t(7)), 2); }, {lookup, store}},
        {"DeleteTexture", [&] { m_Device->DeleteTexture(id); }, {lookup}},
        {"GetNativeTexturePointer", [&] { EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(id)); }, {lookup}},
        {"SetTextureName", [&] { m_Device->SetTextureName(id, "atlas"); }, {lookup}},
    };
    for (const auto& test : cases)
    {
        // A new capture for each operation keeps the messages of one out of the next. Comparing
        // the whole list also fails on an extra or repeated message.
        LogCapture log;
        test.run();
        EXPECT_EQ(test.expected, log.Messages()) << test.operation;
    }
    EXPECT_EQ(nullptr, TextureIdMapGLES::FindRecord(id));
}

namespace
{
    // The callback is a plain function and cannot capture anything, so the events it saw and the
    // pixels it hands over pass through these two variables. Tests clear them before use, since
    // they outlive a single test.
    std::vector<int> s_PluginEventsGLES;
    std::vector<uint8_t> s_PluginPixelsGLES;

    void PluginTextureUpdateGLES(int eventID, void* data)
    {
        s_PluginEventsGLES.push_back(eventID);
        // Events 7 and 9 open an update in the first and second layout; 8 and 10 close it. An
        // empty pixel vector means nothing is handed over, which lets a test look at the filled
        // fields alone.
        if ((eventID == 7 || eventID == 9) && !s_PluginPixelsGLES.empty())
        {
            void* pixels = s_PluginPixelsGLES.data();
            // The address of the pixels is stored, not the pixels, so the vector must stay
            // unchanged until the update has finished. memcpy makes no demand on the alignment of
            // the record.
            std::memcpy(data, &pixels, sizeof(pixels));
        }
    }
}

// The plug-in texture-update protocol: both layouts, the texture's fields (bytes per pixel of the format's
// texture format: 0 for a compressed one), pixels handed back uploaded, no events for an unknown id.
TEST_F(GfxDeviceGLESTest, PluginTextureUpdatesFillTheSharedPartAndUploadHandedPixels)
{
    struct Case
    {
        GraphicsFormat format;
        uint32_t bytesPerPixel;
        bool second;  // the second layout
    };
    const Case cases[] = {{8, 4, false}, {120, 0, true}};
    for (const Case& c : cases)
    {
        const TextureID id = m_Device->CreateTextureID();
        const std::vector<uint8_t> data = PatternBytes(ComputeTextureSize(4, 4, c.format), 5);
        m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 4, 4, c.format, 1, 0);
        ASSERT_EQ(c.format, TextureIdMapGLES::FindRecord(id)->format);
        // Byte 0 selects the layout and the shared part starts at byte 8. The texture id sits 12
        // bytes into it in the first layout, at byte 20, and 8 bytes into it in the second, at
        // byte 16.
        uint8_t record[48] = {};
        record[0] = c.second ? 1 : 0;
        std::memcpy(record + 8 + (c.second ? 8 : 12), &id, 4);
        s_PluginEventsGLES.clear();
        s_PluginPixelsGLES.clear();
        m_Device->IssuePluginCustomTextureUpdate(&PluginTextureUpdateGLES, record);
        EXPECT_EQ(c.second ? (std::vector<int>{9, 10}) : (std::vector<int>{7, 8}), s_PluginEventsGLES);
        uint32_t fields[4] = {};
        // Format, width, height and bytes per pixel are four consecutive 32-bit values, at byte 8
        // + 16 = 24 in the first layout and 8 + 20 = 28 in the second. Both runs end within the 48
        // bytes of the record.
        std::memcpy(fields, record + 8 + (c.second ? 0x14 : 0x10), sizeof(fields));
        EXPECT_EQ((std::vector<uint32_t>{uint32_t(c.format), 4, 4, c.bytesPerPixel}),
            std::vector<uint32_t>(fields, fields + 4))
            << "format " << c.format;
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }

    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, 2, nullptr, 0, 4, 4, 8, 1, 0);
    uint8_t record[48] = {};
    std::memcpy(record + 8 + 12, &id, 4);
    // The texture was made without data, so finding 64 bytes of 0x6B in it proves that they came
    // from the callback's pointer.
    s_PluginPixelsGLES.assign(4 * 4 * 4, 0x6B);
    m_Device->IssuePluginCustomTextureUpdate(&PluginTextureUpdateGLES, record);
    EXPECT_EQ(s_PluginPixelsGLES, ReadTextureLevel(m_Device->GetApi(), id, 0, 4, 4));
    m_Device->DeleteTexture(id);
    s_PluginEventsGLES.clear();
    // The record still names the id, but the texture behind it is gone, so the callback must not
    // be called at all.
    m_Device->IssuePluginCustomTextureUpdate(&PluginTextureUpdateGLES, record);
    EXPECT_TRUE(s_PluginEventsGLES.empty());
    m_Device->FreeTextureID(id);
    s_PluginPixelsGLES.clear();
}

TEST_F(GfxDeviceGLESTest, MultisampledTargetResolvesIntoATexture)
{
    RenderSurfaceBase* resolved = ColorTarget(16, 16);
    // Making a target also sets it, so the multisampled surface, made last, is the one that the
    // clear below fills.
    RenderSurfaceBase* multisampled = ColorTarget(16, 16, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->ResolveColorSurface(RenderSurfaceHandle(multisampled), RenderSurfaceHandle(resolved));
    // GL does not read pixels from a multisampled framebuffer directly, so the resolved surface is
    // made the target before the read-back.
    m_Device->SetRenderTargets(MakeRenderPassSetup(resolved, nullptr));
    const std::vector<uint8_t> pixels = ReadPixels(16, 16);
    for (int probe : {0, 7, 15})
    {
        EXPECT_EQ(At(pixels, 16, probe, probe, 0), 0);
        EXPECT_EQ(At(pixels, 16, probe, probe, 1), 255);
    }
    // Wrong surfaces only warn.
    LogCapture log;
    m_Device->ResolveColorSurface(RenderSurfaceHandle(), RenderSurfaceHandle(resolved));
    // A copy is changed, so the real surface stays intact. Its new id has been handed out but has
    // no texture behind it, which is why the clean-up at the end frees just the id.
    RenderSurfaceBase unmade = *resolved;
    unmade.textureID = m_Device->CreateTextureID();
    m_Device->ResolveColorSurface(RenderSurfaceHandle(multisampled), RenderSurfaceHandle(&unmade));
    EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces."));
    EXPECT_TRUE(log.Contains("RenderTexture: Resolving NULL buffers."));
    for (const auto& entry : log.Entries())
        EXPECT_EQ("Runtime/GfxDevice/opengles/GfxDeviceGLES", entry.file) << entry.message;
    m_Device->FreeTextureID(unmade.textureID);
}

TEST_F(GfxDeviceGLESTest, SameRenderTargetsCountOnceUnlessForced)
{
    RenderSurfaceBase* target = ColorTarget(8, 8);
    // ColorTarget has already set this surface, so the count is taken with the target in place and
    // the two plain calls below must not raise it.
    const uint32_t before = m_Device->GetRenderTargetChangeCount();
    GfxRenderTargetSetup setup = MakeRenderPassSetup(target, nullptr);
    m_Device->SetRenderTargets(setup);
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(m_Device->GetRenderTargetChangeCount(), before);
    // The flag turns off the comparison with the current targets, so both calls count even though
    // nothing differs between them.
    setup.flags |= kRenderTargetSetupForceApply;
    m_Device->SetRenderTargets(setup);
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(m_Device->GetRenderTargetChangeCount(), before + 2);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, target);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
}

TEST_F(GfxDeviceGLESTest, MemoryBarriersAreIssuedLazily)
{
    if (!(GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite))
        GTEST_SKIP() << "no random-write targets on this context";
    ColorTarget(8, 8);
    const TextureID image = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(image, 2, nullptr, 0, 4, 4, 8, 1, 0);
    UseProgram(m_ColorProgram);
    GLES_SPY(m_Device->GetApi(), glMemoryBarrier);
    GLCallLog::Get().Clear();

    // Nothing written yet: draws issue no barrier and keep the mask.
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
    EXPECT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 0u);
    // Bound for writing: the first draw stamps it, the next needs the image-access barrier.
    m_Device->SetRandomWriteTargetTexture(0, image);
    // Being bound for random write is enough to count as written; the device does not look at what
    // the shader does. The second draw then has to wait for the first one's possible writes.
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
    EXPECT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 0u);
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
    EXPECT_EQ(GLCallLog::Get().Calls().back(), GLCall("glMemoryBarrier", GL_SHADER_IMAGE_ACCESS_BARRIER_BIT));
    m_Device->ClearRandomWriteTargets();
    // Sampling what a shader wrote needs the texture-fetch barrier once.
    GLCallLog::Get().Clear();
    const GfxTextureParam binding = {0, -1, 0, image};
    // Binding the texture only marks the barrier as pending; it is issued by the next draw. The
    // image is no longer bound for writing here, so the second round finds nothing new to wait for
    // and the total stays at one.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(m_Device->GetState().pendingBarriers, static_cast<uint32_t>(GL_TEXTURE_FETCH_BARRIER_BIT));
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);
    ASSERT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(GLCallLog::Get().Calls()[0], GLCall("glMemoryBarrier", GL_TEXTURE_FETCH_BARRIER_BIT));
    // After the sequence the mask is back at the value a new device starts with.
    EXPECT_EQ(m_Device->GetState().barrierMask, 0x3C2Fu);
    m_Device->DeleteTexture(image);
    m_Device->FreeTextureID(image);
}

TEST_F(GfxDeviceGLESTest, RenderStatesSkipWhatTheShadowHolds)
{
    GLES_SPY(m_Device->GetApi(), glBlendFuncSeparate);
    GLES_SPY(m_Device->GetApi(), glColorMask);
    GLES_SPY(m_Device->GetApi(), glPolygonOffset);
    GLCallLog::Get().Clear();
    GfxBlendState alpha = MakeDefaultBlendDescriptionGLES();
    alpha.renderTarget[0].srcBlend = kBlendSrcAlpha;
    alpha.renderTarget[0].dstBlend = kBlendOneMinusSrcAlpha;
    DeviceBlendState* blend = m_Device->CreateBlendState(alpha);
    // Equal descriptions give the same state object, which is what lets a later bind be skipped by
    // comparing pointers.
    EXPECT_EQ(blend, m_Device->CreateBlendState(alpha));
    m_Device->SetBlendState(blend);
    m_Device->SetBlendState(blend);
    EXPECT_EQ(GLCallLog::Get().Count("glBlendFuncSeparate"), 1u);
    // A state that writes no colour becomes the canonical one.
    GfxBlendState silent = alpha;
    silent.renderTarget[0].writeMask = 0;
    m_Device->SetBlendState(m_Device->CreateBlendState(silent));
    EXPECT_EQ(m_Device->GetState().currentBlendState, m_Device->GetState().noColorWriteBlendState);

    // Global depth bias adds to the state's bias; zero bias switches polygon offset off.
    m_Device->SetGlobalDepthBias(1.0f, 0.0f);
    GfxRasterState biased = MakeDefaultRasterDescriptionGLES();
    biased.depthBias = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(biased));
    // glPolygonOffset takes the slope factor first and the units second: slope 0, and 1 from the
    // global bias plus 2 from the state makes 3.
    EXPECT_EQ(GLCallLog::Get().Calls().back(), GLCall("glPolygonOffset", 0.0f, 3.0f));
    // The state in use is not the one passed in but one that already holds the sum.
    EXPECT_EQ(m_Device->GetState().currentRasterState->sourceState.depthBias, 3);

    // A texture id beyond the map binds nothing, with the error.
    LogCapture log;
    const GfxTextureParam outOfRange = {0, -1, 0, 1048576};
    m_Device->SetTextures(kShaderFragment, 1, &outOfRange);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
    EXPECT_EQ(entries[0].file, "Runtime/GfxDevice/GfxResourceIDMap");
    EXPECT_EQ(entries[0].line, 109);
    // The bad id must leave unit 0 with texture 0, not with its earlier binding.
    EXPECT_EQ(m_Device->GetState().textureUnits[0].texture, 0u);
}

TEST_F(GfxDeviceGLESTest, PluginRenderingEndsWithAFullInvalidation)
{
    GfxBlendState alpha = MakeDefaultBlendDescriptionGLES();
    alpha.renderTarget[0].srcBlend = kBlendSrcAlpha;
    DeviceBlendState* blend = m_Device->CreateBlendState(alpha);
    m_Device->SetBlendState(blend);
    m_Device->BeforePluginRender();
    // The call goes straight to GL, so the device's shadow does not learn about it.
    m_Device->GetApi().glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);  // the plug-in's own GL
    m_Device->AfterPluginRender();
    // The spy is installed after the plug-in section, so the count covers just the last bind. That
    // bind uses the state set before the plug-in ran; without the invalidation it would look
    // unchanged and be skipped, leaving the plug-in's blending in force.
    GLES_SPY(m_Device->GetApi(), glBlendFuncSeparate);
    GLCallLog::Get().Clear();
    m_Device->SetBlendState(blend);
    EXPECT_EQ(GLCallLog::Get().Count("glBlendFuncSeparate"), 1u);
}

TEST_F(GfxDeviceGLESTest, RuntimeInstancingSizeBuildsAVariantPerInstanceCount)
{
    // The first two occurrences of the size name are the guard; the third sizes the array.
    GlslGpuProgramGLES* program = CreateProgram(R"(#version 300 es
#ifdef VERTEX
#ifndef LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE
#define LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE 2
#endif
in highp vec4 in_POSITION0;
uniform highp vec4 _Offsets[LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE];
void main() { gl_Position = in_POSITION0 + _Offsets[gl_InstanceID]; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0); }
#endif
)");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    ColorTarget(4, 4);
    UseProgram(program);
    // Creation leaves one variant without an instance count. Count 4 adds a second, 8 a third, the
    // next 4 finds its earlier one again, and 0 goes back to the first, so the totals are 2, 3, 3,
    // 3.
    const int counts[] = {4, 8, 4, 0};
    const size_t variants[] = {2, 3, 3, 3};
    const int active[] = {4, 8, 4, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        // No buffers are bound here; the call is used for its last argument, the instance count
        // that picks the variant. A draw follows before the checks, with at least one instance so
        // that count 0 still draws.
        m_Device->BindConstantBuffers(nullptr, nullptr, 0, static_cast<uint32_t>(counts[i]));
        m_Device->DrawProcedural(kTopologyTriangles, 3, static_cast<uint32_t>(std::max(counts[i], 1)));
        EXPECT_EQ(program->GetVariantCount(), variants[i]) << i;
        EXPECT_EQ(program->GetCurrentVariant().instanceCount, active[i]) << i;
        EXPECT_EQ(m_Device->GetApi().program, program->GetCurrentVariant().program) << i;
    }
}
