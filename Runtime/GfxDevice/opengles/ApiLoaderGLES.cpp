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

// Init points this at its own object. InitFrom leaves it alone, so an object set up from another
// one does not replace it.
ApiGLES* gGL = nullptr;

namespace
{
    // Written once, under the once flag in GetGLProcAddress. It stays null if dlopen fails, and
    // then each lookup returns null.
    void* s_ProcessImage = nullptr;

    void OpenProcessImage()
    {
        // A null path gives a handle to the running program itself. Symbols are searched in the
        // executable, the libraries loaded with it and those opened with global visibility.
        s_ProcessImage = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    }

    // Loading stores the lookup result even when it is null.
    template<typename T>
    void Load(T& slot, const char* name)
    {
        // A slot left null here can still be filled by a later Fill under another name, which is
        // why the loads of a slot come before its fills.
        slot = reinterpret_cast<T>(GetGLProcAddress(name));
    }

    // Filling only sets an empty slot, and only with a found function.
    template<typename T>
    void Fill(T& slot, const char* name)
    {
        // The first name found wins, so the order of Fill calls for one slot is the order of
        // preference.
        if (slot != nullptr)
            return;
        if (void* address = GetGLProcAddress(name))
            slot = reinterpret_cast<T>(address);
    }

    // Returns string literals, so the caller has nothing to free. A code outside the list still
    // gives printable text.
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

