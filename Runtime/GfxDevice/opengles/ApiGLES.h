// ApiGLES: the only path from the OpenGL ES device to GL. It holds one pointer per GL entry point,
// loaded by name, and a shadow of the GL binding and enable state: while the shadow is on, a setter
// compares the request with its shadow and calls GL only for a difference. It never reads state back
// from GL; after outside GL use the next Reset brings GL and the shadow to known values again.
// The device owns one instance; code without a device at hand reaches it through gGL.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/ApiFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/Threads/Thread.h"

class TranslateGLES;
class ContextRegistryGLES;
class DeviceStateGLES;
struct TextureRecordGLES;

// A GL object name with the native context that created it: bound by number only in that context.
struct FramebufferNameGLES
{
    GLuint name;
    ContextHandleGLES context;

    bool operator==(const FramebufferNameGLES& other) const { return name == other.name && context == other.context; }
    bool operator!=(const FramebufferNameGLES& other) const { return !(*this == other); }
};
// A vertex array object is tied to its context in the same way.
typedef FramebufferNameGLES VertexArrayNameGLES;

constexpr FramebufferNameGLES kInvalidFramebufferGLES = {kInvalidNameGLES, kNoContextGLES};
// The window-system framebuffer of whatever context is current.
constexpr FramebufferNameGLES kWindowFramebufferGLES = {0, 0xFFFFFFFFFFFFFFFFull};

// Switchable GL capabilities; the index is the bit in the enabled-capability shadow.
enum CapabilityGLES
{
    kCapBlend = 0,
    kCapCullFace,
    kCapDebugOutput,
    kCapDebugOutputSynchronous,
    kCapDepthTest,
    kCapDither,
    kCapFramebufferSRGB,
    kCapLineSmooth,
    kCapMultisample,
    kCapPolygonOffsetFill,
    kCapPolygonOffsetLine,
    kCapRasterizerDiscard,
    kCapSampleAlphaToCoverage,
    kCapScissorTest,
    kCapStencilTest,
    kCapTextureCubeMapSeamless,
    kCapProgramPointSize,
    kCapDepthClamp,
    kCapabilityCountGLES
};

// Buffer binding targets by index.
enum BufferTargetGLES
{
    kBufferTargetElementArray = 0,
    kBufferTargetArray = 1,
    kBufferTargetCopyWrite = 2,
    kBufferTargetCopyRead = 3,
    kBufferTargetDispatchIndirect = 4,
    kBufferTargetDrawIndirect = 5,
    kBufferTargetUniform = 6,
    kBufferTargetTransformFeedback = 7,
    kBufferTargetShaderStorage = 8,
    kBufferTargetAtomicCounter = 9,
};

// Engine topologies: 0 triangles, 1 triangle strip, 2 quads (not drawable), 3 lines, 4 line strip, 5 points.
enum TopologyGLES
{
    kTopologyTriangles = 0,
    kTopologyTriangleStrip = 1,
    kTopologyQuads = 2,
    kTopologyLines = 3,
    kTopologyLineStrip = 4,
    kTopologyPoints = 5,
};

enum ShaderStageGLES
{
    kStageVertexGLES = 0,
    kStageHullGLES = 1,
    kStageDomainGLES = 2,
    kStageGeometryGLES = 3,
    kStageFragmentGLES = 4,
    kStageComputeGLES = 5,
};

// What a framebuffer blit copies.
enum BlitKindGLES
{
    kBlitColor = 0,
    kBlitDepth = 1,
    kBlitStencil = 2,
    kBlitColorAndDepth = 3,
};

// Read buffers: 0 none, 1 leave unchanged, 2 back, 3-10 colour attachments 0-7.
enum ReadBufferCodeGLES
{
    kReadBufferNone = 0,
    kReadBufferUnchanged = 1,
    kReadBufferBack = 2,
    kReadBufferColor0 = 3,
};

// Object kinds of debug labels.
enum ObjectKindGLES
{
    kObjectBuffer = 0,
    kObjectShader,
    kObjectProgram,
    kObjectVertexArray,
    kObjectQuery,
    kObjectTransformFeedback,
    kObjectSampler,
    kObjectTexture,
    kObjectRenderbuffer,
    kObjectFramebuffer,
};

