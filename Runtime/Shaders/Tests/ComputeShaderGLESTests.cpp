// Compute shaders on the OpenGL ES device (Mesa): a GLSL ES 3.10 kernel written by the fixture
// writer fills a compute buffer from its uniform block, one value coming from the global property
// sheet, and the values read back are right, also with a compute buffer standing in for the block;
// the variant of the highest level below the device's is the one used.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

namespace
{
    // A kernel named `name` that writes _Base + i * _Step into _Result[i].
    ComputeFixtureVariant ComputeFillVariant(int level, const char* name)
    {
        // With 64 invocations a group, a dispatch of n groups fills the first 64 * n elements: 4
        // groups cover 256 values, 2 groups 128.
        const uint32_t localSize[3] = {64, 1, 1};
        // The block holds _Base at byte 0 and _Step at byte 4; a buffer that replaces the block
        // has to keep that order.
        const std::string source = WriteComputeKernelGLSL(localSize, {{"_Result", 0}},
            {{"Params", 0, {"uint _Base;", "uint _Step;"}}},
            "    uint i = gl_GlobalInvocationID.x;\n    _Result[i] = _Base + i * _Step;\n");
        ComputeFixtureVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLES3x;
        variant.targetLevel = level;
        ComputeFixtureKernel kernel;
        kernel.name = name;
        // The names listed here have to match those in the source, as they tie the kernel's
        // resources to the properties set on the shader.
        kernel.cbs.push_back({"Params", "", 0, 0, -1});
        kernel.outBuffers.push_back({"_Result", "", 0, 0, -1});
        kernel.code = ComputeCodeBytes(source);
        // Kept equal to localSize above, so the stored size and the one in the source agree unless
        // a test changes it.
        kernel.threadGroupSize = {64, 1, 1};
        variant.kernels.push_back(kernel);
        return variant;
    }
}

// Runs one kernel through three dispatches on the same buffer: with values set by property, with
// one value changed and fewer groups, and with a buffer in place of the block. Each step relies on
// what the one before left in the buffer or in the shader.
TEST_F(GfxDeviceGLESTest, AComputeKernelFillsABufferThatReadsBackRight)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    ObjectModelTests::EnsureObjectModelStarted();
    ComputeFixtureDescription description;
    // Each variant names its kernel differently, so the name that FindKernel knows shows which
    // variant was taken.
    description.name = "Fill";
    // Mesa's OpenGL ES 3.2 context is level 5: level 4 is the closest below, 7 is of the desktop family.
    description.variants = {ComputeFillVariant(3, "FromLevel3"), ComputeFillVariant(4, "CSFill"),
        ComputeFillVariant(7, "FromLevel7")};
    ComputeShader* shader = ReadComputeShaderFixture(WriteComputeShaderFixture(description));

    const int kernel = shader->FindKernel(FastPropertyName("CSFill").index);
    ASSERT_EQ(0, kernel);
    {
        // This capture takes whatever the failed lookup logs and ends with the block, so it stays
        // out of the count checked at the end.
        LogCapture log;
        EXPECT_EQ(-1, shader->FindKernel(FastPropertyName("FromLevel3").index));
    }
    ComputeBuffer buffer(256, 4, kComputeBufferStructured, 0);
    // The fill is 0xFFFFFFFF, a value no element is expected to have afterwards, so an element the
    // kernel misses shows up.
    const std::vector<uint32_t> zeros(256, 0xFFFFFFFFu);
    buffer.SetData(*m_Device, zeros.data(), zeros.size() * 4, 0);
    ShaderPropertySheet& global = GetGlobalPassContext().properties;
    // _Step is not set on the shader, so it has to come from the global sheet. It is stored as the
    // float 3.0 and the block declares a uint: the expected step of 3 shows that the value is
    // converted, not copied bit for bit.
    global.SetFloat(FastPropertyName("_Step").index, 3.0f);
    const uint32_t base = 7;
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("_Base").index, 4, &base, false));
    EXPECT_TRUE(shader->SetBufferParam(kernel, FastPropertyName("_Result").index, buffer.GetBufferID(), false));
    LogCapture log;
    // Four groups of 64 write all 256 elements; the last is 7 + 255 * 3 = 772.
    ASSERT_TRUE(shader->Dispatch(kernel, 4, 1, 1, nullptr));
    std::vector<uint32_t> values(256, 0);
    m_Device->GetComputeBufferData(buffer.GetGPUBuffer(), values.data(), values.size() * 4, 0);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(7u + i * 3u, values[i]) << i;
    {
        // The shader's writes come back asynchronously too: a range behind a fence, then out of range.
        AsyncReadbackRequest readback;
        // The request is made for 64 bytes, and the range asked for starts at byte 16. That is
        // element 4 of the buffer, which is why the comparison below starts at values.data() + 4.
        readback.Init(64, true);
        EXPECT_EQ(kAsyncReadbackPending, readback.RequestBuffer(&buffer, 64, 16));
        int32_t status = readback.Update(false);
        // Polling is bounded at 1000 rounds; if the request is still pending then, the line after
        // calls Update(true) for the final status.
        for (int i = 0; i < 1000 && status == kAsyncReadbackPending; ++i)
            status = readback.Update(false);
        ASSERT_EQ(kAsyncReadbackDone, status == kAsyncReadbackPending ? readback.Update(true) : status);
        EXPECT_EQ(0, std::memcmp(values.data() + 4, readback.GetData(), 64));
        // The buffer is 256 * 4 = 1024 bytes, and 1000 + 64 = 1064 runs past its end, so the
        // request is refused and the message names all three numbers.
        EXPECT_EQ(kAsyncReadbackInvalid, readback.RequestBuffer(&buffer, 64, 1000));
        EXPECT_EQ(
            std::vector<std::string>{
                "AsyncGPUReadback - Out of bounds arguments - src offset:1000 dst size:64 "
                "src size:1024"},
            log.Messages());
        // The expected message is dropped here because the test ends by requiring an empty log.
        log.Clear();
    }

    // The next dispatch uploads the changed value only; the half not dispatched keeps its values.
    const uint32_t newBase = 100;
    shader->SetValueParam(FastPropertyName("_Base").index, 4, &newBase, false);
    // Two groups write elements 0 to 127. Element 127 becomes 100 + 381 = 481 with the step still
    // 3, while element 128 keeps 7 + 384 = 391 from the first dispatch.
    ASSERT_TRUE(shader->Dispatch(kernel, 2, 1, 1, nullptr));
    m_Device->GetComputeBufferData(buffer.GetGPUBuffer(), values.data(), values.size() * 4, 0);
    EXPECT_EQ(100u, values[0]);
    EXPECT_EQ(100u + 127u * 3u, values[127]);
    EXPECT_EQ(7u + 128u * 3u, values[128]);

    // A buffer property named like the constant buffer stands in for it.
    ComputeBuffer params(4, 4, kComputeBufferStructured, 0);
    // Laid out as the block is: 50 is read as _Base and 2 as _Step, and the two zeros fill the
    // buffer up to 16 bytes.
    const uint32_t external[4] = {50, 2, 0, 0};
    params.SetData(*m_Device, external, sizeof(external), 0);
    global.SetBuffer(FastPropertyName("Params").index, params.GetBufferID());
    // _Base is still 100 on the shader and _Step still 3 in the global sheet, but the buffer wins:
    // element 255 is 50 + 510 = 560.
    ASSERT_TRUE(shader->Dispatch(kernel, 4, 1, 1, nullptr));
    m_Device->GetComputeBufferData(buffer.GetGPUBuffer(), values.data(), values.size() * 4, 0);
    EXPECT_EQ(50u, values[0]);
    EXPECT_EQ(50u + 255u * 2u, values[255]);
    EXPECT_EQ(0u, log.Count());
    // The global sheet outlives this test, while the buffer it refers to by ID does not, so _Step
    // and Params are removed.
    global.Clear();
    Object::DestroyObject(shader);
}