    // By level, and the desktop functions.
    void LoadLevelEntryPointsGLES(ApiGLES& api, int level)
    {
        // On other levels this step leaves the slot alone, and the KHR or NV name in
        // kExtensionFallbacksGLES can fill it when its extension is present.
        if (level == kGfxLevelES32)
            Load(api.glBlendBarrier, "glBlendBarrier");
        // A driver without the plain name leaves null here. kQueryFallbacksGLES then tries the EXT
        // name and after it the NV name, so this line must run before that table.
        Load(api.glGetQueryObjectui64v, "glGetQueryObjectui64v");
        Load(api.glDrawBuffer, "glDrawBuffer");
        Load(api.glPolygonMode, "glPolygonMode");
        Load(api.glClearDepth, "glClearDepth");
        // The ARB names serve only slots that are still empty. A core function that was already
        // found is kept.
        if (HasExtension(kGL_ARB_draw_buffers_blend))
        {
            Fill(api.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
            Fill(api.glBlendEquationi, "glBlendEquationiARB");
            Fill(api.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
        }
        Load(api.glGetTextureParameteriv, "glGetTextureParameteriv");
        Load(api.glGetTextureLevelParameteriv, "glGetTextureLevelParameteriv");
    }

    // The EXT name of multisampled storage wins over the core one; the other vendors' only fill.
    void LoadMultisampleEntryPointsGLES(ApiGLES& api)
    {
        // The null test matters: Load would replace a working core pointer with null wherever the
        // EXT name is missing, and Fill would never replace the core pointer at all.
        if (void* storage = GetGLProcAddress("glRenderbufferStorageMultisampleEXT"))
            api.glRenderbufferStorageMultisample = reinterpret_cast<decltype(api.glRenderbufferStorageMultisample)>(
                storage);
        Fill(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
        // For this slot the order of preference is EXT, then the core function, then IMG, APPLE
        // and NV, since each Fill stops once the slot is set.
        Fill(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        Fill(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
        Fill(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        Fill(api.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
        Fill(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    }

    using FillerGLES = void (*)(ApiGLES& api, const char* name);
// A lambda without captures converts to a plain function pointer. That lets one table serve slots
// of different function types, because each lambda deduces the type from the slot it names.
#define LUDEX_GLES_FILLER(slot) [](ApiGLES& api, const char* name) { Fill(api.slot, name); }

    // Debug output and labels, with the KHR suffix below ES 3.2 and core 4.5.
    struct SuffixedEntryGLES
    {
        // The name without a suffix. LoadDebugEntryPointsGLES appends one where the level needs
        // it.
        const char* base;
        FillerGLES fill;
    };
    const SuffixedEntryGLES kDebugEntriesGLES[] = {
        {"glDebugMessageControl", LUDEX_GLES_FILLER(glDebugMessageControl)},
        {"glDebugMessageCallback", LUDEX_GLES_FILLER(glDebugMessageCallback)},
        {"glDebugMessageInsert", LUDEX_GLES_FILLER(glDebugMessageInsert)},
        {"glObjectLabel", LUDEX_GLES_FILLER(glObjectLabel)},
        {"glGetObjectLabel", LUDEX_GLES_FILLER(glGetObjectLabel)},
        {"glPushDebugGroup", LUDEX_GLES_FILLER(glPushDebugGroup)},
        {"glPopDebugGroup", LUDEX_GLES_FILLER(glPopDebugGroup)},
    };

    void LoadDebugEntryPointsGLES(ApiGLES& api, int level)
    {
        // One suffix holds for the whole table. With an empty suffix the lookup is for
        // glObjectLabel, otherwise for glObjectLabelKHR.
        const char* suffix = IsLevelInRange(level, kGfxLevelES32, kGfxLevelCore45) ? "" : "KHR";
        // The longest base name, glDebugMessageCallback, has 22 characters. With KHR and the
        // terminator it needs 26 bytes. A name too long for the buffer would be cut by snprintf
        // and the wrong symbol looked up.
        char name[64];
        for (const SuffixedEntryGLES& entry : kDebugEntriesGLES)
        {
            snprintf(name, sizeof(name), "%s%s", entry.base, suffix);
            entry.fill(api, name);
        }
        // These markers exist only as EXT functions, so they keep their full names and take no
        // suffix from the level.
        Fill(api.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
        Fill(api.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
        Fill(api.glLabelObjectEXT, "glLabelObjectEXT");
        Fill(api.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    }

    // Texture buffers and views: core names where the level has them, extension names elsewhere.
    void LoadTextureBufferAndViewGLES(ApiGLES& api, int level)
    {
        // Decides two things: whether glTextureView is taken under its core name, and whether the
        // extension lookup further down is skipped.
        const bool viewsInCore = IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45);
        if (level == kGfxLevelES32 || viewsInCore)
        {
            // ES 3.2 has buffer textures in core but no texture views, so that level fills only
            // this slot here and goes on to the extension names for views.
            Fill(api.glTexBuffer, "glTexBuffer");
            if (viewsInCore)
                Fill(api.glTextureView, "glTextureView");
        }
        else if (level == kGfxLevelES31 || level == kGfxLevelES31AEP)
            Fill(api.glTexBuffer, "glTexBufferEXT");
        if (viewsInCore)
            return;
        // The ARB extension uses the name without a suffix, so it is tried first, then OES, then
        // EXT. With none of them present the pointer is null and the slot stays as it is.
        const char* view = HasExtension(kGL_ARB_texture_view) ? "glTextureView"
            : HasExtension(kGL_OES_texture_view)              ? "glTextureViewOES"
            : HasExtension(kGL_EXT_texture_view)
            ? "glTextureViewEXT"
            : nullptr;
        if (view)
            Fill(api.glTextureView, view);
    }

    // Another name of an entry point, filling only an empty slot: tried when `extension` is present (always
    // for kNoExtensionGLES) and `unless` is not, in table order.
    const GLExtension kNoExtensionGLES = kGLExtensionCount;
    struct FallbackGLES
    {
        GLExtension extension;
        // If this extension is present the entry is skipped, even when the preferred name was not
        // found. For example, glDrawBuffersNV is not tried on a driver that reports
        // kGL_EXT_draw_buffers.
        GLExtension unless;
        const char* name;
        FillerGLES fill;
    };
#define LUDEX_GLES_FALLBACK(extension, unless, slot, name) \
    { \
        extension, unless, name, LUDEX_GLES_FILLER(slot) \
    }

    // Queries, with the EXT names and then the NV name of the 64-bit result.
    const FallbackGLES kQueryFallbacksGLES[] = {
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glGenQueries, "glGenQueriesEXT"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glDeleteQueries, "glDeleteQueriesEXT"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glBeginQuery, "glBeginQueryEXT"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glEndQuery, "glEndQueryEXT"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glGetQueryObjectui64v, "glGetQueryObjectui64vEXT"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glGetQueryObjectui64v, "glGetQueryObjectui64vNV"),
    };

    // Order counts where entries share a slot: under kGL_EXT_map_buffer_range the OES name of
    // glUnmapBuffer is tried before the EXT name. An entry may also put a differently named
    // function in a slot, as glDiscardFramebufferEXT in glInvalidateFramebuffer, which works
    // because both take a target, a count and an attachment list.
    const FallbackGLES kExtensionFallbacksGLES[] = {
        LUDEX_GLES_FALLBACK(kGL_OES_texture_3D, kNoExtensionGLES, glTexImage3D, "glTexImage3DOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_texture_3D, kNoExtensionGLES, glTexSubImage3D, "glTexSubImage3DOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_vertex_array_object, kNoExtensionGLES, glBindVertexArray, "glBindVertexArrayOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_vertex_array_object, kNoExtensionGLES, glDeleteVertexArrays,
            "glDeleteVertexArraysOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_vertex_array_object, kNoExtensionGLES, glGenVertexArrays, "glGenVertexArraysOES"),
        LUDEX_GLES_FALLBACK(kGL_EXT_draw_buffers, kNoExtensionGLES, glDrawBuffers, "glDrawBuffersEXT"),
        LUDEX_GLES_FALLBACK(kGL_NV_draw_buffers, kGL_EXT_draw_buffers, glDrawBuffers, "glDrawBuffersNV"),
        LUDEX_GLES_FALLBACK(kGL_NV_read_buffer, kNoExtensionGLES, glReadBuffer, "glReadBufferNV"),
        LUDEX_GLES_FALLBACK(kGL_NV_framebuffer_blit, kNoExtensionGLES, glBlitFramebuffer, "glBlitFramebufferNV"),
        LUDEX_GLES_FALLBACK(kGL_EXT_discard_framebuffer, kNoExtensionGLES, glInvalidateFramebuffer,
            "glDiscardFramebufferEXT"),
        LUDEX_GLES_FALLBACK(kGL_EXT_map_buffer_range, kNoExtensionGLES, glMapBufferRange, "glMapBufferRangeEXT"),
        LUDEX_GLES_FALLBACK(kGL_EXT_map_buffer_range, kNoExtensionGLES, glFlushMappedBufferRange,
            "glFlushMappedBufferRangeEXT"),
        LUDEX_GLES_FALLBACK(kGL_EXT_map_buffer_range, kNoExtensionGLES, glUnmapBuffer, "glUnmapBufferOES"),
        LUDEX_GLES_FALLBACK(kGL_EXT_map_buffer_range, kNoExtensionGLES, glUnmapBuffer, "glUnmapBufferEXT"),
        LUDEX_GLES_FALLBACK(kGL_OES_mapbuffer, kNoExtensionGLES, glMapBufferOES, "glMapBufferOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_mapbuffer, kNoExtensionGLES, glUnmapBuffer, "glUnmapBufferOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_get_program_binary, kNoExtensionGLES, glGetProgramBinary, "glGetProgramBinaryOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_get_program_binary, kNoExtensionGLES, glProgramBinary, "glProgramBinaryOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_EGL_image, kNoExtensionGLES, glEGLImageTargetTexture2DOES,
            "glEGLImageTargetTexture2DOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_copy_image, kNoExtensionGLES, glCopyImageSubData, "glCopyImageSubDataOES"),
        LUDEX_GLES_FALLBACK(kGL_EXT_copy_image, kGL_OES_copy_image, glCopyImageSubData, "glCopyImageSubDataEXT"),
        LUDEX_GLES_FALLBACK(kGL_OES_tessellation_shader, kNoExtensionGLES, glPatchParameteri, "glPatchParameteriOES"),
        LUDEX_GLES_FALLBACK(kGL_EXT_tessellation_shader, kGL_OES_tessellation_shader, glPatchParameteri,
            "glPatchParameteriEXT"),
        LUDEX_GLES_FALLBACK(kGL_OES_draw_elements_base_vertex, kNoExtensionGLES, glDrawElementsBaseVertex,
            "glDrawElementsBaseVertexOES"),
        LUDEX_GLES_FALLBACK(kGL_OES_draw_elements_base_vertex, kNoExtensionGLES, glDrawElementsInstancedBaseVertex,
            "glDrawElementsInstancedBaseVertexOES"),
        LUDEX_GLES_FALLBACK(kGL_EXT_draw_elements_base_vertex, kGL_OES_draw_elements_base_vertex,
            glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT"),
        LUDEX_GLES_FALLBACK(kGL_EXT_draw_elements_base_vertex, kGL_OES_draw_elements_base_vertex,
            glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT"),
        LUDEX_GLES_FALLBACK(kGL_ARB_sparse_texture, kNoExtensionGLES, glTexPageCommitment, "glTexPageCommitmentARB"),
        LUDEX_GLES_FALLBACK(kGL_EXT_sparse_texture, kGL_ARB_sparse_texture, glTexPageCommitment,
            "glTexPageCommitmentEXT"),
        LUDEX_GLES_FALLBACK(kGL_EXT_texture_storage, kNoExtensionGLES, glTexStorage2D, "glTexStorage2DEXT"),
        LUDEX_GLES_FALLBACK(kGL_EXT_texture_storage, kNoExtensionGLES, glTexStorage3D, "glTexStorage3DEXT"),
        LUDEX_GLES_FALLBACK(kGL_KHR_blend_equation_advanced, kNoExtensionGLES, glBlendBarrier, "glBlendBarrierKHR"),
        LUDEX_GLES_FALLBACK(kGL_NV_blend_equation_advanced, kGL_KHR_blend_equation_advanced, glBlendBarrier,
            "glBlendBarrierNV"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glTexImage2DMultisample, "glTexImage2DMultisample"),
        LUDEX_GLES_FALLBACK(kNoExtensionGLES, kNoExtensionGLES, glTexStorage2DMultisample, "glTexStorage2DMultisample"),
        LUDEX_GLES_FALLBACK(kGL_ARB_direct_state_access, kNoExtensionGLES, glGetTextureParameteriv,
            "glGetTextureParameteriv"),
    };
#undef LUDEX_GLES_FALLBACK
#undef LUDEX_GLES_FILLER

    // The array size is deduced from the argument, so a table can grow without a separate count to
    // keep in step.
    template<size_t N>
    void FillFromTableGLES(ApiGLES& api, const FallbackGLES (&table)[N])
    {
        for (const FallbackGLES& entry : table)
        {
            // kNoExtensionGLES equals kGLExtensionCount and is no real extension, so it is tested
            // first and never reaches HasExtension.
            if (entry.extension != kNoExtensionGLES && !HasExtension(entry.extension))
                continue;
            if (entry.unless != kNoExtensionGLES && HasExtension(entry.unless))
                continue;
            entry.fill(api, entry.name);
        }
    }
}

// Returns null when the symbol is not found. Load stores that null, while Fill ignores it.
void* GetGLProcAddress(const char* name)
{
    // The flag makes the first caller open the handle while callers on other threads wait, so none
    // of them sees it half set up.
    static std::once_flag s_Once;
    std::call_once(s_Once, OpenProcessImage);
    return s_ProcessImage ? dlsym(s_ProcessImage, name) : nullptr;
}

ContextHandleGLES GetCurrentGLContext()
{
    // A missing context becomes kNoContextGLES, the value that SetCurrentContext refuses.
    void* context = GetCurrentContextGLES();
    return context ? reinterpret_cast<ContextHandleGLES>(context) : kNoContextGLES;
}

// Reads errors until GL has none left and returns true only if there were none. Because GL keeps
// an error until it is read, those reported here may come from calls made long before this check.
bool CheckErrorGLES(const ApiGLES& api, const char* prefix, const char* file, int line)
{
    // Before the entry points are loaded there is nothing to ask, so the check passes.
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
        // The count is raised after logging, so the eleventh error is still logged and then ends
        // the loop. Without the limit, a driver that kept returning an error would hold the thread
        // here.
        if (++logged > kMaxReported)
        {
            ConsolePrintf("GLES: error count exceeds %i, stop reporting errors\n", kMaxReported);
            break;
        }
    }
    return logged == 0;
}

// Only records the handle and makes nothing current in EGL. For kNoContextGLES it returns false
// and keeps the handle stored before.
bool ApiGLES::SetCurrentContext(ContextHandleGLES handle)
{
    if (handle == kNoContextGLES)
        return false;
    context = handle;
    return true;
}

bool ApiGLES::QueryExtension(const char* name) const
{
    // With this argument each extension queried by name is reported as absent, without asking GL.
    if (HasCommandLineArgument("no-extensions"))
        return false;
    // ES 2 has no glGetStringi and offers its extensions as one string separated by spaces. The
    // level is read from the caps, so Init must have stored it before this method is used.
    if (GetCapsGLES(GetGraphicsCaps()).level == kGfxLevelES2)
    {
        const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (all == nullptr)
            return false;
        const char* match = std::strstr(all, name);
        if (match == nullptr)
            return false;
        // Clearing bit 0x20 gives 0 for just two characters, the space (0x20) and the terminator
        // (0). An underscore (0x5F) stays nonzero, so a match that runs on into a longer name is
        // not accepted.
        return (match[std::strlen(name)] & ~0x20) == 0;
    }
    // Later levels list the names one by one, so a plain comparison of whole strings is enough.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        // glGetStringi returns null on an error, and such an entry is passed over.
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Loads just what is needed to read strings and extension names before the full load.
// LoadEntryPoints depends on the parsed extensions, so these three must be there first. The level
// is not used.
void ApiGLES::LoadQueryEntryPoints(int)
{
    Load(glGetString, "glGetString");
    Load(glGetIntegerv, "glGetIntegerv");
    Load(glGetStringi, "glGetStringi");
}

// Needs the extension bits already parsed, since several steps ask HasExtension. Steps that
// overwrite a slot come before the steps that only fill it.
void ApiGLES::LoadEntryPoints(int level)
{
    // The core list, every level.
    bool inCoreList = true;
// Expands to one conditional load for each entry of the list, with the slot's own name as the
// symbol name.
#define LUDEX_GLES_LOAD_ENTRY(name, type) \
    if (inCoreList) \
        Load(name, #name);
// Marks the end of the core part. Entries listed after it are not loaded by this expansion, and
// their slots are left to the steps below.
#define LUDEX_GLES_LOAD_END() inCoreList = false;
    LUDEX_GLES_ENTRY_POINTS(LUDEX_GLES_LOAD_ENTRY, LUDEX_GLES_LOAD_END)
#undef LUDEX_GLES_LOAD_ENTRY
#undef LUDEX_GLES_LOAD_END
    (void)inCoreList;

    LoadLevelEntryPointsGLES(*this, level);
    LoadMultisampleEntryPointsGLES(*this);
    LoadDebugEntryPointsGLES(*this, level);
    // Has to follow the level step, which stores the plain glGetQueryObjectui64v even when it is
    // null. In the opposite order that store would wipe out a fallback already found.
    FillFromTableGLES(*this, kQueryFallbacksGLES);
    LoadTextureBufferAndViewGLES(*this, level);
    FillFromTableGLES(*this, kExtensionFallbacksGLES);
    // The multisampled variant is looked up only inside this branch, so it is never set when the
    // base multiview extension or an ES 3 level is missing.
    if (IsES3LevelGLES(level) && HasExtension(kGL_OVR_multiview))
    {
        Fill(glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (HasExtension(kGL_OVR_multiview_multisampled_render_to_texture))
            Fill(glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
}

// The GL context must be current on the calling thread, because the context handle, the thread and
// the GL queries are all taken from there. Steps later in this method rely on the results of
// earlier ones, so their order is fixed.
void ApiGLES::Init(ContextRegistryGLES&, int* level)
{
    context = GetCurrentGLContext();
    ownerThread = Thread::GetCurrentThreadID();
    gGL = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    // Stored before any query, since code such as QueryExtension reads the level from the caps and
    // not from a parameter.
    GetCapsGLES(caps).level = *level;

    // The chain is: string functions, extension names, extension bits, then the full load, which
    // chooses names by those bits.
    LoadQueryEntryPoints(*level);
    ExtensionNamesGLES extensions(kMemGfxDevice);
    ReadExtensionNames(*this, *level, extensions);
    ParseExtensionBits(extensions);
    LoadEntryPoints(*level);
    // This step receives the pointer and not the value, so a level changed in it would be the one
    // that translate->Init gets.
    GraphicsCapsGLES::InitCaps(*this, caps, level, extensions);
    translate->Init(caps, *level);
    InitFormatSampleCounts(*this, caps);
    // Gives each unit a valid target before its first bind. UnbindTexture and BindForWork read
    // this array and hand the stored target back to GL.
    for (GLenum& target : textureTargets)
        target = GL_TEXTURE_2D;
}

// Sets up a second object without looking anything up, so `main` must have been through Init. The
// context and thread are the caller's own and are not copied.
void ApiGLES::InitFrom(const ApiGLES& main)
{
#define LUDEX_GLES_COPY_ENTRY(name, type) name = main.name;
// Empty on purpose of the copy: entries after the end of the core part are copied too, including
// those filled from extension names.
#define LUDEX_GLES_COPY_END()
    LUDEX_GLES_ENTRY_POINTS(LUDEX_GLES_COPY_ENTRY, LUDEX_GLES_COPY_END)
#undef LUDEX_GLES_COPY_ENTRY
#undef LUDEX_GLES_COPY_END
    *translate = *main.translate;
    context = GetCurrentGLContext();
    ownerThread = Thread::GetCurrentThreadID();
    // With the shadow off, UseProgram passes each call on to GL, even when the stored program is
    // the same.
    shadowEnabled = false;
}
