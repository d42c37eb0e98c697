// The shadowed state operations of ApiGLES: switches, framebuffers, vertex input, buffers, draws and
// debug labels (programs: ApiGLESPrograms.cpp).
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Indexed by CapabilityGLES, so the order must match that enum. The same number is the bit
    // position in enabledCaps, which leaves room for 32 entries at most.
    const GLenum kCapabilities[kCapabilityCountGLES] = {GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT,
        GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER, GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE,
        GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE,
        GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP};
    const GLenum kBufferTargets[10] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER,
        GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,
        GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    // Indexed by topology number. Entry 2 is a filler that keeps the later ones in place, so 3 is
    // GL_LINES and 5 is GL_POINTS.
    const GLenum kTopologies[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    const GLbitfield kBlitMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
    const GLenum kReadBuffers[11] = {GL_NONE, GL_NONE, GL_BACK, GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
        GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6,
        GL_COLOR_ATTACHMENT7};
    // Indexed by the compare values of the stencil record: 4 gives GL_LEQUAL, and both 0 and 8
    // give GL_ALWAYS.
    const GLenum kCompareFunctions[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
        GL_GEQUAL, GL_ALWAYS};
    const GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
        GL_DECR_WRAP};

    const GraphicsCapsGLES& CapsGLES()
    {
        return GetCapsGLES(GetGraphicsCaps());
    }

    // While a buffer is bound, GL reads the pointer arguments of its draw and attribute calls as
    // byte offsets into that buffer. The result must never be dereferenced.
    const void* OffsetPointer(uint64_t offset)
    {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    }
}

// Makes no GL calls, so no context has to be current yet. The object is tied to no context and the
// shadow stays off until Reset has run with a current context. The texture targets are set here
// because InvalidateShadow leaves them alone.
ApiGLES::ApiGLES() : translate(LUDEX_NEW(TranslateGLES, kMemGfxDevice)())
{
    InvalidateShadow();
    for (GLenum& target : textureTargets)
        target = GL_TEXTURE_2D;
    context = kNoContextGLES;
    ownerThread = Thread::GetCurrentThreadID();
    shadowEnabled = false;
}

ApiGLES::~ApiGLES()
{
    LUDEX_DELETE(translate, kMemGfxDevice);
    // The global is cleared only if it still refers to this object, so destroying one instance
    // does not unhook another that has taken its place.
    if (gGL == this)
        gGL = nullptr;
}

// Sets the records to values that no real binding or mode should equal, so that the next setter
// call sees a difference and reaches GL. It makes no GL calls and does not touch shadowEnabled.
// The switch bits have no invalid value: enabledCaps becomes 0, which reads as all off, and only
// Reset brings GL in line with that.
void ApiGLES::InvalidateShadow()
{
    program = kInvalidNameGLES;
    programHasTessellation = 0;
    framebuffers[0] = framebuffers[1] = kInvalidFramebufferGLES;
    for (GLuint& binding : bufferBindings)
        binding = kInvalidNameGLES;
    for (UniformBufferBindingGLES& binding : uniformBuffers)
        binding = {kInvalidNameGLES, -1, -1};
    for (GLuint& binding : transformFeedbackBuffers)
        binding = kInvalidNameGLES;
    for (GLuint& binding : storageBuffers)
        binding = kInvalidNameGLES;
    for (GLuint& binding : atomicCounterBuffers)
        binding = kInvalidNameGLES;
    vertexArray = kInvalidFramebufferGLES;
    for (VertexAttributeGLES& attribute : attributes)
        attribute = {0, 0, 0, kInvalidNameGLES, 0};
    defaultVertexArray = kInvalidFramebufferGLES;
    enabledAttributes = 0;
    cullMode = -1;
    patchVertices = -1;
    stencilState = nullptr;
    stencilRef = -1;
    enabledCaps = 0;
    // Neither 0 nor 1, so the first SetWireframe call goes through whichever way it asks.
    wireframe = 0xFF;
    // All off, as GL starts, not the invalid mask: from that the first reset would switch off 32
    // clip distances, most of which GL does not have (each an invalid-enum error).
    clipDistances = 0;
    activeTextureUnit = kInvalidNameGLES;
    for (int unit = 0; unit < kMaxTextureUnits; ++unit)
    {
        textures[unit] = kInvalidNameGLES;
        samplers[unit] = kInvalidNameGLES;
    }
}

// State switches.

void ApiGLES::Enable(CapabilityGLES capability)
{
    // The record is updated even while the shadow is off, so what Reset sends through here is
    // already known when it turns the shadow on.
    const uint32_t bit = 1u << capability;
    if (shadowEnabled && (enabledCaps & bit))
        return;
    enabledCaps |= bit;
    glEnable(kCapabilities[capability]);
}

void ApiGLES::Disable(CapabilityGLES capability)
{
    const uint32_t bit = 1u << capability;
    if (shadowEnabled && !(enabledCaps & bit))
        return;
    enabledCaps &= ~bit;
    glDisable(kCapabilities[capability]);
}