// Resolved resources take the linked program's units and lose a texture it does not use; unresolved ones
// are the program's own, and a kernel of them runs.
TEST_F(GfxDeviceGLESTest, KernelResourcesFollowTheLinkedProgram)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    ObjectModelTests::EnsureObjectModelStarted();
    // The bindings in this source, 3 for the texture and 2 for the block, differ from those stored
    // with the kernel below, so the checks can tell which of them the loaded kernel uses.
    const std::string sampling =
        "#version 310 es\nlayout(local_size_x = 1) in;\n"
        "layout(binding = 3) uniform highp sampler2D _Tex;\n"
        "layout(std430, binding = 2) buffer _ResultBlock { uint _Result[]; };\n"
        "void main() { _Result[0] = uint(texelFetch(_Tex, ivec2(0), 0).r * 255.0); }\n";
    ComputeFixtureVariant resolved;
    resolved.targetRenderer = kGfxRendererOpenGLES3x;
    resolved.targetLevel = 4;
    ComputeFixtureKernel sampler;
    sampler.name = "CSSample";
    // The stored binding of _Tex has 5 in its upper half and 1 in its lower half; loading replaces
    // the lower half alone. _Unused does not occur in the source, so it has to disappear from the
    // list.
    sampler.textures = {{"_Tex", "", 0x00050001, 0, 2}, {"_Unused", "", 2, 0, 2}};
    sampler.outBuffers = {{"_ResultBlock", "", 7, 0, -1}};
    sampler.code = ComputeCodeBytes(sampling);
    resolved.kernels.push_back(sampler);
    ComputeFixtureDescription merged;
    merged.name = "Merged";
    merged.variants = {resolved};
    ComputeShader* shader = ReadComputeShaderFixture(WriteComputeShaderFixture(merged));
    ASSERT_EQ(1u, shader->GetVariants().size());
    // A reference into the shader's own variants, valid until the shader is destroyed below.
    const ComputeShaderKernel& kept = shader->GetVariants()[0].kernels[0];
    ASSERT_EQ(1u, kept.textures.size());
    EXPECT_EQ(FastPropertyName("_Tex").index, kept.textures[0].name.index);
    // The program puts its only sampler on unit 0; the upper half of the stored binding stays.
    EXPECT_EQ(0x00050000, kept.textures[0].bindPoint);
    ASSERT_EQ(1u, kept.outBuffers.size());
    // The block's binding in the source, 2, has replaced the stored 7.
    EXPECT_EQ(2, kept.outBuffers[0].bindPoint);
    Object::DestroyObject(shader);

    ComputeFixtureVariant own = ComputeFillVariant(4, "CSFill");
    // With the flag off and both lists emptied, whatever the loaded kernel lists must come from
    // the linked program.
    own.resourcesResolved = false;
    own.kernels[0].cbs.clear();
    own.kernels[0].outBuffers.clear();
    // Deliberately not the size in the source, which is 64: the check below then shows that the
    // size comes from the program and not from the asset.
    own.kernels[0].threadGroupSize = {1, 1, 1};
    ComputeFixtureDescription reflected;
    reflected.name = "Reflected";
    reflected.variants = {own};
    shader = ReadComputeShaderFixture(WriteComputeShaderFixture(reflected));
    const ComputeShaderKernel& fill = shader->GetVariants()[0].kernels[0];
    EXPECT_TRUE(fill.textures.empty());
    EXPECT_TRUE(fill.outBuffers.empty());
    // A storage block found in the program is listed among the input buffers, even though the
    // kernel writes it, and under the name of the block, _ResultBlock, not that of the array
    // inside it.
    ASSERT_EQ(1u, fill.inBuffers.size());
    EXPECT_EQ(FastPropertyName("_ResultBlock").index, fill.inBuffers[0].name.index);
    ASSERT_EQ(1u, fill.cbs.size());
    // The size the program declares.
    ASSERT_NE(nullptr, shader->GetKernelThreadGroupSize(0));
    EXPECT_EQ(64u, shader->GetKernelThreadGroupSize(0)->values[0]);
    // One group of 64 invocations fills exactly these 64 elements.
    ComputeBuffer buffer(64, 4, kComputeBufferStructured, 0);
    const uint32_t base = 5, step = 2;
    // Both values are set on the shader here, so the reflected constant buffer has to know both
    // members by name.
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("_Base").index, 4, &base, false));
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("_Step").index, 4, &step, false));
    EXPECT_TRUE(shader->SetBufferParam(0, FastPropertyName("_ResultBlock").index, buffer.GetBufferID(), false));
    // Element i is 5 + 2 * i, so the last one, 63, is 131.
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    std::vector<uint32_t> values(64, 0);
    m_Device->GetComputeBufferData(buffer.GetGPUBuffer(), values.data(), values.size() * 4, 0);
    EXPECT_EQ(5u, values[0]);
    EXPECT_EQ(5u + 63u * 2u, values[63]);
    Object::DestroyObject(shader);
}

