// Stand-in for the GL contexts of the application shell: OpenGL ES contexts on Mesa's EGL with the
// surfaceless platform, rendering off screen. The display is opened once per process and stays open.
#pragma once

#include "Runtime/Core/Containers/String.h"

// Opens the EGL display (eglGetPlatformDisplay with EGL_PLATFORM_SURFACELESS_MESA) and loads the
// OpenGL ES client library into the process, so that its entry points resolve by name. Thread-safe;
// later calls report the first result. False, with the reason, when the machine has no such display.
bool InitializeDisplayEGL(core::string* outReason = nullptr);

// A new OpenGL ES context of the given version sharing objects with `share` (or none); null on
// failure, which is logged. Needs the display.
void* CreateContextEGL(int majorVersion, int minorVersion, void* share);
// A context of the same client version as `share`, sharing its objects; null on failure (logged).
void* CreateSharedContextEGL(void* share);
void DestroyContextEGL(void* context);
// Makes the context current on the calling thread without a surface; null makes none current.
bool MakeCurrentEGL(void* context);

// The GL context current on the calling thread, or null.
void* GetCurrentContextGLES();
// Makes no GL context current on the calling thread.
void GLESClearCurrentContext();

// The generation number of the device model; the stand-in models no device: 0.
int GetDeviceGeneration();

// The platform layer's part in the main context, each step may be null: `initialize` makes the
// shell's main display context current (false when the shell has none, and the stand-in makes its
// own), `present` runs after a frame is counted, `acquire` makes the main context current again
// (false when it has none, and the stand-in's own is made current),
// `destroy` runs when the device lets the main context go.
struct MasterContextHooksEGL
{
    bool (*initialize)(int api) = nullptr;
    void (*present)() = nullptr;
    bool (*acquire)() = nullptr;
    void (*destroy)() = nullptr;
};
void SetMasterContextHooksEGL(const MasterContextHooksEGL& hooks);
const MasterContextHooksEGL& GetMasterContextHooksEGL();

// The shell's main GL context as the OpenGL ES device sees it. CreateMasterGraphicsContext adopts
// the context current on the calling thread, or creates one of the API (2 OpenGL ES 2.0, otherwise
// OpenGL ES 3.2) and makes it current; false when there is none to be had.
bool CreateMasterGraphicsContext(int api);
// Makes the main context current on the calling thread.
void MakeMasterContextCurrentGLES();
// Forgets the main context; one the stand-in created is destroyed.
void ReleaseContextGLES();
bool GLESContextIsCurrent();
// The stand-in's context is never lost.
bool GLESCheckContext();
// Presents the main display: the frame is counted, then the platform layer presents it.
void GLESPresentFrame();
uint64_t GetPresentedFrameCountGLES();
