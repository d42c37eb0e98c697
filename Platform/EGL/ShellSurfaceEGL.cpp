/*
 * Wraps EGL contexts in small records, loads the shell's GL entry points by name, and models
 * presentation by tying renderbuffer names to layers whose frames it counts. One list maps a
 * current EGL context back to its record, another maps a renderbuffer to its layer. Storing a
 * renderbuffer from a layer creates the tie that presenting later looks up, so storage must come
 * first. These lists and the counters are shared without locks; only the loading of the entry
 * points is guarded.
 */
#include "Platform/EGL/ShellSurfaceEGL.h"

#include <EGL/egl.h>
#include <mutex>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

// The record owns its native context, which goes with it in ReleaseShellContextEGL. The api field
// holds the version asked for, 2 or 3, not one read back from GL.
struct ShellContextEGL
{
    void* native;
    int api;
};

namespace
{
    // Read only when a context is created, so lowering it leaves existing contexts alone.
    int s_HighestShellContextAPI = 3;
    ShellObjectCountsEGL s_ShellObjectCounts = {};

    // The layer is borrowed, so it must outlive the entry. Storing the same renderbuffer from a
    // null layer removes the entry.
    struct LayerBindingEGL
    {
        GLuint renderbuffer;
        DrawableLayerEGL* layer;
    };

    dynamic_array<LayerBindingEGL>& LayerBindings()
    {
        static dynamic_array<LayerBindingEGL> s_Bindings(kMemGfxDevice);
        return s_Bindings;
    }

    dynamic_array<ShellContextEGL*>& ShellContexts()
    {
        static dynamic_array<ShellContextEGL*> s_Contexts(kMemGfxDevice);
        return s_Contexts;
    }

    // Gives 0 both when nothing is bound and when the entry points could not be loaded, so callers
    // treat 0 as no renderbuffer.
    GLuint BoundRenderbufferEGL()
    {
        const ShellFunctionsEGL* gl = GetShellFunctionsEGL();
        GLint bound = 0;
        if (gl)
            gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
        return static_cast<GLuint>(bound);
    }

    template<typename T>
    void LoadShellEntryEGL(T& slot, const char* name)
    {
        // EGL may return a pointer even for a function the current context does not support, so a
        // filled slot is no proof that the call is usable.
        slot = reinterpret_cast<T>(eglGetProcAddress(name));
    }