// A dispatch runs the program it is given, whichever SetComputeProgram named before.
TEST_F(GfxDeviceGLESTest, ADispatchRunsItsOwnProgram)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    ComputeProgram* programs[2] = {};
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Program 0 writes 1 and program 1 writes 2, so the value in the buffer names the program
        // that ran.
        const std::string source =
            "#version 310 es\nlayout(local_size_x = 1) in;\n"
            "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
            "void main() { v[0] = " +
            std::to_string(i + 1) + "u; }\n";
        programs[i] = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
            "Constant");
        ASSERT_NE(nullptr, programs[i]);
    }
    ComputeBuffer buffer(1, 4, kComputeBufferStructured, 0);
    const uint32_t zero = 0;
    buffer.SetData(*m_Device, &zero, sizeof(zero), 0);
    ComputeBufferSlot output;
    output.bufferID = buffer.GetBufferID();
    ComputeBufferBindings bindings;
    bindings.buffers = &output;
    bindings.bufferCount = 1;
    // An indirect dispatch reads three consecutive group counts from the buffer at the given byte
    // offset, here 0.
    const uint32_t groups[3] = {1, 1, 1};
    ComputeBuffer arguments(3, 4, kComputeBufferIndirectArguments, 0);
    arguments.SetData(*m_Device, groups, sizeof(groups), 0);
    for (bool indirect : {false, true})
    {
        // Program 0 is made current on purpose while the dispatch is given program 1: reading 1
        // would mean that the earlier call decided.
        m_Device->SetComputeProgram(programs[0]);
        m_Device->SetComputeResources(bindings);
        if (indirect)
            m_Device->DispatchComputeProgramIndirect(programs[1], arguments.GetBufferID(), 0);
        else
            m_Device->DispatchComputeProgram(programs[1], 1, 1, 1);
        uint32_t value = 0;
        m_Device->GetComputeBufferData(buffer.GetGPUBuffer(), &value, sizeof(value), 0);
        EXPECT_EQ(2u, value) << indirect;
        // Without this reset the 2 left by the direct dispatch would let the indirect round pass
        // even if nothing ran.
        buffer.SetData(*m_Device, &zero, sizeof(zero), 0);
    }
    for (ComputeProgram*& program : programs)
        m_Device->DestroyComputeProgram(program);
}