// Mode 0 turns culling off, 1 culls front faces and 2 culls back faces. Any other value is
// recorded but changes nothing in GL. The nested Enable and Disable do their own filtering, so
// going from 1 to 2 sends only glCullFace.
void ApiGLES::SetCullMode(int mode)
{
    if (shadowEnabled && cullMode == mode)
        return;
    cullMode = mode;
    if (mode == 0)
        Disable(kCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kCapCullFace);
    }
}

// Records are compared by address, not by content: a state object edited in place and passed again
// with the same reference is not sent again. Unlike the other setters this one compares even while
// shadowEnabled is false, which is why Reset clears stencilState and stencilRef by hand.
void ApiGLES::SetStencilState(const DeviceStencilStateGLES* state, int reference)
{
    if (state == stencilState && reference == stencilRef)
        return;
    stencilState = state;
    stencilRef = reference;
    // Null only forgets the last record. GL keeps its stencil state, and the next state that is
    // not null is applied in full.
    if (state == nullptr)
        return;
    if (state->enabled)
        Enable(kCapStencilTest);
    else
        Disable(kCapStencilTest);
    // Both faces share the reference and the read mask but have their own compare function and
    // operations. They are sent even when the test is disabled, so GL always matches the recorded
    // state object.
    glStencilFuncSeparate(GL_FRONT, kCompareFunctions[state->frontCompare], reference, state->readMask);
    glStencilOpSeparate(GL_FRONT, kStencilOperations[state->frontFail], kStencilOperations[state->frontDepthFail],
        kStencilOperations[state->frontPass]);
    glStencilFuncSeparate(GL_BACK, kCompareFunctions[state->backCompare], reference, state->readMask);
    glStencilOpSeparate(GL_BACK, kStencilOperations[state->backFail], kStencilOperations[state->backDepthFail],
        kStencilOperations[state->backPass]);
    glStencilMask(state->writeMask);
}