// The stencil state record the device applies: enabled, read and write masks, then the compare
// function, pass, fail and depth-fail operations of front and back faces (engine values).
struct DeviceStencilStateGLES
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t padding;
    uint8_t frontCompare, frontPass, frontFail, frontDepthFail;
    uint8_t backCompare, backPass, backFail, backDepthFail;
};

struct UniformBufferBindingGLES
{
    GLuint buffer;
    int64_t offset;  // 0 with size 0 for a whole-buffer binding
    int64_t size;

    bool operator==(const UniformBufferBindingGLES& o) const
    {
        return buffer == o.buffer && offset == o.offset && size == o.size;
    }
};

struct VertexAttributeGLES
{
    GLuint buffer;
    int16_t format;
    uint16_t dimension;
    uint32_t stride;
    uint64_t offset;

    bool operator==(const VertexAttributeGLES& o) const
    {
        return buffer == o.buffer && format == o.format && dimension == o.dimension && stride == o.stride &&
            offset == o.offset;
    }
};

struct FramebufferBitsGLES
{
    GLint red, green, blue, alpha, depth, stencil;
    GLint samples, sampleBuffers, coverageSamples, coverageBuffers;
};

struct FramebufferAttachmentGLES
{
    GLint type;
    GLenum target;
    GLuint name;
};

struct RectGLES
{
    GLint x, y, width, height;
};

// How a texture is sampled: filter 0 point, 1 bilinear, 2 trilinear; wrap 0 repeat, 1 clamp,
// 2 mirror, 3 mirror once; compare mode 0 compares (shadow maps), 1 does not, others leave it.
struct TextureSamplingGLES
{
    int filter;
    int wrapU, wrapV, wrapW;
    int anisotropy;
    float lodBias;
    bool hasMips;
    int compareMode;
};

class ApiGLES
{
public:
    enum
    {
        kMaxTextureUnits = 32,
        kMaxVertexAttributes = 15,
        kMaxUniformBufferBindings = 64,
        kMaxTransformFeedbackBuffers = 4,
        kMaxStorageBufferBindings = 24,
        kMaxAtomicCounterBindings = 8,
    };

    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // Loads the entry points, reads the extensions, fills the capabilities and builds the
    // translation tables; may lower the requested level. Publishes this instance as gGL.
    void Init(ContextRegistryGLES& registry, int* level);
    // For another context of the same share group, current on the calling thread: the entry points
    // and translation tables of `main`, with the shadow off. Does not publish gGL.
    void InitFrom(const ApiGLES& main);
    void LoadQueryEntryPoints(int level);
    void LoadEntryPoints(int level);
    // Whether the driver reports an extension of exactly this name (false with "no-extensions").
    bool QueryExtension(const char* name) const;
    ContextHandleGLES GetCurrentContext() const { return context; }
    // Stores the handle unless it is the no-context marker.
    bool SetCurrentContext(ContextHandleGLES handle);