// Goes through the barriers one kind at a time: pending bits are set by hand or by binding a
// written resource, the log of GL calls is cleared, and the next dispatch or draw must issue
// exactly one barrier with the expected bit. Pending bits are zeroed between the sections so that
// one does not leak into the next.
TEST_F(GfxDeviceGLESTest, DispatchesIssueOnlyTheBarriersComputeReads)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    // The kernel does nothing, as the test looks at the GL calls around a dispatch and not at
    // results. The length passed below leaves out the closing zero of the array.
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    ComputeProgram* program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source),
        sizeof(source) - 1, "Barriers");
    ASSERT_NE(nullptr, program);
    m_Device->SetComputeProgram(program);
    ComputeBuffer arguments(3, 4, kComputeBufferIndirectArguments, 0);
    const uint32_t groups[3] = {1, 1, 1};
    arguments.SetData(*m_Device, groups, sizeof(groups), 0);
    DeviceStateGLES& state = m_Device->GetState();
    // From here on calls to glMemoryBarrier are recorded; the log is cleared before each measured
    // step so that Calls()[0] is the first call of that step.
    GLES_SPY(m_Device->GetApi(), glMemoryBarrier);
    GLCallLog::Get().Clear();
    state.pendingBarriers = 0;

    // A framebuffer barrier waits for what reads framebuffers; the storage one goes out.
    state.pendingBarriers |= GL_FRAMEBUFFER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT;
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    ASSERT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(GLCallLog::Get().Calls()[0], GLCall("glMemoryBarrier", GL_SHADER_STORAGE_BARRIER_BIT));
    // The storage bit was issued and is gone, while the framebuffer bit stays pending for a later
    // user.
    EXPECT_EQ(state.pendingBarriers, static_cast<uint32_t>(GL_FRAMEBUFFER_BARRIER_BIT));
    EXPECT_EQ(state.barrierMask, 0x3C2Fu);
    // An indirect dispatch reads its arguments as commands.
    GLCallLog::Get().Clear();
    state.pendingBarriers |= GL_COMMAND_BARRIER_BIT;
    // The argument buffer is read by the GPU as a command, so here the command bit has to go out
    // before the dispatch, unlike in a direct one.
    m_Device->DispatchComputeProgramIndirect(program, arguments.GetBufferID(), 0);
    ASSERT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(GLCallLog::Get().Calls()[0], GLCall("glMemoryBarrier", GL_COMMAND_BARRIER_BIT));
    state.pendingBarriers = 0;
    // Arguments a kernel writes reach an indirect draw behind the command barrier.
    ComputeUAVSlot written;
    // The buffer that held the arguments is now bound as one a kernel writes, which makes its next
    // use as draw arguments depend on that write.
    written.bufferID = arguments.GetBufferID();
    ComputeBufferBindings bindings;
    bindings.uavs = &written;
    bindings.uavCount = 1;
    m_Device->SetComputeResources(bindings);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    // Bound again, the written arguments owe a command barrier that the dispatch's mask leaves pending.
    m_Device->SetComputeResources(bindings);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(state.pendingBarriers & GL_COMMAND_BARRIER_BIT, static_cast<uint32_t>(GL_COMMAND_BARRIER_BIT));
    // The target and the program are set before the log is cleared, so a barrier they might cause
    // is not counted as the draw's.
    ColorTarget(8, 8);
    UseProgram(m_ColorProgram);
    GLCallLog::Get().Clear();
    m_Device->DrawProceduralIndirect(kTopologyTriangles, arguments.GetBufferID(), 0);
    ASSERT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(GLCallLog::Get().Calls()[0], GLCall("glMemoryBarrier", GL_COMMAND_BARRIER_BIT));
    state.pendingBarriers = 0;
    // An image a kernel writes is sampled by the next kernel behind the texture-fetch barrier.
    const TextureID image = m_Device->CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    // A single texel is enough, since the image is looked at through the barriers it causes and
    // not through its contents.
    m_Device->UploadTexture2D(image, 2, texel, sizeof(texel), 1, 1, 8, 1, 0);
    ComputeUAVSlot imageWritten;
    // The slot carries a texture ID instead of a buffer ID, and its bind point has this flag set.
    imageWritten.bindPoint = kComputeBindPointFlag;
    imageWritten.textureID = image;
    ComputeBufferBindings writes;
    writes.uavs = &imageWritten;
    writes.uavCount = 1;
    m_Device->SetComputeProgram(program);
    m_Device->SetComputeResources(writes);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    ComputeTextureSlot sampled;
    sampled.textureID = image;
    ComputeBufferBindings reads;
    reads.textures = &sampled;
    reads.textureCount = 1;
    // Cleared before the resources are bound and not just before the dispatch, so the one barrier
    // is counted whichever of the two calls issues it.
    GLCallLog::Get().Clear();
    m_Device->SetComputeResources(reads);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    ASSERT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(GLCallLog::Get().Calls()[0], GLCall("glMemoryBarrier", GL_TEXTURE_FETCH_BARRIER_BIT));
    m_Device->DeleteTexture(image);
    state.pendingBarriers = 0;
    // An ID past the resource map's range is refused with the map's error and bound nowhere.
    {
        LogCapture outOfRange;
        // The bindings still point at this slot, so changing the ID in it is enough to bind the
        // bad one.
        sampled.textureID = GfxResourceIDMap::kMaxID + 1;
        m_Device->SetComputeResources(reads);
        ASSERT_EQ(1u, outOfRange.Count());
        // rfind with start position 0 can match at the beginning alone, so a result of 0 means the
        // message starts with this text, whatever follows it.
        EXPECT_EQ(0u, outOfRange.Messages()[0].rfind("Resource ID out of range in GetResource: ", 0));
    }

    LogCapture log;
    // Index 8 is past the end and -1 is below the start; both calls report the same message and
    // store no target. Index 7, set below, is accepted.
    m_Device->SetRandomWriteTargetTexture(8, 1);
    m_Device->SetRandomWriteTargetBuffer(-1, 1);
    EXPECT_EQ(std::vector<std::string>(2, "Random write target index out of bounds"), log.Messages());
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    m_Device->SetRandomWriteTargetBuffer(7, 1);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    // Slot 7 is emptied again so that no random-write target stays behind on the device.
    m_Device->ClearRandomWriteTargets();
    m_Device->DestroyComputeProgram(program);

    // A kernel that compiles but does not link is named in the error.
    const char unlinked[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid f();\nvoid main() { f(); }\n";
    // Drops the two out-of-bounds messages. The function f is declared and called but has no body,
    // which the compiler accepts and the linker refuses.
    log.Clear();
    EXPECT_EQ(nullptr,
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(unlinked), sizeof(unlinked) - 1, "Unlinked"));
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader: Unlinked"));

    // One that does not compile gives no program; its info log goes to the console, not the log.
    const char broken[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undeclared = 1; }\n";
    // The link error above is dropped first, since the check after this compares the whole list of
    // messages with an empty one.
    log.Clear();
    EXPECT_EQ(nullptr,
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken), sizeof(broken) - 1, "Broken"));
    EXPECT_EQ(std::vector<std::string>(), log.Messages());
}