void ApiGLES::SetWireframe(bool enable)
{
    // OpenGL ES has no glPolygonMode, so the call does nothing there and the record stays as it
    // was.
    if (!IsDesktopLevelGLES(CapsGLES().level))
        return;
    if (shadowEnabled && wireframe == static_cast<uint8_t>(enable))
        return;
    wireframe = enable;
    if (enable)
    {
        Enable(kCapPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        Disable(kCapPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

// Sends only the bits that differ between the recorded mask and the new one, even while the shadow
// is off, so clipDistances has to be true to GL at all times.
void ApiGLES::SetClipDistances(uint32_t mask)
{
    if (!CapsGLES().hasClipDistance)
        return;
    if (shadowEnabled && clipDistances == mask)
        return;
    // The union bounds the loop at the highest bit set in either mask. Going from 0b0101 to 0b0110
    // gives 0b0111: distance 0 is disabled, 1 is enabled, 2 is skipped as unchanged, and the loop
    // ends at i = 3.
    const uint32_t both = clipDistances | mask;
    for (uint32_t i = 0; i < 32 && (both >> i) != 0; ++i)
    {
        const uint32_t bit = 1u << i;
        if ((clipDistances & bit) == (mask & bit))
            continue;
        if (mask & bit)
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
    clipDistances = mask;
}

void ApiGLES::SetPatchVertices(int count)
{
    if (shadowEnabled && patchVertices == count)
        return;
    patchVertices = count;
    glPatchParameteri(GL_PATCH_VERTICES, count);
}

// OpenGL ES has only the plural call, while desktop GL takes the single one for one buffer. On
// desktop buffers[0] is read even for a count of 0, so the array must hold at least one entry.
void ApiGLES::SetDrawBuffers(int count, const GLenum* buffers)
{
    if (count > 1 || !IsDesktopLevelGLES(CapsGLES().level))
        glDrawBuffers(count, buffers);
    else
        glDrawBuffer(buffers[0]);
}

// Mode 0 only hands queued commands to the GPU, mode 1 blocks until they are done, and other
// values do nothing.
void ApiGLES::Submit(int mode)
{
    if (mode == 0)
        glFlush();
    else if (mode == 1)
        glFinish();
}

GLint ApiGLES::GetInteger(GLenum name) const
{
    // GL leaves the variable untouched when it rejects the name, so an unknown query gives 0
    // instead of garbage.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Describes the framebuffer bound at the time of the call. Fields whose capability is missing stay
// 0, and their names are not queried, since that would raise a GL error.
FramebufferBitsGLES ApiGLES::GetFramebufferBits() const
{
    FramebufferBitsGLES bits = {};
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (GetGraphicsCaps().hasMSAA)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (CapsGLES().hasNVCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

// Puts the current context into a known state and makes the shadow agree with it. A GL context
// must be current and the graphics caps filled in, because the caps decide which calls exist. The
// shadow is off during the run, so wrappers such as Enable, SetCullMode and BindTexture reach GL
// even where the old records already agree; it is turned on as the last step. Call it again after
// the context changes, since the records describe one context only.
void ApiGLES::Reset(ContextRegistryGLES& registry)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetCapsGLES(caps);
    const bool desktop = IsDesktopLevelGLES(gles.level);
    // Set before any object is made or bound: generated framebuffers and vertex arrays are stamped
    // with this context, and the bind calls compare against it.
    context = GetCurrentGLContext();
    ownerThread = Thread::GetCurrentThreadID();
    shadowEnabled = false;
    enabledCaps = 0;
    glDisable(GL_DEPTH_TEST);
    // The stencil calls below leave GL's stencil state unknown to the last applied record.
    stencilState = nullptr;
    stencilRef = -1;

    // 1-2. Switches and fixed render state.
    Disable(kCapBlend);
    Disable(kCapSampleAlphaToCoverage);
    Disable(kCapStencilTest);
    Disable(kCapPolygonOffsetFill);
    Disable(kCapScissorTest);
    Enable(kCapDither);
    if (desktop && caps.hasMSAA)
        Enable(kCapMultisample);
    if (gles.allowDesktopContext)
        Enable(kCapTextureCubeMapSeamless);
    if (desktop)
        Enable(kCapProgramPointSize);
    glDepthMask(GL_FALSE);
    // The depth test stays enabled with GL_ALWAYS and depth writes off, so depth neither rejects
    // fragments nor is changed until a depth state is applied.
    Enable(kCapDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(1, 1, 1, 1);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(255);

    // 3. Raster state.
    SetCullMode(2);
    // Clockwise triangles are front faces, the reverse of GL's default. Together with cull mode 2
    // this drops the counter-clockwise ones.
    glFrontFace(GL_CW);
    if (desktop)
        SetWireframe(false);
    SetClipDistances(0);

    // 4. Samplers.
    for (GLuint& sampler : samplers)
        sampler = kInvalidNameGLES;
    if (gles.hasSamplerObjects)
    {
        // Limited by both the GPU and the size of the shadow array. Units above the limit keep the
        // invalid name, so a first bind there is not filtered out.
        const int units = caps.maxTexUnits < kMaxTextureUnits ? caps.maxTexUnits : kMaxTextureUnits;
        for (int unit = 0; unit < units; ++unit)
        {
            glBindSampler(unit, 0);
            samplers[unit] = 0;
        }
    }

    // 5. Single buffer bindings.
    for (GLuint& binding : bufferBindings)
        binding = kInvalidNameGLES;
    // GL now has 0 bound while the records say invalid. That costs one redundant bind later, but a
    // bind is never skipped by mistake.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (gles.hasDrawIndirect)
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (gles.hasCopyBuffer)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }

    // 6-8. Indexed binding points.
    if (gles.hasUniformBuffers && gles.maxUniformBufferBindings > 0)
    {
        for (int point = 0; point < gles.maxUniformBufferBindings && point < kMaxUniformBufferBindings; ++point)
        {
            // The name stays invalid although 0 is bound, so the first real bind of each point is
            // sent.
            uniformBuffers[point] = {kInvalidNameGLES, 0, 0};
            glBindBufferBase(GL_UNIFORM_BUFFER, point, 0);
        }
    }
    patchVertices = -1;
    if (gles.maxTransformFeedbackBuffers > 0)
    {
        for (int point = 0; point < gles.maxTransformFeedbackBuffers && point < kMaxTransformFeedbackBuffers; ++point)
        {
            transformFeedbackBuffers[point] = kInvalidNameGLES;
            glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, point, 0);
        }
    }
    // Storage buffers, atomic counters and indirect dispatch come with compute shaders. Without
    // them these targets are invalid enums.
    if (caps.shaderCaps & kShaderCapsCompute)
    {
        for (int point = 0; point < gles.maxShaderStorageBufferBindings && point < kMaxStorageBufferBindings; ++point)
        {
            storageBuffers[point] = kInvalidNameGLES;
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, point, 0);
        }
        for (int point = 0; point < gles.maxAtomicCounterBufferBindings && point < kMaxAtomicCounterBindings; ++point)
        {
            atomicCounterBuffers[point] = kInvalidNameGLES;
            glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, point, 0);
        }
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    // 9. Program.
    program = 0;
    programHasTessellation = 0;
    glUseProgram(0);

    // 10. Textures, ending with unit 0 active.
    activeTextureUnit = kInvalidNameGLES;
    // Counts down so that unit 0 is the last one activated. With 16 units the order is 15, 14, ...
    // 0, and activeTextureUnit ends at 0. Units past the shadow arrays are left alone.
    for (int unit = caps.maxTexUnits - 1; unit >= 0; --unit)
    {
        if (unit >= kMaxTextureUnits)
            continue;
        textures[unit] = 0;
        BindTexture(unit, 0, GL_TEXTURE_2D);
    }

    // 11. Pixel store.
    if (gles.level != kGfxLevelES2)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Alignment 1 means tightly packed rows. With GL's default of 4, a row of 5 one-byte pixels
    // would be taken as 8 bytes long.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 12. Framebuffers.
    framebuffers[0] = framebuffers[1] = kInvalidFramebufferGLES;
    // BindFramebuffer filters even while the shadow is off, so the two records had to be made
    // invalid first for these binds to count as a change.
    BindFramebuffer(0, registry.GetDefaultFramebufferName());
    BindFramebuffer(1, kWindowFramebufferGLES);

    // 13. The context's default vertex array.
    defaultVertexArray = registry.GetDefaultVertexArray(*this);
    if (gles.useVertexArrayObjects)
    {
        // The vertex array is bound before the attribute loop below, because attribute enables are
        // stored in the bound vertex array. In the other order the loop would change some other
        // array.
        vertexArray = kInvalidFramebufferGLES;
        BindVertexArray(defaultVertexArray);
    }

    // 14. Attributes.
    for (int attribute = 0; attribute < gles.maxVertexAttribs && attribute < kMaxVertexAttributes; ++attribute)
        DisableVertexAttrib(attribute);

    // From here on the setters trust the records. Raw GL calls that change shadowed state after
    // this point must update the record too, or later calls are wrongly skipped.
    shadowEnabled = true;
}

// Framebuffers and renderbuffers.

FramebufferNameGLES ApiGLES::GenFramebuffer()
{
    // The name carries its context, because GL does not share framebuffer objects between
    // contexts: the same number can mean another object elsewhere.
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return {name, context};
}

// Kind 0 is the draw binding and kind 1 the read binding. This filter does not depend on
// shadowEnabled.
void ApiGLES::BindFramebuffer(int kind, const FramebufferNameGLES& framebuffer)
{
    // Name 0 is the context's own default framebuffer, so two zero names count as equal whatever
    // context they carry.
    if ((framebuffer.name == 0 && framebuffers[kind].name == 0) || framebuffer == framebuffers[kind])
        return;
    const GLenum target = translate->GetFramebufferTarget(kind);
    // GL_FRAMEBUFFER binds for drawing and reading at once, so both records have to follow.
    if (target == GL_FRAMEBUFFER)
        framebuffers[0] = framebuffers[1] = framebuffer;
    else
        framebuffers[kind] = framebuffer;
    // A name from another context is replaced by the invalid name, so that a framebuffer of this
    // context with the same number is not bound by accident.
    const bool foreign = framebuffer.name != 0 && framebuffer.context != context;
    glBindFramebuffer(target, foreign ? kInvalidNameGLES : framebuffer.name);
}

// Does nothing for name 0 or an already deleted name, so calling it twice is harmless. A binding
// that still uses the framebuffer is moved to the fallback first, because GL would otherwise drop
// to framebuffer 0 by itself and the records would no longer match.
void ApiGLES::DeleteFramebuffer(FramebufferNameGLES* framebuffer, const FramebufferNameGLES& fallback)
{
    if (framebuffer->name == 0 || *framebuffer == kInvalidFramebufferGLES)
        return;
    // The fallback cannot be the framebuffer that is about to go; the window is used then.
    const FramebufferNameGLES rebind = fallback == *framebuffer ? kWindowFramebufferGLES : fallback;
    if (framebuffers[0] == *framebuffer)
        BindFramebuffer(0, rebind);
    if (framebuffers[1] == *framebuffer)
        BindFramebuffer(1, rebind);
    const GLuint name = framebuffer->context != context ? kInvalidNameGLES : framebuffer->name;
    glDeleteFramebuffers(1, &name);
    *framebuffer = kInvalidFramebufferGLES;
}

// Copies a rectangle between framebuffers and restores the bindings and read buffer it found. Only
// a resized copy from a multisampled source needs special care, since plain GL cannot resolve and
// scale in one blit. The intermediate framebuffer is used only in that case, when the
// scaled-resolve extension is missing, and must then cover the source rectangle at the same
// coordinates.
void ApiGLES::BlitFramebuffer(const FramebufferNameGLES& source, int readBufferCode,
    const FramebufferNameGLES& destination, const FramebufferNameGLES& intermediate, const RectGLES& sourceRect,
    const RectGLES& destinationRect, BlitKindGLES kind)
{
    const FramebufferNameGLES previousDraw = framebuffers[0];
    const FramebufferNameGLES previousRead = framebuffers[1];
    // The source is bound for drawing for a moment because GL_SAMPLES reports on the draw
    // framebuffer.
    BindFramebuffer(0, source);
    const bool multisampled = GetInteger(GL_SAMPLES) != 0;
    const bool resized = sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height;
    // A copy at equal size needs no filtering. From 100x100 to 50x50, a single-sampled source uses
    // GL_LINEAR and a multisampled one the scaled resolve.
    const GLenum filter = resized ? (multisampled ? GL_SCALED_RESOLVE_FASTEST_EXT : GL_LINEAR) : GL_NEAREST;

    // The read buffer setting belongs to the framebuffer bound for reading. It is taken before the
    // source is bound and put back only after the previous one is bound again.
    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, source);
    // The window has no colour attachments, so for name 0 the code is ignored and the back buffer
    // is read.
    if (readBufferCode != kReadBufferUnchanged)
        glReadBuffer(source.name == 0 ? GL_BACK : kReadBuffers[readBufferCode]);

    const GLbitfield mask = kBlitMasks[kind];
    const RectGLES& s = sourceRect;
    const RectGLES& d = destinationRect;
    if (!CapsGLES().hasBlitScaled && resized && multisampled)
    {
        // First pass: resolve the samples at the same size and position, as GL requires for a
        // multisampled source. The second pass then scales the resolved, single-sampled image with
        // linear filtering.
        BindFramebuffer(0, intermediate);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, mask,
            GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
            GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, destination);
        glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, mask,
            filter);
    }

    BindFramebuffer(1, previousRead);
    if (readBufferCode != kReadBufferUnchanged)
        glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(0, previousDraw);
}

void ApiGLES::Blit(const FramebufferNameGLES& source, int readBufferCode, const FramebufferNameGLES& destination,
    int width, int height, BlitKindGLES kind)
{
    if (!CapsGLES().hasBlitFramebuffer)
        return;
    const RectGLES rect = {0, 0, width, height};
    // Both rectangles are the same, so the copy is never resized and the intermediate argument is
    // not used; the window is passed only to fill it.
    BlitFramebuffer(source, readBufferCode, destination, kWindowFramebufferGLES, rect, rect, kind);
}

FramebufferAttachmentGLES ApiGLES::GetFramebufferAttachment(const FramebufferNameGLES& framebuffer, GLenum attachment)
{
    const FramebufferNameGLES previous = framebuffers[0];
    // For queries GL_FRAMEBUFFER means the draw binding, which is slot 0. The framebuffer is bound
    // there for the two queries and the earlier one is put back.
    BindFramebuffer(0, framebuffer);
    GLint type = 0, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    BindFramebuffer(0, previous);
    return {type, GL_FRAMEBUFFER, static_cast<GLuint>(name)};
}

// Renderbuffer bindings are not shadowed, so the binding is put back to 0 before returning. The
// caller owns the name and releases it with DeleteRenderbuffer. A sample count of 0 or 1, or a GPU
// without MSAA, gives plain storage.
GLuint ApiGLES::CreateRenderbuffer(int samples, GraphicsFormat format, int width, int height)
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internal = translate->GetFormat(format).internalFormat;
    if (samples > 1 && GetGraphicsCaps().hasMSAA)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void ApiGLES::DeleteRenderbuffer(GLuint* renderbuffer)
{
    if (*renderbuffer == 0 || *renderbuffer == kInvalidNameGLES)
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, renderbuffer);
    *renderbuffer = kInvalidNameGLES;
}

// Vertex input.

VertexArrayNameGLES ApiGLES::GenVertexArray()
{
    // Vertex arrays, like framebuffers, are not shared between contexts, so the name is stamped
    // with its context.
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return {name, context};
}

void ApiGLES::BindVertexArray(const VertexArrayNameGLES& bound)
{
    if (shadowEnabled && ((bound.name == 0 && vertexArray.name == 0) || bound == vertexArray))
        return;
    vertexArray = bound;
    const bool foreign = bound.name != 0 && bound.context != context;
    glBindVertexArray(foreign ? kInvalidNameGLES : bound.name);
}

// GL answers true only once a name has been bound; one that was just generated is not yet a vertex
// array. A name from another context is not looked up by its number.
bool ApiGLES::IsVertexArray(const VertexArrayNameGLES& queried) const
{
    const bool foreign = queried.name != 0 && queried.context != context;
    return glIsVertexArray(foreign ? kInvalidNameGLES : queried.name) == GL_TRUE;
}

// Feeds one attribute either from a buffer (stride not 0) or with a constant (stride 0). For a
// constant, format and offset do not address memory but select the value. The enable state is
// settled first, because DisableVertexAttrib also resets the record and so forces the constant to
// be sent after a switch from array to constant.
void ApiGLES::SetVertexAttrib(int attribute, GLuint buffer, int format, int dimension, uint32_t stride, uint64_t offset)
{
    const uint32_t bit = 1u << attribute;
    if (stride != 0)
    {
        if (!(shadowEnabled && (enabledAttributes & bit)))
        {
            enabledAttributes |= bit;
            glEnableVertexAttribArray(attribute);
        }
    }
    else
        DisableVertexAttrib(attribute);

    const VertexAttributeGLES record = {buffer, static_cast<int16_t>(format), static_cast<uint16_t>(dimension), stride,
        offset};
    // Repeating an identical constant ends here too: the attribute is already disabled, so its
    // record was not reset above.
    if (shadowEnabled && attributes[attribute] == record)
        return;
    attributes[attribute] = record;
    // glVertexAttribPointer takes the buffer from the GL_ARRAY_BUFFER binding at the time of the
    // call, so the bind has to come first.
    if (!shadowEnabled || bufferBindings[kBufferTargetArray] != buffer)
    {
        bufferBindings[kBufferTargetArray] = buffer;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }

    if (stride != 0)
    {
        const VertexFormatGLES& vertexFormat = translate->GetVertexFormat(format);
        if (vertexFormat.flags & kVertexFormatInteger)
            glVertexAttribIPointer(attribute, dimension, vertexFormat.type, stride, OffsetPointer(offset));
        else
            glVertexAttribPointer(attribute, dimension, vertexFormat.type,
                (vertexFormat.flags & kVertexFormatNormalized) ? GL_TRUE : GL_FALSE, stride, OffsetPointer(offset));
        return;
    }
    // Constant values standing in for the channels of the scratch vertex.
    GLfloat value[4] = {0, 0, 0, 0};
    // With format 0, offset 0 selects the normal (0, 0, -1, 0) and any other offset the tangent
    // (1, 0, 0, -1).
    if (format == 0)
    {
        const GLfloat normal[4] = {0, 0, -1, 0};
        const GLfloat tangent[4] = {1, 0, 0, -1};
        std::memcpy(value, offset != 0 ? tangent : normal, sizeof(value));
    }
    else
    {
        // With the other formats the offset picks the constant: 4 gives (1, 1, 1, 1) and 12 gives
        // (1, 0, 0, 1). Offsets not listed, including 0, leave all four components 0.
        switch (offset)
        {
            case 4: value[0] = value[1] = value[2] = value[3] = 1; break;
            case 8: value[2] = 1; break;
            case 12: value[0] = value[3] = 1; break;
            case 16: value[0] = 1; break;
            default: break;
        }
    }
    glVertexAttrib4fv(attribute, value);
}

void ApiGLES::DisableVertexAttrib(int attribute)
{
    const uint32_t bit = 1u << attribute;
    if (shadowEnabled && !(enabledAttributes & bit))
        return;
    enabledAttributes &= ~bit;
    // The invalid buffer name matches no real record, so the next SetVertexAttrib sends its
    // pointer or constant again.
    attributes[attribute] = {0, 0, 0, kInvalidNameGLES, 0};
    glDisableVertexAttribArray(attribute);
}

// Buffers.

GLenum ApiGLES::BindBuffer(GLuint buffer, BufferTargetGLES target)
{
    // The binding point used may differ from the one asked for, depending on the caps. Callers
    // must pass the returned enum to the GL call that follows, not the target they requested.
    const int index = CapsGLES().isMaliQuirk ? target : CapsGLES().bufferCopyMode;
    const GLenum glTarget = kBufferTargets[index];
    if (shadowEnabled && bufferBindings[index] == buffer)
        return glTarget;
    bufferBindings[index] = buffer;
    glBindBuffer(glTarget, buffer);
    return glTarget;
}

void ApiGLES::BindElementArrayBuffer(GLuint buffer)
{
    if (shadowEnabled && bufferBindings[kBufferTargetElementArray] == buffer)
        return;
    bufferBindings[kBufferTargetElementArray] = buffer;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    // Reached only when the binding really changes; a repeated bind leaves the flag alone.
    MarkWorldMatrixDirty();
}

void ApiGLES::MarkWorldMatrixDirty()
{
    // The device state may not be attached yet, in which case there is nothing to mark.
    if (deviceState)
        deviceState->worldMatrixDirty = true;
}

void ApiGLES::BindUniformBuffer(int point, GLuint buffer)
{
    // A whole-buffer binding is recorded as offset 0 and size 0. A range of the same buffer, say
    // {7, 0, 256}, differs from {7, 0, 0}, so switching between the two is not filtered out.
    const UniformBufferBindingGLES record = {buffer, 0, 0};
    if (shadowEnabled && uniformBuffers[point] == record)
        return;
    uniformBuffers[point] = record;
    glBindBufferBase(GL_UNIFORM_BUFFER, point, buffer);
}

void ApiGLES::BindUniformBufferRange(int point, GLuint buffer, int64_t offset, int64_t size)
{
    const UniformBufferBindingGLES record = {buffer, offset, size};
    if (shadowEnabled && uniformBuffers[point] == record)
        return;
    uniformBuffers[point] = record;
    glBindBufferRange(GL_UNIFORM_BUFFER, point, buffer, offset, size);
}

void ApiGLES::BindShaderStorageBuffer(int point, GLuint buffer)
{
    if (shadowEnabled && storageBuffers[point] == buffer)
        return;
    storageBuffers[point] = buffer;
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, point, buffer);
}