    // State switches.
    void Enable(CapabilityGLES capability);
    void Disable(CapabilityGLES capability);
    void SetCullMode(int mode);
    void SetStencilState(const DeviceStencilStateGLES* state, int reference);
    void SetWireframe(bool wireframe);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int count);
    void SetDrawBuffers(int count, const GLenum* buffers);
    void Submit(int mode);
    GLint GetInteger(GLenum name) const;
    FramebufferBitsGLES GetFramebufferBits() const;
    // Brings GL and the shadow to the defaults of the registry's current context; turns the shadow on.
    void Reset(ContextRegistryGLES& registry);

    // Programs.
    GLuint CreateShader(ShaderStageGLES stage, const char* source);
    bool CompileShader(GLuint* shader);
    void DeleteShader(GLuint* shader);
    GLuint CreateProgram(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint shader);
    void Link(GLuint program);
    bool LinkProgram(GLuint* program);
    void DeleteProgram(GLuint* program);
    void DetachShaders(GLuint program, GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment);
    void UseProgram(GLuint program, bool hasTessellation);

    // Framebuffers and renderbuffers.
    FramebufferNameGLES GenFramebuffer();
    void BindFramebuffer(int kind, const FramebufferNameGLES& framebuffer);
    FramebufferNameGLES GetFramebufferBinding(int kind) const { return framebuffers[kind]; }
    void DeleteFramebuffer(FramebufferNameGLES* framebuffer, const FramebufferNameGLES& fallback);
    void BlitFramebuffer(const FramebufferNameGLES& source, int readBufferCode, const FramebufferNameGLES& destination,
        const FramebufferNameGLES& intermediate, const RectGLES& sourceRect, const RectGLES& destinationRect,
        BlitKindGLES kind);
    void Blit(const FramebufferNameGLES& source, int readBufferCode, const FramebufferNameGLES& destination, int width,
        int height, BlitKindGLES kind);
    FramebufferAttachmentGLES GetFramebufferAttachment(const FramebufferNameGLES& framebuffer, GLenum attachment);
    GLuint CreateRenderbuffer(int samples, GraphicsFormat format, int width, int height);
    void DeleteRenderbuffer(GLuint* renderbuffer);

    // Vertex input.
    VertexArrayNameGLES GenVertexArray();
    void BindVertexArray(const VertexArrayNameGLES& vertexArray);
    bool IsVertexArray(const VertexArrayNameGLES& vertexArray) const;
    void SetVertexAttrib(int attribute, GLuint buffer, int format, int dimension, uint32_t stride, uint64_t offset);
    void DisableVertexAttrib(int attribute);

    // Buffers.
    GLenum BindBuffer(GLuint buffer, BufferTargetGLES target);
    void BindElementArrayBuffer(GLuint buffer);
    void BindUniformBuffer(int point, GLuint buffer);
    void BindUniformBufferRange(int point, GLuint buffer, int64_t offset, int64_t size);
    void BindShaderStorageBuffer(int point, GLuint buffer);
    void BindAtomicCounterBuffer(int point, GLuint buffer);
    GLuint CreateBuffer(BufferTargetGLES target, int64_t size, const void* data, GLenum usage);
    void DeleteBuffer(GLuint* buffer);
    void BufferData(GLuint buffer, BufferTargetGLES target, int64_t size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size, const void* data);
    void* MapBufferRange(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size, GLbitfield access);
    void UnmapBuffer(GLuint buffer, BufferTargetGLES target);
    void FlushMappedBufferRange(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size);
    void CopyBufferSubData(GLuint source, GLuint destination, int64_t sourceOffset, int64_t destinationOffset,
        int64_t size);
    void ClearBuffer(GLuint buffer, BufferTargetGLES target, int64_t offset, int64_t size);

    // Draws.
    void DrawArrays(int topology, GLint first, GLsizei count, GLsizei instances);
    void DrawElements(int topology, uint64_t indexOffset, GLsizei count, GLint baseVertex, GLsizei instances,
        int indexSize);
    void DrawArraysIndirect(int topology, GLuint buffer, uint64_t offset);
    void DrawElementsIndirect(int topology, GLuint buffer, uint64_t offset, int indexSize);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint buffer, uint64_t offset);
    void Clear(GLbitfield mask, const float color[4], bool alphaOnly, GLint stencil, float depth);

    // Texture binding.
    void BindTexture(int unit, GLuint texture, GLenum target);
    void ActivateTextureUnit(int unit);
    void BindTextureToActiveUnit(GLuint texture, GLenum target);
    void BindSampler(int unit, GLuint sampler);

    // Textures and samplers.
    GLuint GenTexture();
    void DeleteTexture(GLuint* texture);
    void UnbindTexture(GLuint texture);
    int CreateTexture(GLuint texture, GLenum target, GraphicsFormat format, int mipCount, int samples, int width,
        int height, int depth);
    bool CreateSparseTexture(GLenum target, int mipCount, GraphicsFormat format, int width, int height,
        int* outTileWidth, int* outTileHeight, int* outSparseLevels);
    void TexPageCommitment(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
        GLsizei depth, bool commit);
    void UploadTextureImage(GLuint texture, GLenum target, int faceOrSlice, GraphicsFormat format, int level, int width,
        int height, int depth, int imageSize, const void* data);
    void UpdateTextureRegion(GLuint texture, GLenum target, GraphicsFormat format, int level, int x, int y, int z,
        int width, int height, int depth, int imageSize, const void* data);
    void CopyImage(GLuint source, GLenum sourceTarget, int sourceSlice, int sourceLevel, int sourceX, int sourceY,
        int sourceZ, GLuint destination, GLenum destinationTarget, int destinationSlice, int destinationLevel,
        int destinationX, int destinationY, int destinationZ, int sliceCount, int levelCount, int width, int height,
        int depth);
    void GenerateMipmap(GLuint texture, GLenum target);
    void SetTextureBuffer(GLuint texture, GraphicsFormat format, GLuint buffer);
    void SetTextureSampling(const TextureRecordGLES& texture, GLenum target, const TextureSamplingGLES& settings,
        int sRGBDecode);
    void SetTextureSwizzle(GLenum target, const int swizzle[4]);
    GLuint CreateSampler(GLenum target, int filter, int wrapU, int wrapV, int wrapW, int anisotropy, bool keepDecode);
    void DeleteSampler(GLuint* sampler);
    GLenum GetTextureTarget(int dimension, GLuint texture) const;

    // Debug labels.
    void SetObjectLabel(ObjectKindGLES kind, GLuint name, const char* text);
    void GetObjectLabel(ObjectKindGLES kind, GLuint name, GLsizei bufferSize, GLsizei* outLength, char* outText);

    // The entry points, null where the driver has none.