// Watches two writes from the CPU to the same buffer. The first happens before the barrier call is
// recorded and the pending bits are zeroed after it, so the barrier that is seen comes from the
// second write finding the first.
TEST_F(GfxDeviceGLESTest, BufferWritesFromTheCpuAreOrderedAgainstEachOther)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    ComputeBuffer buffer(4, 4, kComputeBufferStructured, 0);
    const uint32_t values[4] = {1, 2, 3, 4};
    DeviceStateGLES& state = m_Device->GetState();
    m_Device->SetComputeBufferData(buffer.GetGPUBuffer(), values, sizeof(values), 0);
    state.pendingBarriers = 0;
    GLES_SPY(m_Device->GetApi(), glMemoryBarrier);
    GLCallLog::Get().Clear();
    // The earlier write is a write of the buffer: the next one issues the buffer-update barrier first,
    // and owes one itself.
    m_Device->SetComputeBufferData(buffer.GetGPUBuffer(), values, 8, 8);
    // The second write covers 8 bytes from byte 8, elements 2 and 3, which still counts as
    // following a write of the same buffer.
    ASSERT_EQ(GLCallLog::Get().Count("glMemoryBarrier"), 1u);
    EXPECT_EQ(GLCallLog::Get().Calls()[0], GLCall("glMemoryBarrier", GL_BUFFER_UPDATE_BARRIER_BIT));
    EXPECT_EQ(state.pendingBarriers, static_cast<uint32_t>(GL_BUFFER_UPDATE_BARRIER_BIT));
    state.pendingBarriers = 0;
}

// Storage buffers a kernel reads are marked used by the frame; random-write targets are bound written,
// not marked used.
TEST_F(GfxDeviceGLESTest, ReadBuffersAreMarkedUsedAndRandomWriteBuffersAreNot)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    ComputeBuffer read(4, 4, kComputeBufferStructured, 0);
    ComputeBuffer written(4, 4, kComputeBufferStructured, 0);
    const uint32_t values[4] = {1, 2, 3, 4};
    // Both buffers get the same upload, so a difference between them later comes from how they are
    // bound.
    m_Device->SetComputeBufferData(read.GetGPUBuffer(), values, sizeof(values), 0);
    m_Device->SetComputeBufferData(written.GetGPUBuffer(), values, sizeof(values), 0);
    const DataBufferGLES* readData = static_cast<BufferGLES*>(read.GetGPUBuffer())->GetDataBuffer();
    const DataBufferGLES* writtenData = static_cast<BufferGLES*>(written.GetGPUBuffer())->GetDataBuffer();
    ASSERT_NE(nullptr, readData);
    ASSERT_NE(nullptr, writtenData);
    // Neither may be in flight yet, or the checks after binding would prove nothing; this also
    // shows that an upload alone does not mark a buffer used.
    ASSERT_FALSE(readData->IsInFlight());
    ASSERT_FALSE(writtenData->IsInFlight());
    ComputeBufferSlot input;
    input.bufferID = read.GetBufferID();
    input.bindPoint = 0;
    ComputeUAVSlot output;
    output.bufferID = written.GetBufferID();
    // Its own bind point, as the read buffer has 0 and both are storage buffers.
    output.bindPoint = 1;
    ComputeBufferBindings bindings;
    bindings.buffers = &input;
    bindings.bufferCount = 1;
    bindings.uavs = &output;
    bindings.uavCount = 1;
    m_Device->SetComputeResources(bindings);
    // No dispatch follows: binding the resources is what marks the read buffer.
    EXPECT_TRUE(readData->IsInFlight());
    EXPECT_FALSE(writtenData->IsInFlight());
    m_Device->GetState().pendingBarriers = 0;
}