void ApiGLES::BindAtomicCounterBuffer(int point, GLuint buffer)
{
    if (shadowEnabled && atomicCounterBuffers[point] == buffer)
        return;
    atomicCounterBuffers[point] = buffer;
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, point, buffer);
}

// The new buffer stays bound on return. Null data reserves storage with undefined contents. The
// caller owns the name and releases it with DeleteBuffer.
GLuint ApiGLES::CreateBuffer(BufferTargetGLES target, int64_t size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    const GLenum glTarget = BindBuffer(buffer, target);
    glBufferData(glTarget, size, data, usage);
    return buffer;
}

// Takes the buffer out of the shadowed binding points before deleting it. GL may hand the same
// number out again, and a record still holding it would make the first bind of the new buffer look
// redundant and be skipped. Zero and already deleted names are ignored.
void ApiGLES::DeleteBuffer(GLuint* buffer)
{
    if (*buffer == 0 || *buffer == kInvalidNameGLES)
        return;
    const GraphicsCapsGLES& gles = CapsGLES();
    auto unbind = [&](BufferTargetGLES target, bool available) {
        // Availability is tested first, so a target the context does not know is never passed to
        // GL.
        if (available && bufferBindings[target] == *buffer)
        {
            glBindBuffer(kBufferTargets[target], 0);
            bufferBindings[target] = 0;
            if (target == kBufferTargetElementArray)
                MarkWorldMatrixDirty();
        }
    };
    unbind(kBufferTargetArray, true);
    unbind(kBufferTargetElementArray, true);
    unbind(kBufferTargetCopyRead, gles.hasCopyBuffer);
    unbind(kBufferTargetCopyWrite, gles.hasCopyBuffer);
    unbind(kBufferTargetDispatchIndirect, (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0);
    unbind(kBufferTargetDrawIndirect, gles.hasDrawIndirect);
    for (int point = 0; point < kMaxUniformBufferBindings; ++point)
    {
        // Needs no capability test: a point that was never bound holds the invalid name, which the
        // check at the top has ruled out for this buffer.
        if (uniformBuffers[point].buffer == *buffer)
            BindUniformBuffer(point, 0);
    }
    auto unbindIndexed = [&](GLuint* points, int count, GLenum target) {
        for (int point = 0; point < count; ++point)
        {
            if (points[point] == *buffer)
            {
                glBindBufferBase(target, point, 0);
                // Here 0 is recorded rather than the invalid name, because GL is known to have 0
                // bound at this point.
                points[point] = 0;
            }
        }
    };
    unbindIndexed(transformFeedbackBuffers, kMaxTransformFeedbackBuffers, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindIndexed(storageBuffers, kMaxStorageBufferBindings, GL_SHADER_STORAGE_BUFFER);
    unbindIndexed(atomicCounterBuffers, kMaxAtomicCounterBindings, GL_ATOMIC_COUNTER_BUFFER);
    glDeleteBuffers(1, buffer);
    *buffer = kInvalidNameGLES;
}

void ApiGLES::BufferData(GLuint buffer, BufferTargetGLES target, int64_t size, const void* data, GLenum usage)
{
    glBufferData(BindBuffer(buffer, target), size, data, usage);
}

void ApiGLES::BufferSubData(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size, const void* data)
{
    glBufferSubData(BindBuffer(buffer, target), offset, size, data);
}

// The pointer returned stands for the byte at offset, not for the start of the buffer, and is null
// if GL cannot map the range. It must not be used after UnmapBuffer.
void* ApiGLES::MapBufferRange(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size, GLbitfield access)
{
    return glMapBufferRange(BindBuffer(buffer, target), offset, size, access);
}

void ApiGLES::UnmapBuffer(GLuint buffer, BufferTargetGLES target)
{
    glUnmapBuffer(BindBuffer(buffer, target));
}

// The offset counts from the start of the mapped range, not of the buffer, and GL accepts the call
// only if the range was mapped with the explicit flush flag.
void ApiGLES::FlushMappedBufferRange(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size)
{
    glFlushMappedBufferRange(BindBuffer(buffer, target), offset, size);
}

void ApiGLES::CopyBufferSubData(GLuint source, GLuint destination, int64_t sourceOffset, int64_t destinationOffset,
    int64_t size)
{
    BindBuffer(destination, kBufferTargetCopyWrite);
    if (!shadowEnabled || bufferBindings[kBufferTargetCopyRead] != source)
    {
        bufferBindings[kBufferTargetCopyRead] = source;
        glBindBuffer(GL_COPY_READ_BUFFER, source);
    }
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void ApiGLES::ClearBuffer(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size)
{
    // Every byte of the range is overwritten, so the old contents may be discarded, which lets the
    // driver avoid waiting for the GPU.
    void* mapped = MapBufferRange(buffer, target, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped)
        std::memset(mapped, 0, static_cast<size_t>(size));
    UnmapBuffer(buffer, target);
}

// Draws.

GLenum ApiGLES::GetPrimitive(int topology) const
{
    // With tessellation active GL accepts only patches, so the mesh topology is ignored;
    // SetPatchVertices says how many vertices make up a patch.
    return programHasTessellation ? GL_PATCHES : kTopologies[topology];
}

// A request for several instances draws a single one when instancing is not enabled.
void ApiGLES::DrawArrays(int topology, GLint first, GLsizei count, GLsizei instances)
{
    const GLenum primitive = GetPrimitive(topology);
    if (instances > 1 && IsInstancingEnabled())
        glDrawArraysInstanced(primitive, first, count, instances);
    else
        glDrawArrays(primitive, first, count);
}

// The index offset is in bytes into the bound element array buffer, so that buffer must be bound
// beforehand. An index size of 4 means 32-bit indices and any other value 16-bit ones.
void ApiGLES::DrawElements(int topology, uint64_t indexOffset, GLsizei count, GLint baseVertex, GLsizei instances,
    int indexSize)
{
    // Skipped with a warning, since reading 32-bit indices as 16-bit ones would draw garbage.
    if (indexSize == 4 && !GetGraphicsCaps().has32BitIndices)
    {
        LUDEX_LOG_WARNING("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    const GLenum primitive = GetPrimitive(topology);
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const bool instanced = instances > 1 && IsInstancingEnabled();
    if (baseVertex != 0 && CapsGLES().hasBaseVertex)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(primitive, count, type, OffsetPointer(indexOffset), instances,
                baseVertex);
        else
            glDrawElementsBaseVertex(primitive, count, type, OffsetPointer(indexOffset), baseVertex);
        return;
    }
    if (instanced)
        glDrawElementsInstanced(primitive, count, type, OffsetPointer(indexOffset), instances);
    else
        glDrawElements(primitive, count, type, OffsetPointer(indexOffset));
}

// Vertex and instance counts come from a record in the buffer, at the given byte offset, so the
// CPU does not need to know them.
void ApiGLES::DrawArraysIndirect(int topology, GLuint buffer, uint64_t offset)
{
    if (!shadowEnabled || bufferBindings[kBufferTargetDrawIndirect] != buffer)
    {
        bufferBindings[kBufferTargetDrawIndirect] = buffer;
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    }
    glDrawArraysIndirect(kTopologies[topology], OffsetPointer(offset));
}

void ApiGLES::DrawElementsIndirect(int topology, GLuint buffer, uint64_t offset, int indexSize)
{
    if (!shadowEnabled || bufferBindings[kBufferTargetDrawIndirect] != buffer)
    {
        bufferBindings[kBufferTargetDrawIndirect] = buffer;
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    }
    glDrawElementsIndirect(kTopologies[topology], indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        OffsetPointer(offset));
}

void ApiGLES::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    glDispatchCompute(x, y, z);
}

void ApiGLES::DispatchComputeIndirect(GLuint buffer, uint64_t offset)
{
    // The dispatch size is read from this binding, so it has to be in place before the call.
    if (!shadowEnabled || bufferBindings[kBufferTargetDispatchIndirect] != buffer)
    {
        bufferBindings[kBufferTargetDispatchIndirect] = buffer;
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
    }
    glDispatchComputeIndirect(static_cast<GLintptr>(offset));
}

// Clears the buffers named in the mask and sets only the clear values those need; color is not
// read without the colour bit. glClear obeys the scissor test and the write masks, and apart from
// the colour mask for alphaOnly those are left as the caller set them.
void ApiGLES::Clear(GLbitfield mask, const float color[4], bool alphaOnly, GLint stencil, float depth)
{
    if (mask == 0)
        return;
    // The colour mask limits the clear to the alpha channel. Afterwards all four channels are
    // switched on, whatever the mask was before.
    if (alphaOnly)
        glColorMask(0, 0, 0, 1);
    if (mask & GL_COLOR_BUFFER_BIT)
        glClearColor(color[0], color[1], color[2], color[3]);
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        // glClearDepthf comes from OpenGL ES; desktop contexts without ES2 compatibility have only
        // the double version.
        if (CapsGLES().hasES2Compatibility)
            glClearDepthf(depth);
        else
            glClearDepth(static_cast<double>(depth));
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    glClear(mask);
    if (alphaOnly)
        glColorMask(1, 1, 1, 1);
}

// Texture binding.

void ApiGLES::ActivateTextureUnit(int unit)
{
    // The unit goes unchecked to GL, but binds through BindTextureToActiveUnit need it to be below
    // kMaxTextureUnits.
    if (shadowEnabled && activeTextureUnit == static_cast<uint32_t>(unit))
        return;
    activeTextureUnit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
}

void ApiGLES::BindTextureToActiveUnit(GLuint texture, GLenum target)
{
    const uint32_t unit = activeTextureUnit;
    // The active unit is unknown or lies outside the shadow arrays. Unit 0 is activated and the
    // call repeated; the unit is then 0, so this recurses only once.
    if (unit >= kMaxTextureUnits)
    {
        ActivateTextureUnit(0);
        return BindTextureToActiveUnit(texture, target);
    }
    if (shadowEnabled && textures[unit] == texture)
        return;
    glBindTexture(target, texture);
    textures[unit] = texture;
    textureTargets[unit] = target;
}

void ApiGLES::BindTexture(int unit, GLuint texture, GLenum target)
{
    // glBindTexture acts on the active unit, so the unit has to be selected first.
    ActivateTextureUnit(unit);
    BindTextureToActiveUnit(texture, target);
}

// Samplers are bound by unit number directly, so the active texture unit plays no part and does
// not change.
void ApiGLES::BindSampler(int unit, GLuint sampler)
{
    if (shadowEnabled && samplers[unit] == sampler)
        return;
    samplers[unit] = sampler;
    glBindSampler(unit, sampler);
}

// Debug labels.

void ApiGLES::SetObjectLabel(ObjectKindGLES kind, GLuint name, const char* text)
{
    // The extension flag alone is not enough: the entry point is looked up at run time and may be
    // null.
    if (!CapsGLES().hasDebugLabel || glLabelObjectEXT == nullptr)
        return;
    // Length 0 tells the extension that the text ends with a null character.
    glLabelObjectEXT(translate->GetLabelType(kind), name, 0, text);
}

void ApiGLES::GetObjectLabel(ObjectKindGLES kind, GLuint name, GLsizei bufferSize, GLsizei* outLength, char* outText)
{
    if (!CapsGLES().hasDebugLabel || glGetObjectLabelEXT == nullptr)
    {
        // Without the extension the caller still gets a valid empty label. Both outputs are
        // optional, and the terminator is written only if the buffer has room for it.
        if (outLength)
            *outLength = 0;
        if (outText && bufferSize > 0)
            outText[0] = '\0';
        return;
    }
    glGetObjectLabelEXT(translate->GetLabelType(kind), name, bufferSize, outLength, outText);
}
