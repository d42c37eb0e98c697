// Entry-point loading, the initialisation order of ApiGLES, the GL error check and the by-name
// extension query.
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

ApiGLES* gGL = nullptr;

namespace
{
    void* s_ProcessImage = nullptr;

    void OpenProcessImage()
    {
        s_ProcessImage = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    }

    // Loading stores the lookup result even when it is null.
    template<typename T>
    void Load(T& slot, const char* name)
    {
        slot = reinterpret_cast<T>(GetGLProcAddress(name));
    }

    // Filling only sets an empty slot, and only with a found function.
    template<typename T>
    void Fill(T& slot, const char* name)
    {
        if (slot != nullptr)
            return;
        if (void* address = GetGLProcAddress(name))
            slot = reinterpret_cast<T>(address);
    }

    const char* ErrorText(GLenum error)
    {
        switch (error)
        {
            case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
            case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
            case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
            case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
            case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
            case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
            case 0x0506:
                return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
            default: return "Unknown error";
        }
    }
}

void* GetGLProcAddress(const char* name)
{
    static std::once_flag s_Once;
    std::call_once(s_Once, OpenProcessImage);
    return s_ProcessImage ? dlsym(s_ProcessImage, name) : nullptr;
}

ContextHandleGLES GetCurrentGLContext()
{
    void* context = GetCurrentContextGLES();
    return context ? reinterpret_cast<ContextHandleGLES>(context) : kNoContextGLES;
}

bool CheckErrorGLES(const ApiGLES& api, const char* prefix, const char* file, int line)
{
    if (api.glGetError == nullptr)
        return true;
    const int kMaxReported = 10;
    int logged = 0;
    for (GLenum error = api.glGetError(); error != GL_NO_ERROR; error = api.glGetError())
    {
        if (prefix)
            LUDEX_LOG_AT(kLogModeAssert, file, line, "%s: %s", prefix, ErrorText(error));
        else
            LUDEX_LOG_AT(kLogModeAssert, file, line, "%s", ErrorText(error));
        if (++logged > kMaxReported)
        {
            ConsolePrintf("GLES: error count exceeds %i, stop reporting errors\n", kMaxReported);
            break;
        }
    }
    return logged == 0;
}

bool ApiGLES::SetCurrentContext(ContextHandleGLES handle)
{
    if (handle == kNoContextGLES)
        return false;
    context = handle;
    return true;
}