// A texture is bound with its sampler slot's sampler state; a negative slot binds no sampler.
TEST_F(GfxDeviceGLESTest, ComputeTexturesAreBoundWithTheirSamplerSlot)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    const TextureID texture = m_Device->CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(texture, 2, texel, sizeof(texel), 1, 1, 8, 1, 0);
    DeviceStateGLES& state = m_Device->GetState();
    // Binds the texture to a unit with the given sampler slot and returns the GL name of the
    // sampler found there, 0 for none. GL_SAMPLER_BINDING answers for the active unit, so the
    // expectation on activeTextureUnit has to hold for the query to mean the unit asked for.
    const auto samplerBoundAt = [&](int samplerSlot, int unit) {
        ComputeTextureSlot slot;
        slot.textureID = texture;
        slot.bindPoint = unit;
        slot.samplerBindPoint = samplerSlot;
        ComputeBufferBindings bindings;
        bindings.textures = &slot;
        bindings.textureCount = 1;
        m_Device->SetComputeResources(bindings);
        EXPECT_EQ(unit, state.activeTextureUnit);
        GLint sampler = 0;
        m_Device->GetApi().glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        return GLuint(sampler);
    };
    // Sampler slot 5 goes with texture unit 3: the two numbers differ, so mixing them up would
    // give another sampler than samplers[5].
    const GLuint linear = samplerBoundAt(5, 3);
    EXPECT_NE(0u, linear);
    EXPECT_EQ(state.samplers[5], linear);
    EXPECT_EQ(0u, samplerBoundAt(-1, 4));
    // Another negative slot than -1, which shows that the sign decides and not one special value.
    EXPECT_EQ(0u, samplerBoundAt(-7, 5));
    m_Device->DeleteTexture(texture);
    state.pendingBarriers = 0;
}

// A loose uniform takes as many elements as its type and array size hold, through the setter of its
// type: more are cut with a warning, fewer are refused with an error and set nothing.
TEST_F(GfxDeviceGLESTest, LooseComputeUniformsTakeTheElementsTheirTypeHolds)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    // The kernel copies each uniform to a fixed place so that one readback shows them all: the
    // vector in 0 to 3, the matrix column by column in 4 to 9, the two integer pairs in 10 to 13.
    // Elements 14 and 15 are not written.
    const char source[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer _Out { highp float values[]; };
uniform highp vec4 _Vector;
uniform highp mat2x3 _Matrix;
uniform highp ivec2 _Ints[2];
void main()
{
    for (int i = 0; i < 4; ++i)
        values[i] = _Vector[i];
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            values[4 + c * 3 + r] = _Matrix[c][r];
    values[10] = float(_Ints[0].x);
    values[11] = float(_Ints[0].y);
    values[12] = float(_Ints[1].x);
    values[13] = float(_Ints[1].y);
}
)";
    ComputeProgram* program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source),
        sizeof(source) - 1, "Uniforms");
    ASSERT_NE(nullptr, program);
    ComputeProgramReflection reflection;
    m_Device->ResolveComputeProgramResources(program, reflection);
    // Gives -1 for a name the program does not report. The array is looked up as _Ints, without a
    // subscript.
    auto location = [&](const char* name) {
        for (const ComputeUniformBinding& uniform : reflection.uniforms)
            if (uniform.propertyID == FastPropertyName(name).index)
                return uniform.location;
        return -1;
    };
    ComputeBuffer buffer(16, 4, kComputeBufferStructured, 0);
    const std::vector<float> zeros(16, 0.0f);
    buffer.SetData(*m_Device, zeros.data(), zeros.size() * 4, 0);
    ComputeBufferSlot output;
    output.bufferID = buffer.GetBufferID();
    ComputeBufferBindings bindings;
    bindings.buffers = &output;
    bindings.bufferCount = 1;
    // Binds, runs and reads back the whole buffer. The uniforms belong to the program, so values
    // set earlier are still there when it is called a second time.
    auto dispatch = [&]() {
        m_Device->SetComputeProgram(program);
        m_Device->SetComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
        std::vector<float> values(16, -1.0f);
        m_Device->GetComputeBufferData(buffer.GetGPUBuffer(), values.data(), values.size() * 4, 0);
        return values;
    };

    LogCapture log;
    const float five[5] = {1, 2, 3, 4, 5};
    // Five floats are 20 bytes where a vec4 takes 16: the first four are set and the 5 is cut.
    m_Device->SetComputeUniform(program, location("_Vector"), five, sizeof(five));
    EXPECT_TRUE(log.Contains(
        "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The "
        "excess data is being discarded."));
    // A mat2x3 has 2 columns of 3 rows, so it takes 6 floats, the first column being 10, 11, 12.
    const float matrix[6] = {10, 11, 12, 13, 14, 15};
    const int32_t ints[4] = {-1, 2, -3, 4};
    m_Device->SetComputeUniform(program, location("_Matrix"), matrix, sizeof(matrix));
    // Two ivec2 hold 4 integers. The negative ones come back as -1 and -3 after the kernel's
    // conversion to float, so they arrived as signed integers.
    m_Device->SetComputeUniform(program, location("_Ints"), ints, sizeof(ints));
    // Still the one warning about the vector: the matrix and the integers fit exactly and add no
    // message.
    EXPECT_EQ(1u, log.Count()) << log.ConsoleText();
    const std::vector<float> set = dispatch();
    EXPECT_EQ(std::vector<float>(set.begin(), set.begin() + 14),
        (std::vector<float>{1, 2, 3, 4, 10, 11, 12, 13, 14, 15, -1, 2, -3, 4}));

    log.Clear();
    // Three floats are too few for the vec4, and 7 occurs nowhere in the values set before, so
    // even a partly applied call would show in the readback.
    const float three[3] = {7, 7, 7};
    m_Device->SetComputeUniform(program, location("_Vector"), three, sizeof(three));
    EXPECT_TRUE(log.Contains(
        "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform."));
    const std::vector<float> kept = dispatch();
    EXPECT_EQ(std::vector<float>(kept.begin(), kept.begin() + 4), (std::vector<float>{1, 2, 3, 4}));
    m_Device->DestroyComputeProgram(program);
}

