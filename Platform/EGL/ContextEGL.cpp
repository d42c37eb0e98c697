/*
 * Opens one surfaceless EGL display per process, creates, binds and destroys OpenGL ES contexts on
 * it, and keeps a record of the main context. Creating a context opens the display on demand under
 * a once flag. Binding and destroying only look at the ready flag, so they do nothing before a
 * display exists. The main context is either adopted from the calling thread or created here, and
 * releasing it destroys only a created one.
 */
#include "Platform/EGL/ContextEGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    struct DisplayState
    {
        // Stays EGL_NO_DISPLAY unless every step of OpenDisplay succeeds.
        EGLDisplay display = EGL_NO_DISPLAY;
        bool ready = false;
        // Kept as text because the opening runs once: later callers get the first failure's reason
        // from here. Longer messages are cut to fit.
        char reason[160] = {};
    };

    DisplayState& Display()
    {
        static DisplayState s_State;
        return s_State;
    }

    void OpenDisplay()
    {
        DisplayState& state = Display();
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
        {
            snprintf(state.reason, sizeof(state.reason),
                "no EGL display: eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA) failed (0x%x)", eglGetError());
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor))
        {
            snprintf(state.reason, sizeof(state.reason), "no EGL display: eglInitialize failed (0x%x)", eglGetError());
            return;
        }
        // The entry points of the OpenGL ES client library become part of the process's namespace.
        if (!dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_GLOBAL))
        {
            snprintf(state.reason, sizeof(state.reason), "no OpenGL ES client library: %s", dlerror());
            eglTerminate(display);
            return;
        }
        // Published last, so ready implies both an initialized display and a loaded client
        // library.
        state.display = display;
        state.ready = true;
    }
}

bool InitializeDisplayEGL(core::string* outReason)
{
    static std::once_flag s_Once;
    std::call_once(s_Once, OpenDisplay);
    const DisplayState& state = Display();
    if (!state.ready && outReason)
        *outReason = state.reason;
    return state.ready;
}

void* CreateContextEGL(int majorVersion, int minorVersion, void* share)
{
    if (!InitializeDisplayEGL())
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        LUDEX_LOG_ERROR("EGL: OpenGL ES is not available (0x%x)", eglGetError());
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, majorVersion, EGL_CONTEXT_MINOR_VERSION, minorVersion,
        EGL_NONE};
    // Without a config the context is not tied to a surface format, which suits binding it with no
    // surfaces at all.
    EGLContext context = eglCreateContext(Display().display, EGL_NO_CONFIG_KHR,
        share ? static_cast<EGLContext>(share) : EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        LUDEX_LOG_ERROR("EGL: cannot create an OpenGL ES %d.%d context (0x%x)", majorVersion, minorVersion,
            eglGetError());
        return nullptr;
    }
    return context;
}

void* CreateSharedContextEGL(void* share)
{
    if (share == nullptr || !InitializeDisplayEGL())
        return nullptr;
    EGLint major = 0;
    // Only the major version is carried over: a 3.2 share leads to a request for 3.0. If the query
    // fails, 3 is assumed.
    if (!eglQueryContext(Display().display, static_cast<EGLContext>(share), EGL_CONTEXT_CLIENT_VERSION, &major))
        major = 3;
    return CreateContextEGL(major, 0, share);
}

void DestroyContextEGL(void* context)
{
    if (context == nullptr || !Display().ready)
        return;
    // EGL defers the destruction of a context that is still current, so it is unbound from this
    // thread first.
    if (eglGetCurrentContext() == context)
        MakeCurrentEGL(nullptr);
    eglDestroyContext(Display().display, static_cast<EGLContext>(context));
}

bool MakeCurrentEGL(void* context)
{
    if (!Display().ready)
        return false;
    EGLContext egl = context ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(Display().display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
    {
        LUDEX_LOG_ERROR("EGL: eglMakeCurrent failed (0x%x)", eglGetError());
        return false;
    }
    return true;
}

void* GetCurrentContextGLES()
{
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

void GLESClearCurrentContext()
{
    MakeCurrentEGL(nullptr);
}

int GetDeviceGeneration()
{
    return 0;
}

namespace
{
    struct MasterContextEGL
    {
        void* context = nullptr;
        bool owned = false;
        uint64_t presentedFrames = 0;
    };

    MasterContextEGL& MasterEGL()
    {
        static MasterContextEGL s_Master;
        return s_Master;
    }

    MasterContextHooksEGL s_MasterHooks;
}

void SetMasterContextHooksEGL(const MasterContextHooksEGL& hooks)
{
    s_MasterHooks = hooks;
}

const MasterContextHooksEGL& GetMasterContextHooksEGL()
{
    return s_MasterHooks;
}

bool CreateMasterGraphicsContext(int api)
{
    MasterContextEGL& master = MasterEGL();
    // The hook's result is not needed: what counts is whether a context is current afterwards,
    // which the next step checks.
    if (s_MasterHooks.initialize)
        s_MasterHooks.initialize(api);
    void* current = GetCurrentContextGLES();
    if (current)
    {
        master.context = current;
        // An adopted context belongs to whoever made it, so ReleaseContextGLES must only forget
        // it.
        master.owned = false;
        return true;
    }
    void* created = api == 2 ? CreateContextEGL(2, 0, nullptr) : CreateContextEGL(3, 2, nullptr);
    if (created == nullptr || !MakeCurrentEGL(created))
    {
        // Serves both failures, since DestroyContextEGL accepts null. The master record is left as
        // it was.
        DestroyContextEGL(created);
        return false;
    }
    master.context = created;
    master.owned = true;
    return true;
}

void MakeMasterContextCurrentGLES()
{
    if (s_MasterHooks.acquire && s_MasterHooks.acquire())
        return;
    MasterContextEGL& master = MasterEGL();
    // The comparison avoids a needless eglMakeCurrent when the context is already bound to this
    // thread.
    if (master.context && GetCurrentContextGLES() != master.context)
        MakeCurrentEGL(master.context);
}

void ReleaseContextGLES()
{
    // Runs before the context is destroyed, so the hook can still use it.
    if (s_MasterHooks.destroy)
        s_MasterHooks.destroy();
    MasterContextEGL& master = MasterEGL();
    if (master.owned)
        DestroyContextEGL(master.context);
    // With the record cleared, a second release destroys nothing, though the hook runs again. The
    // frame count is kept.
    master.context = nullptr;
    master.owned = false;
}

bool GLESContextIsCurrent()
{
    return GetCurrentContextGLES() != nullptr;
}

bool GLESCheckContext()
{
    return true;
}

void GLESPresentFrame()
{
    // Counted first, so a present hook that reads the count already sees its own frame included.
    ++MasterEGL().presentedFrames;
    if (s_MasterHooks.present)
        s_MasterHooks.present();
}

uint64_t GetPresentedFrameCountGLES()
{
    return MasterEGL().presentedFrames;
}