#define LUDEX_GLES_DECLARE_ENTRY(name, type) type name = nullptr;
#define LUDEX_GLES_DECLARE_END()
    LUDEX_GLES_ENTRY_POINTS(LUDEX_GLES_DECLARE_ENTRY, LUDEX_GLES_DECLARE_END)
#undef LUDEX_GLES_DECLARE_ENTRY
#undef LUDEX_GLES_DECLARE_END

    // The shadow. 0xFFFFFFFF (or -1) in any entry marks it invalid.
    TranslateGLES* translate;
    GLuint program;
    uint32_t programHasTessellation;
    FramebufferNameGLES framebuffers[2];  // draw, read
    GLuint bufferBindings[6];
    UniformBufferBindingGLES uniformBuffers[kMaxUniformBufferBindings];
    GLuint transformFeedbackBuffers[kMaxTransformFeedbackBuffers];
    GLuint storageBuffers[kMaxStorageBufferBindings];
    GLuint atomicCounterBuffers[kMaxAtomicCounterBindings];
    VertexArrayNameGLES vertexArray;
    VertexAttributeGLES attributes[kMaxVertexAttributes];
    VertexArrayNameGLES defaultVertexArray;
    uint32_t enabledAttributes;
    int cullMode;
    GLint patchVertices;
    const DeviceStencilStateGLES* stencilState;
    int stencilRef;
    uint32_t enabledCaps;
    uint8_t wireframe;
    uint32_t clipDistances;
    uint32_t activeTextureUnit;
    GLuint textures[kMaxTextureUnits];
    GLenum textureTargets[kMaxTextureUnits];
    GLuint samplers[kMaxTextureUnits];
    ContextHandleGLES context;
    Thread::ThreadID ownerThread;
    bool shadowEnabled;
    // The owning device's state: a change of the element-array binding marks its world matrix dirty.
    DeviceStateGLES* deviceState = nullptr;

    // Binds a texture on the active unit for a piece of work; RestoreBinding puts the unit's
    // previous texture back unless the shadow shows it still bound.
    struct BindingRestore
    {
        GLuint texture;
        GLenum target;
    };
    BindingRestore BindForWork(GLuint texture, GLenum target);
    void RestoreBinding(const BindingRestore& restore);

private:
    void InvalidateShadow();
    GLenum GetPrimitive(int topology) const;
    void MarkWorldMatrixDirty();
};

// The instance of the device being used; null before the first Init.
extern ApiGLES* gGL;

// The address of a GL function of the running process, or null. Thread-safe.
void* GetGLProcAddress(const char* name);
// Drains the GL error queue, logging each error; true when there was none.
bool CheckErrorGLES(const ApiGLES& api, const char* prefix, const char* file, int line);
// The native context current on this thread, or the no-context marker.
ContextHandleGLES GetCurrentGLContext();