// A kernel appending to a buffer counts on the counter its block declares: the value set before the
// dispatch is where it starts, the count is copied out of the counter's slot, a value set later
// reaches that slot too, and buffers of one size copy whole.
TEST_F(GfxDeviceGLESTest, AppendCountersStartFromTheirValueAndAreCopiedOut)
{
    if (!SupportsComputeShaders())
        GTEST_SKIP() << "the OpenGL ES context has no compute shaders";
    const char source[] = R"(#version 310 es
layout(local_size_x = 3) in;
layout(std430, binding = 0) buffer _Items { highp uint items[]; };
layout(binding = 0, offset = 0) uniform atomic_uint _Items_counter;
void main()
{
    highp uint i = atomicCounterIncrement(_Items_counter);
    items[i] = i + 100u;
}
)";
    ComputeProgram* program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source),
        sizeof(source) - 1, "Append");
    ASSERT_NE(nullptr, program);
    // Makes a buffer with zeroed contents, so that words the kernel or a copy does not reach are
    // known to be 0. The buffer is put in the fixture's list, and the test does not destroy it
    // itself.
    auto makeBuffer = [&](uint32_t target, uint64_t size) {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = 4;
        desc.target = target;
        desc.bufferID = m_Device->CreateBufferID();
        GfxBuffer* buffer = m_Device->CreateBuffer(desc);
        m_Buffers.push_back(buffer);
        const std::vector<uint32_t> zeros(size_t(size / 4), 0);
        m_Device->UpdateBuffer(buffer, zeros.data(), 0);
        return buffer;
    };
    GfxBuffer* items = makeBuffer(kBufferFlagAppend, 64);
    GfxBuffer* counts = makeBuffer(16, 16);
    GfxBuffer* copy = makeBuffer(16, 16);
    GfxBuffer* larger = makeBuffer(16, 32);
    auto read = [&](GfxBuffer* buffer) {
        // Filled with 0xFFFFFFFF first, so a readback that writes nothing cannot pass for zeros.
        std::vector<uint32_t> values(size_t(buffer->GetSize() / 4), 0xFFFFFFFFu);
        m_Device->GetComputeBufferData(buffer, values.data(), values.size() * 4, 0);
        return values;
    };

    LogCapture log;
    // atomicCounterIncrement returns the value before the increment, so the three invocations of
    // the group get 2, 3 and 4, store 102, 103 and 104 at those indices, and leave the counter at
    // 5. Which invocation gets which index does not matter.
    m_Device->SetComputeBufferCounterValue(items, 2);
    ComputeUAVSlot written;
    // The slot names the buffer alone; its counter is not listed separately, yet the kernel has to
    // find it.
    written.bufferID = items->GetDesc().bufferID;
    ComputeBufferBindings bindings;
    bindings.uavs = &written;
    bindings.uavCount = 1;
    m_Device->SetComputeProgram(program);
    m_Device->SetComputeResources(bindings);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    const std::vector<uint32_t> appended = read(items);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 102, 103, 104, 0}),
        std::vector<uint32_t>(appended.begin(), appended.begin() + 6))
        << "three appended after the two the counter started from";
    // The last argument is a byte offset into the destination: 4 puts the count, 5, in word 1.
    m_Device->CopyComputeBufferCount(items, counts, 4);
    EXPECT_EQ((std::vector<uint32_t>{0, 5, 0, 0}), read(counts));
    // No dispatch comes between setting and copying, so the 9 has to be in the counter's slot by
    // itself. Offset 8 is word 2, and the 5 from the first copy stays.
    m_Device->SetComputeBufferCounterValue(items, 9);
    m_Device->CopyComputeBufferCount(items, counts, 8);
    EXPECT_EQ((std::vector<uint32_t>{0, 5, 9, 0}), read(counts));

    m_Device->CopyBuffer(counts, copy);
    EXPECT_EQ((std::vector<uint32_t>{0, 5, 9, 0}), read(copy));
    // The source is 16 bytes and the destination 32: not even the part that would fit is copied,
    // and the log stays empty.
    m_Device->CopyBuffer(counts, larger);
    EXPECT_EQ(std::vector<uint32_t>(8, 0), read(larger)) << "buffers of other sizes are not copied";
    EXPECT_EQ(0u, log.Count()) << log.ConsoleText();
    m_Device->DestroyComputeProgram(program);
}