    ShellFunctionsEGL* LoadShellFunctionsEGL()
    {
        // Must come first: it also loads the client library that holds the functions looked up
        // below.
        if (!InitializeDisplayEGL())
            return nullptr;
        static ShellFunctionsEGL s_Functions;
        ShellFunctionsEGL& f = s_Functions;
        LoadShellEntryEGL(f.glBindRenderbuffer, "glBindRenderbuffer");
        LoadShellEntryEGL(f.glRenderbufferStorage, "glRenderbufferStorage");
        LoadShellEntryEGL(f.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        LoadShellEntryEGL(f.glBindFramebuffer, "glBindFramebuffer");
        LoadShellEntryEGL(f.glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
        LoadShellEntryEGL(f.glFramebufferTexture2D, "glFramebufferTexture2D");
        LoadShellEntryEGL(f.glCheckFramebufferStatus, "glCheckFramebufferStatus");
        LoadShellEntryEGL(f.glBlitFramebuffer, "glBlitFramebuffer");
        LoadShellEntryEGL(f.glInvalidateFramebuffer, "glInvalidateFramebuffer");
        LoadShellEntryEGL(f.glDiscardFramebufferEXT, "glDiscardFramebufferEXT");
        LoadShellEntryEGL(f.glBindTexture, "glBindTexture");
        LoadShellEntryEGL(f.glTexParameteri, "glTexParameteri");
        LoadShellEntryEGL(f.glTexImage2D, "glTexImage2D");
        LoadShellEntryEGL(f.glGetIntegerv, "glGetIntegerv");
        LoadShellEntryEGL(f.glReadPixels, "glReadPixels");
        LoadShellEntryEGL(f.glPixelStorei, "glPixelStorei");
        LoadShellEntryEGL(f.glFinish, "glFinish");
        LoadShellEntryEGL(f.glGetError, "glGetError");
        LoadShellEntryEGL(f.genRenderbuffers, "glGenRenderbuffers");
        LoadShellEntryEGL(f.deleteRenderbuffers, "glDeleteRenderbuffers");
        LoadShellEntryEGL(f.genFramebuffers, "glGenFramebuffers");
        LoadShellEntryEGL(f.deleteFramebuffers, "glDeleteFramebuffers");
        LoadShellEntryEGL(f.genTextures, "glGenTextures");
        LoadShellEntryEGL(f.deleteTextures, "glDeleteTextures");
        // Three entries stand for the whole set. If one of them is missing the table is refused,
        // while another slot, such as glDiscardFramebufferEXT, can be null in an accepted table.
        return f.glBindRenderbuffer && f.genRenderbuffers && f.glBlitFramebuffer ? &f : nullptr;
    }
}

ShellContextEGL* CreateShellContextEGL(int api, ShellContextEGL* shareWith)
{
    // With the limit at 2, a request for 3 fails and one for 2 goes on; with the limit at 0 both
    // fail.
    if ((api != 2 && api != 3) || api > s_HighestShellContextAPI || !InitializeDisplayEGL())
        return nullptr;
    void* native = api == 2
        ? CreateContextEGL(2, 0, shareWith ? shareWith->native : nullptr)
        : CreateContextEGL(3, 2, shareWith ? shareWith->native : nullptr);
    if (native == nullptr)
        return nullptr;
    ShellContextEGL* context = LUDEX_NEW(ShellContextEGL, kMemGfxDevice)();
    context->native = native;
    context->api = api;
    // Listed so that GetCurrentShellContextEGL can find the record from the native context alone.
    ShellContexts().push_back(context);
    return context;
}

void ReleaseShellContextEGL(ShellContextEGL* context)
{
    if (context == nullptr)
        return;
    dynamic_array<ShellContextEGL*>& contexts = ShellContexts();
    for (size_t i = 0; i < contexts.size(); ++i)
    {
        if (contexts[i] == context)
        {
            // The record leaves the list before it is freed, so no later lookup can reach it.
            contexts.erase(contexts.begin() + i);
            break;
        }
    }
    DestroyContextEGL(context->native);
    LUDEX_DELETE(context, kMemGfxDevice);
}

int GetShellContextAPIEGL(const ShellContextEGL* context)
{
    return context ? context->api : 0;
}

void* GetShellContextNativeEGL(const ShellContextEGL* context)
{
    return context ? context->native : nullptr;
}

bool SetCurrentShellContextEGL(ShellContextEGL* context)
{
    return MakeCurrentEGL(context ? context->native : nullptr);
}

ShellContextEGL* GetCurrentShellContextEGL()
{
    void* current = GetCurrentContextGLES();
    if (current == nullptr)
        return nullptr;
    // A context made outside CreateShellContextEGL, such as one from CreateMasterGraphicsContext,
    // matches no record and gives null.
    for (ShellContextEGL* context : ShellContexts())
    {
        if (context->native == current)
            return context;
    }
    return nullptr;
}

void SetHighestShellContextAPIEGL(int api)
{
    s_HighestShellContextAPI = api;
}

bool RenderbufferStorageFromDrawableEGL(GLenum target, DrawableLayerEGL* layer)
{
    const ShellFunctionsEGL* gl = GetShellFunctionsEGL();
    if (gl == nullptr || GetCurrentContextGLES() == nullptr)
        return false;
    // The caller must have bound the renderbuffer beforehand, since its name is the key of the
    // tie.
    const GLuint renderbuffer = BoundRenderbufferEGL();
    dynamic_array<LayerBindingEGL>& bindings = LayerBindings();
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        if (bindings[i].renderbuffer == renderbuffer)
        {
            // The old tie goes whether a new layer follows or not. This keeps at most one entry
            // per name, so presenting cannot count a frame for a former layer.
            bindings.erase(bindings.begin() + i);
            break;
        }
    }
    if (layer == nullptr)
    {
        // Storage of size 0 by 0 releases the pixels but keeps the renderbuffer's name usable.
        gl->glRenderbufferStorage(target, GL_RGBA8, 0, 0);
        return true;
    }
    // The layer's size is read now. After a resize this has to be called again for the storage to
    // follow.
    gl->glRenderbufferStorage(target, GL_RGBA8, static_cast<GLsizei>(layer->pixelWidth),
        static_cast<GLsizei>(layer->pixelHeight));
    // Name 0 means no renderbuffer is bound, so there is nothing to tie.
    if (renderbuffer != 0)
        bindings.push_back(LayerBindingEGL{renderbuffer, layer});
    return true;
}

// The target is ignored because GL has a single renderbuffer target. No pixels move: presenting
// only raises the layer's frame count.
bool PresentRenderbufferEGL(GLenum)
{
    const GLuint renderbuffer = BoundRenderbufferEGL();
    for (const LayerBindingEGL& binding : LayerBindings())
    {
        if (binding.renderbuffer == renderbuffer && renderbuffer != 0)
        {
            ++binding.layer->presentedFrames;
            return true;
        }
    }
    return false;
}

const ShellFunctionsEGL* GetShellFunctionsEGL()
{
    static std::once_flag s_Once;
    static ShellFunctionsEGL* s_Loaded = nullptr;
    // A null result is remembered too, so a failed load is not tried again in this process.
    std::call_once(s_Once, [] { s_Loaded = LoadShellFunctionsEGL(); });
    return s_Loaded;
}

// Like the other calls that make or delete names, this needs a current context, and it updates the
// process-wide counts even though the method is const.
GLuint ShellFunctionsEGL::GenRenderbuffer() const
{
    GLuint name = 0;
    genRenderbuffers(1, &name);
    ++s_ShellObjectCounts.renderbuffersMade;
    return name;
}

GLuint ShellFunctionsEGL::GenFramebuffer() const
{
    GLuint name = 0;
    genFramebuffers(1, &name);
    ++s_ShellObjectCounts.framebuffersMade;
    return name;
}

GLuint ShellFunctionsEGL::GenTexture() const
{
    GLuint name = 0;
    genTextures(1, &name);
    ++s_ShellObjectCounts.texturesMade;
    return name;
}

// Taking the name by reference lets it be zeroed after deletion, so a repeated call does nothing
// and is not counted twice.
void ShellFunctionsEGL::DeleteRenderbuffer(GLuint& name) const
{
    if (name == 0)
        return;
    deleteRenderbuffers(1, &name);
    ++s_ShellObjectCounts.renderbuffersDeleted;
    name = 0;
}

void ShellFunctionsEGL::DeleteFramebuffer(GLuint& name) const
{
    if (name == 0)
        return;
    deleteFramebuffers(1, &name);
    ++s_ShellObjectCounts.framebuffersDeleted;
    name = 0;
}

void ShellFunctionsEGL::DeleteTexture(GLuint& name) const
{
    if (name == 0)
        return;
    deleteTextures(1, &name);
    ++s_ShellObjectCounts.texturesDeleted;
    name = 0;
}

ShellObjectCountsEGL GetShellObjectCountsEGL()
{
    // Returned by value: a caller can keep one copy and compare it with a later one to find leaked
    // objects.
    return s_ShellObjectCounts;
}