bool ApiGLES::QueryExtension(const char* name) const
{
    if (HasCommandLineArgument("no-extensions"))
        return false;
    if (GetCapsGLES(GetGraphicsCaps()).level == kGfxLevelES2)
    {
        const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (all == nullptr)
            return false;
        const char* match = std::strstr(all, name);
        if (match == nullptr)
            return false;
        return (match[std::strlen(name)] & ~0x20) == 0;
    }
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

void ApiGLES::LoadQueryEntryPoints(int)
{
    Load(glGetString, "glGetString");
    Load(glGetIntegerv, "glGetIntegerv");
    Load(glGetStringi, "glGetStringi");
}

void ApiGLES::LoadEntryPoints(int level)
{
    // 1. The core list, every level.
    bool inCoreList = true;
#define LUDEX_GLES_LOAD_ENTRY(name, type) \
    if (inCoreList) \
        Load(name, #name);
#define LUDEX_GLES_LOAD_END() inCoreList = false;
    LUDEX_GLES_ENTRY_POINTS(LUDEX_GLES_LOAD_ENTRY, LUDEX_GLES_LOAD_END)
#undef LUDEX_GLES_LOAD_ENTRY
#undef LUDEX_GLES_LOAD_END
    (void)inCoreList;

    // 2-5. By level and desktop functions.
    if (level == kGfxLevelES32)
        Load(glBlendBarrier, "glBlendBarrier");
    Load(glGetQueryObjectui64v, "glGetQueryObjectui64v");
    Load(glDrawBuffer, "glDrawBuffer");
    Load(glPolygonMode, "glPolygonMode");
    Load(glClearDepth, "glClearDepth");
    if (HasExtension(kGL_ARB_draw_buffers_blend))
    {
        Fill(glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        Fill(glBlendEquationi, "glBlendEquationiARB");
        Fill(glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    Load(glGetTextureParameteriv, "glGetTextureParameteriv");
    Load(glGetTextureLevelParameteriv, "glGetTextureLevelParameteriv");

    // 6. Multisampling.
    if (void* storage = GetGLProcAddress("glRenderbufferStorageMultisampleEXT"))
        glRenderbufferStorageMultisample = reinterpret_cast<decltype(glRenderbufferStorageMultisample)>(storage);
    Fill(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    Fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    Fill(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    Fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    Fill(glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    Fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    // 7. Debug output, labels and markers.
    const char* suffix = IsLevelInRange(level, kGfxLevelES32, kGfxLevelCore45) ? "" : "KHR";
    char name[64];
    auto withSuffix = [&](const char* base) {
        snprintf(name, sizeof(name), "%s%s", base, suffix);
        return name;
    };
    Fill(glDebugMessageControl, withSuffix("glDebugMessageControl"));
    Fill(glDebugMessageCallback, withSuffix("glDebugMessageCallback"));
    Fill(glDebugMessageInsert, withSuffix("glDebugMessageInsert"));
    Fill(glObjectLabel, withSuffix("glObjectLabel"));
    Fill(glGetObjectLabel, withSuffix("glGetObjectLabel"));
    Fill(glPushDebugGroup, withSuffix("glPushDebugGroup"));
    Fill(glPopDebugGroup, withSuffix("glPopDebugGroup"));
    Fill(glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    Fill(glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    Fill(glLabelObjectEXT, "glLabelObjectEXT");
    Fill(glGetObjectLabelEXT, "glGetObjectLabelEXT");

    // 8. Queries, with the EXT names and then the NV name of the 64-bit result.
    Fill(glGenQueries, "glGenQueriesEXT");
    Fill(glDeleteQueries, "glDeleteQueriesEXT");
    Fill(glBeginQuery, "glBeginQueryEXT");
    Fill(glEndQuery, "glEndQueryEXT");
    Fill(glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    Fill(glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    // 9. Texture buffers and views.
    const bool viewsInCore = IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45);
    if (level == kGfxLevelES32 || viewsInCore)
    {
        Fill(glTexBuffer, "glTexBuffer");
        if (viewsInCore)
            Fill(glTextureView, "glTextureView");
    }
    else if (level == kGfxLevelES31 || level == kGfxLevelES31AEP)
        Fill(glTexBuffer, "glTexBufferEXT");
    if (!viewsInCore)
    {
        const char* view = HasExtension(kGL_ARB_texture_view) ? "glTextureView"
            : HasExtension(kGL_OES_texture_view)              ? "glTextureViewOES"
            : HasExtension(kGL_EXT_texture_view)
            ? "glTextureViewEXT"
            : nullptr;
        if (view)
            Fill(glTextureView, view);
    }

    // 10. Extension fallbacks, each filling only an empty slot.
    if (HasExtension(kGL_OES_texture_3D))
    {
        Fill(glTexImage3D, "glTexImage3DOES");
        Fill(glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (HasExtension(kGL_OES_vertex_array_object))
    {
        Fill(glBindVertexArray, "glBindVertexArrayOES");
        Fill(glDeleteVertexArrays, "glDeleteVertexArraysOES");
        Fill(glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (HasExtension(kGL_EXT_draw_buffers))
        Fill(glDrawBuffers, "glDrawBuffersEXT");
    else if (HasExtension(kGL_NV_draw_buffers))
        Fill(glDrawBuffers, "glDrawBuffersNV");
    if (HasExtension(kGL_NV_read_buffer))
        Fill(glReadBuffer, "glReadBufferNV");
    if (HasExtension(kGL_NV_framebuffer_blit))
        Fill(glBlitFramebuffer, "glBlitFramebufferNV");
    if (HasExtension(kGL_EXT_discard_framebuffer))
        Fill(glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (HasExtension(kGL_EXT_map_buffer_range))
    {
        Fill(glMapBufferRange, "glMapBufferRangeEXT");
        Fill(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        Fill(glUnmapBuffer, "glUnmapBufferOES");
        Fill(glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (HasExtension(kGL_OES_mapbuffer))
    {
        Fill(glMapBufferOES, "glMapBufferOES");
        Fill(glUnmapBuffer, "glUnmapBufferOES");
    }
    if (HasExtension(kGL_OES_get_program_binary))
    {
        Fill(glGetProgramBinary, "glGetProgramBinaryOES");
        Fill(glProgramBinary, "glProgramBinaryOES");
    }
    if (HasExtension(kGL_OES_EGL_image))
        Fill(glEGLImageTargetTexture2DOES, "glEGLImageTargetTexture2DOES");
    if (HasExtension(kGL_OES_copy_image))
        Fill(glCopyImageSubData, "glCopyImageSubDataOES");
    else if (HasExtension(kGL_EXT_copy_image))
        Fill(glCopyImageSubData, "glCopyImageSubDataEXT");
    if (HasExtension(kGL_OES_tessellation_shader))
        Fill(glPatchParameteri, "glPatchParameteriOES");
    else if (HasExtension(kGL_EXT_tessellation_shader))
        Fill(glPatchParameteri, "glPatchParameteriEXT");
    if (HasExtension(kGL_OES_draw_elements_base_vertex))
    {
        Fill(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        Fill(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasExtension(kGL_EXT_draw_elements_base_vertex))
    {
        Fill(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        Fill(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (HasExtension(kGL_ARB_sparse_texture))
        Fill(glTexPageCommitment, "glTexPageCommitmentARB");
    else if (HasExtension(kGL_EXT_sparse_texture))
        Fill(glTexPageCommitment, "glTexPageCommitmentEXT");
    if (HasExtension(kGL_EXT_texture_storage))
    {
        Fill(glTexStorage2D, "glTexStorage2DEXT");
        Fill(glTexStorage3D, "glTexStorage3DEXT");
    }
    if (HasExtension(kGL_KHR_blend_equation_advanced))
        Fill(glBlendBarrier, "glBlendBarrierKHR");
    else if (HasExtension(kGL_NV_blend_equation_advanced))
        Fill(glBlendBarrier, "glBlendBarrierNV");
    if (IsES3LevelGLES(level) && HasExtension(kGL_OVR_multiview))
    {
        Fill(glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (HasExtension(kGL_OVR_multiview_multisampled_render_to_texture))
            Fill(glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    Fill(glTexImage2DMultisample, "glTexImage2DMultisample");
    Fill(glTexStorage2DMultisample, "glTexStorage2DMultisample");
    if (HasExtension(kGL_ARB_direct_state_access))
        Fill(glGetTextureParameteriv, "glGetTextureParameteriv");
}

void ApiGLES::Init(ContextRegistryGLES&, int* level)
{
    context = GetCurrentGLContext();
    gGL = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    GetCapsGLES(caps).level = *level;

    LoadQueryEntryPoints(*level);
    ExtensionNamesGLES extensions(kMemGfxDevice);
    ReadExtensionNames(*this, *level, extensions);
    ParseExtensionBits(extensions);
    LoadEntryPoints(*level);
    GraphicsCapsGLES::InitCaps(*this, caps, level, extensions);
    translate->Init(caps, *level);
    InitFormatSampleCounts(*this, caps);
    for (GLenum& target : textureTargets)
        target = GL_TEXTURE_2D;
}