TEST_F(GfxDeviceGLESTest, WithoutComputeShadersNoComputeProgramOrConstantBufferIsMade)
{
    // The capability is taken away by hand, so the test gives the same result on a context that
    // has compute shaders and needs no skip.
    GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderCapsCompute);
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(nullptr,
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1, "None"));
    const uint32_t sizes[2] = {16, 32};
    // Both start at 7, so the zeros checked below were written by the call and were not there
    // before.
    ConstantBufferHandle handles[2] = {7, 7};
    m_Device->CreateComputeConstantBuffers(2, sizes, handles);
    EXPECT_EQ(0u, handles[0]);
    EXPECT_EQ(0u, handles[1]);
}

// Uploads two sets of values to one constant buffer and follows the GL buffer at binding point 3:
// the second upload must move to another GL buffer and leave the first one's contents alone.
TEST_F(GfxDeviceGLESTest, ComputeConstantBuffersInUseAreReplacedNotOverwritten)
{
    ApiGLES& api = m_Device->GetApi();
    const auto boundAt = [&](GLuint point) {
        GLint name = 0;
        api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, point, &name);
        return GLuint(name);
    };
    // Reads a buffer's 16 bytes by its GL name, bound or not. If mapping fails the result stays
    // all zeros, which matches neither set of values.
    const auto contents = [&](GLuint name) {
        uint32_t values[4] = {};
        const void* mapped = api.MapBufferRange(name, kBufferTargetCopyRead, 0, sizeof(values), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(values, mapped, sizeof(values));
        api.UnmapBuffer(name, kBufferTargetCopyRead);
        return std::vector<uint32_t>(values, values + 4);
    };
    const uint32_t sizes[2] = {16, 16};
    ConstantBufferHandle handles[2] = {};
    m_Device->CreateComputeConstantBuffers(2, sizes, handles);
    ASSERT_NE(0u, handles[0]);
    ASSERT_NE(handles[0], handles[1]);
    const uint32_t first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    // One constant buffer takes 16 bytes from offset 0 of the data and is bound at point 3, the
    // point boundAt is asked about.
    const int32_t offsets[1] = {0}, byteSizes[1] = {16}, bindings[1] = {3};

    // The third argument says whether the buffer is dirty: with 1 the data is uploaded, with 0, as
    // in the last of these calls, the buffer is bound without an upload.
    m_Device->SetComputeConstantBuffers(1, handles, 1, sizeof(first), first, offsets, byteSizes, bindings);
    const GLuint used = boundAt(3);
    ASSERT_NE(0u, used);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), contents(used));
    // The dispatch of this frame still reads the first values: the new ones go to another buffer.
    m_Device->SetComputeConstantBuffers(1, handles, 1, sizeof(second), second, offsets, byteSizes, bindings);
    const GLuint replaced = boundAt(3);
    EXPECT_NE(used, replaced);
    // Read again after the second upload: the first GL buffer still holds 1 to 4, as the work
    // already queued on it expects.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), contents(used));
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7, 8}), contents(replaced));
    m_Device->SetComputeConstantBuffers(1, handles, 0, sizeof(second), second, offsets, byteSizes, bindings);
    EXPECT_EQ(replaced, boundAt(3)) << "a clean buffer is bound as it is";

    // A handle that neither of the two created here has; the destroy call has to leave it as it
    // is, whereas known handles are set to 0.
    ConstantBufferHandle unknown[1] = {handles[1] + 1000};
    m_Device->DestroyComputeConstantBuffers(1, unknown);
    EXPECT_EQ(handles[1] + 1000, unknown[0]) << "only the device's own buffers are destroyed";
    m_Device->DestroyComputeConstantBuffers(2, handles);
    EXPECT_EQ(0u, handles[0]);
    EXPECT_EQ(0u, handles[1]);
}
